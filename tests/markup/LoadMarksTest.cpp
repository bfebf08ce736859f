// The LoadMarks switch of the viewer page: byte for byte what the patched page holds, and what
// is left when the page cannot be replaced.
#include "MarkupFixture.h"

#include <QDir>
#include <QFileInfo>

#include <csignal>
#ifndef _WIN32
#include <sys/resource.h>
#endif

namespace {

// A line that holds the marker is replaced as a whole by one of these two texts. Its own
// indentation, its arguments, a closing semicolon and any neighbouring statements are lost, so the
// expected bytes are the same for each such line.
const QByteArray kOn = "            MV_Control.LoadMarks(markupFilename, true)\r\n";
const QByteArray kOff = "            MV_Control.LoadMarks(markupFilename, false)\r\n";

// The name becomes the last part of the test's name, so it must be unique among the cases and hold
// only letters, digits and underscores.
struct PageCase {
    const char* name;
    QByteArray page;
    bool loadMarks;
    QByteArray expected;
};

class LoadMarksPageTest : public MarkupTest, public ::testing::WithParamInterface<PageCase> {};

TEST_P(LoadMarksPageTest, RewritesMarkerLinesAndKeepsEveryOtherByte)
{
    const QString page = tree.WriteFile(QStringLiteral("Package/Unit1/MorvathXUI.xslt"),
                                        GetParam().page);
    EXPECT_TRUE(run.SetLoadMarksFlag(page, GetParam().loadMarks));
    EXPECT_EQ(tree.ReadFile(QStringLiteral("Package/Unit1/MorvathXUI.xslt")), GetParam().expected);
    // The rewrite passes through a file beside the page, and success must leave nothing of it
    // behind.
    EXPECT_FALSE(tree.Exists(QStringLiteral("Package/Unit1/_tmp.xslt")));
    EXPECT_TRUE(run.m_log.Lines().isEmpty());
}

// Each expected text follows from two rules: marker lines are swapped whole, and each line ends in
// CR LF afterwards. "x\r\ny" has no final break and gains one, giving "x\r\ny\r\n", while an empty
// page has no line and stays empty. The bytes FF 80 are not valid UTF-8, so that case fails if the
// page is ever decoded and encoded again. In its literals the string is split before the "e"
// because a hex escape would otherwise take that letter as another digit.
INSTANTIATE_TEST_SUITE_P(
    Pages, LoadMarksPageTest,
    ::testing::Values(
        PageCase{"TwoMarkerLines",
                 "a\r\n  MV_Control.LoadMarks(markupFilename, false);\r\nb\r\n"
                 "MV_Control.LoadMarks(other)\r\n",
                 true, "a\r\n" + kOn + "b\r\n" + kOn},
        PageCase{"TabsAndOtherStatementsGoWithTheLine",
                 "\t\tinit(); MV_Control.LoadMarks(markupFilename, true); done(); // x\r\n", false,
                 kOff},
        PageCase{"LowerCaseMarkerIsNotTheMarker",
                 "    mv_control.loadmarks(markupFilename, false)\r\n", true,
                 "    mv_control.loadmarks(markupFilename, false)\r\n"},
        PageCase{"LastLineWithoutBreakGetsOne", "x\r\ny", true, "x\r\ny\r\n"},
        PageCase{"LineFeedsBecomeCrLf", "a\n\nMV_Control.LoadMarks(m, false)\nb\n", true,
                 "a\r\n\r\n" + kOn + "b\r\n"},
        PageCase{"Utf8WithByteOrderMarkPassesThrough",
                 "\xEF\xBB\xBF<p>Gr\xC3\xBC\xC3\x9F" "e \xE2\x9C\x93</p>\n"
                 "\tMV_Control.LoadMarks(m, false) // \xC3\xA9\n"
                 "\xC3\xA9\xFF\x80\r\n",
                 true,
                 "\xEF\xBB\xBF<p>Gr\xC3\xBC\xC3\x9F" "e \xE2\x9C\x93</p>\r\n" + kOn
                     + "\xC3\xA9\xFF\x80\r\n"},
        PageCase{"PageWithoutMarkerIsRewrittenUnchanged", "<a/>\r\n<b/>\r\n", true,
                 "<a/>\r\n<b/>\r\n"},
        PageCase{"EmptyPageStaysEmpty", "", true, ""}),
    [](const auto& info) { return std::string(info.param.name); });

class LoadMarksTest : public MarkupTest {
protected:
    void SetUp() override
    {
        MarkupTest::SetUp();
        page = tree.WriteFile(QStringLiteral("Package/Unit1/MorvathXUI.xslt"), kPage);
        // Only the path is built here; a test that needs something at this place creates it
        // itself.
        temp = tree.Path(QStringLiteral("Package/Unit1/_tmp.xslt"));
    }

    QByteArray Page() const { return tree.ReadFile(QStringLiteral("Package/Unit1/MorvathXUI.xslt")); }
    QByteArray Temp() const { return tree.ReadFile(QStringLiteral("Package/Unit1/_tmp.xslt")); }

    // The bare line feeds make an untouched page differ from a rewritten one in every line, so
    // comparing with this text proves that nothing was written to it.
    const QByteArray kPage = "<x>\n  MV_Control.LoadMarks(markupFilename, false);\n</x>\n";
    const QByteArray kSwitched = "<x>\r\n" + kOn + "</x>\r\n";
    QString page;
    QString temp;
};

TEST_F(LoadMarksTest, ExistingTemporaryFileIsOverwrittenAndTakesThePagesPlace)
{
    // The old content is far longer than the rewrite and has a marker line of its own, so bytes
    // left over from it would show in the page.
    tree.WriteFile(QStringLiteral("Package/Unit1/_tmp.xslt"),
                   QByteArray(4096, 'z') + "\nMV_Control.LoadMarks(stale)\n");
    EXPECT_TRUE(run.SetLoadMarksFlag(page, true));
    EXPECT_EQ(Page(), kSwitched);
    EXPECT_FALSE(tree.Exists(QStringLiteral("Package/Unit1/_tmp.xslt")));
}

TEST_F(LoadMarksTest, MissingPageCannotBeOpened)
{
    const QString missing = tree.Path(QStringLiteral("Package/Unit2/MorvathXUI.xslt"));
    EXPECT_FALSE(run.SetLoadMarksFlag(missing, true));
    EXPECT_EQ(run.m_log.Lines(), QStringList{QStringLiteral("Can not open ") + missing});
    EXPECT_EQ(run.m_log.ErrorCount(), 1);
    EXPECT_EQ(run.m_log.WarningCount(), 0);
}

TEST_F(LoadMarksTest, TemporaryFileThatCannotBeCreatedLeavesThePage)
{
    // A folder with the temporary file's name makes creating that file fail, whatever permissions
    // the test runs with.
    tree.MakeFolder(QStringLiteral("Package/Unit1/_tmp.xslt"));
    EXPECT_FALSE(run.SetLoadMarksFlag(page, true));
    EXPECT_EQ(run.m_log.Lines(), QStringList{QStringLiteral("Can not open ") + temp
                                             + QStringLiteral(": cannot create ") + temp
                                             + QStringLiteral(": Is a directory")});
    EXPECT_EQ(run.m_log.ErrorCount(), 1);
    EXPECT_EQ(run.m_log.WarningCount(), 0);
    EXPECT_EQ(Page(), kPage);
}

#ifndef _WIN32
// Every write past the first few bytes of a file fails as on a full disk, while it lives.
// (A file size limit is a POSIX resource limit.)
class ScopedFileSizeLimit {
public:
    explicit ScopedFileSizeLimit(rlim_t bytes)
    {
        // By default this signal ends the process. Ignoring it before the limit is set turns an
        // oversized write into an ordinary error.
        m_oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        m_active = getrlimit(RLIMIT_FSIZE, &m_old) == 0;
        rlimit limit = m_old;
        // Only the soft limit is lowered. The hard limit stays, so the destructor can raise the
        // soft one again without privileges.
        limit.rlim_cur = bytes;
        m_active = m_active && setrlimit(RLIMIT_FSIZE, &limit) == 0;
    }
    ~ScopedFileSizeLimit()
    {
        if (m_active)
            setrlimit(RLIMIT_FSIZE, &m_old);
        // The handler comes back after the limit, so no write meets the low limit with the default
        // action in force.
        std::signal(SIGXFSZ, m_oldHandler);
    }
    bool IsActive() const { return m_active; }

private:
    rlimit m_old{};
    void (*m_oldHandler)(int) = nullptr;
    bool m_active = false;
};

TEST_F(LoadMarksTest, WriteErrorLeavesThePageAndRemovesTheTemporaryFile)
{
    {
        // The first rewritten line, "<x>\r\n", takes 5 bytes, so the marker line crosses the limit
        // of 8. The inner block lifts the limit before the results are checked. The page itself
        // was written earlier, in SetUp.
        ScopedFileSizeLimit limit(8);
        if (!limit.IsActive())
            GTEST_SKIP() << "the file size limit cannot be set";
        EXPECT_FALSE(run.SetLoadMarksFlag(page, true));
    }
    EXPECT_EQ(run.m_log.Lines(),
              QStringList{QStringLiteral("Warning: failed to set the LoadMarks flag in ") + page
                          + QStringLiteral(": cannot write ") + temp + QStringLiteral(": File too large")});
    EXPECT_EQ(run.m_log.ErrorCount(), 1);
    EXPECT_EQ(run.m_log.WarningCount(), 0);
    EXPECT_EQ(Page(), kPage);
    EXPECT_FALSE(QFileInfo::exists(temp));
}
#endif

TEST_F(LoadMarksTest, PageThatCannotBeDeletedStaysAndTheRewriteIsLeftInTheTemporaryFile)
{
    // The folder takes no new entries and loses none, but the existing temporary file can
    // still be written.
    tree.WriteFile(QStringLiteral("Package/Unit1/_tmp.xslt"), "old");
    // The lock must come after the temporary file is written, since a locked folder would refuse
    // the new entry.
    ScopedUnchangeable locked(tree.Path(QStringLiteral("Package/Unit1")));
    SKIP_UNLESS_ACTIVE(locked);

    EXPECT_FALSE(run.SetLoadMarksFlag(page, true));
    // The text begins with "Warning:", yet it counts as an error.
    EXPECT_TRUE(IsRefusedLine(run.m_log.Lines(),
                              QStringLiteral("Warning: failed to set the LoadMarks flag in ") + page
                                  + QStringLiteral(": cannot delete ") + page));
    EXPECT_EQ(run.m_log.ErrorCount(), 1);
    EXPECT_EQ(run.m_log.WarningCount(), 0);
    EXPECT_EQ(Page(), kPage);
    // The complete rewrite is in the temporary file, which shows that the page is deleted only
    // after writing has finished.
    EXPECT_EQ(Temp(), kSwitched);
}

} // namespace
