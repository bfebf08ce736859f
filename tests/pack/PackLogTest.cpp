// The pack log: counting lines, the exact bytes of PackLog.txt in its two encodings, where it
// is written, and the closing message of each kind of run with what it offers to open.
#include "PackFixture.h"

#include "platform/PathRules.h"

#include <QFileInfo>

namespace {

// Lets WritePackLog be called without a packing run: a test puts lines into dlg.m_log and sets the
// few paths it needs by hand, then checks the file on disk and the message kept by the host.
class PackLogTest : public PackTest {
protected:
    // The folder has to exist beforehand, since writing the log does not create it; the test with
    // the folder "missing" relies on that.
    void SetUp() override { dlg.m_strPackageFolder = tree.MakeFolder(QStringLiteral("out")); }

    // Fixed to "out" and not derived from dlg.m_strPackageFolder, so it still names the right
    // place when a Global run moves the package folder deeper.
    QString LogPath() const { return tree.Path(QStringLiteral("out/PackLog.txt")); }
};

TEST_F(PackLogTest, LinesAreCountedByTheCallerNotByTheirWording)
{
    dlg.m_log.AddWarningLine(QStringLiteral("Error: failed to open a"));
    dlg.m_log.AddErrorLine(QStringLiteral("Warning: failed to set the LoadMarks flag in b"));
    dlg.m_log.AddErrorLine(QStringLiteral("Error: failed to save c"));

    EXPECT_EQ(dlg.m_log.WarningCount(), 1);
    EXPECT_EQ(dlg.m_log.ErrorCount(), 2);
    // Errors and warnings share one list that keeps the order of the calls and the text unaltered,
    // which is also the order of the lines in the file.
    EXPECT_EQ(dlg.m_log.Lines(), (QStringList{QStringLiteral("Error: failed to open a"),
                                         QStringLiteral("Warning: failed to set the LoadMarks flag in b"),
                                         QStringLiteral("Error: failed to save c")}));
}

// With no lines added, the file is left out altogether, not even a total line is written, and the
// message shrinks to its first sentence.
TEST_F(PackLogTest, CleanRunWritesNoLogAndNamesThePackageFolder)
{
    dlg.WritePackLog();

    EXPECT_FALSE(QFileInfo::exists(LogPath()));
    // Has to be fatal: the checks below index messages[0], which would be out of range if nothing
    // had been shown.
    ASSERT_EQ(host.messages.size(), 1);
    EXPECT_EQ(host.messages[0].text, QStringLiteral("The package is generated successfully at \"")
                                         + tree.Path(QStringLiteral("out")) + QStringLiteral("\""));
    EXPECT_EQ(host.messages[0].caption, QStringLiteral("Vantora Ferrolo"));
    EXPECT_EQ(host.messages[0].icon, MessageIcon::Information);
    EXPECT_TRUE(host.messages[0].closing);
    EXPECT_EQ(host.messages[0].folderToOpen, tree.Path(QStringLiteral("out")));
    // An empty path stands for no log to offer, matching the file that was not written.
    EXPECT_TRUE(host.messages[0].logToOpen.isEmpty());
}

TEST_F(PackLogTest, WarningsOnlyGiveTheLogAndAnInformationMessage)
{
    const QString out = tree.Path(QStringLiteral("out"));
    dlg.m_log.AddWarningLine(QStringLiteral("Warning: failed to open ") + out + QStringLiteral("/Unit1/CubeMapMeta.xml"));
    dlg.m_log.AddWarningLine(QStringLiteral("Warning: failed to access to x"));

    dlg.WritePackLog();

    // The lines come first, then an empty line and the total, each ended by CR LF on every
    // platform. The temporary path is part of the first line, so toLatin1 gives the expected bytes
    // just as long as that path has no character beyond U+00FF.
    EXPECT_EQ(Bytes(tree.ReadFile(QStringLiteral("out/PackLog.txt"))),
              Bytes("Warning: failed to open " + out.toLatin1() + "/Unit1/CubeMapMeta.xml\r\n"
                    "Warning: failed to access to x\r\n"
                    "\r\n"
                    "========== Vantora Ferrolo - 0 error(s), 2 warning(s) ==========\r\n"));
    ASSERT_EQ(host.messages.size(), 1);
    // A count of zero is left out of the message, so it says "2 warnings" alone, while the total
    // in the file still spells out 0 error(s).
    EXPECT_EQ(host.messages[0].text, QStringLiteral("The package is generated successfully at \"")
                                         + out + QStringLiteral("\"\n2 warnings\nPack log was saved at: ")
                                         + LogPath());
    EXPECT_EQ(host.messages[0].caption, QStringLiteral("Vantora Ferrolo"));
    EXPECT_EQ(host.messages[0].icon, MessageIcon::Information);
    EXPECT_EQ(host.messages[0].folderToOpen, out);
    EXPECT_EQ(host.messages[0].logToOpen, LogPath());
}

// A single error is enough to change the first sentence, the caption and the icon. The message
// names errors before warnings even though the warning was added first; the file keeps the order
// of adding.
TEST_F(PackLogTest, ErrorsGiveTheErrorMessageWithTheLogPath)
{
    dlg.m_log.AddWarningLine(QStringLiteral("Warning: failed to open a"));
    dlg.m_log.AddErrorLine(QStringLiteral("Error: failed to save b"));

    dlg.WritePackLog();

    EXPECT_EQ(Bytes(tree.ReadFile(QStringLiteral("out/PackLog.txt"))),
              Bytes("Warning: failed to open a\r\n"
                    "Error: failed to save b\r\n"
                    "\r\n"
                    "========== Vantora Ferrolo - 1 error(s), 1 warning(s) ==========\r\n"));
    ASSERT_EQ(host.messages.size(), 1);
    EXPECT_EQ(host.messages[0].text,
              QStringLiteral("There are some errors during packing!\n1 error and 1 warning\n"
                             "Pack log was saved at: ")
                  + LogPath());
    EXPECT_EQ(host.messages[0].caption, QStringLiteral("Error"));
    // Errors during packing give the Warning icon; the Error icon is for a log that could not be
    // written.
    EXPECT_EQ(host.messages[0].icon, MessageIcon::Warning);
    EXPECT_EQ(host.messages[0].logToOpen, LogPath());
}

// The line that counts the problems, for every mix of errors and warnings.
struct CountsRow {
    const char* name;
    int errors;
    int warnings;
    const char* counts;
};

// PackLogTest is already a GoogleTest fixture, so the parameter comes in through
// WithParamInterface; TestWithParam would bring in the Test base a second time.
class PackLogCounts : public PackLogTest, public ::testing::WithParamInterface<CountsRow> {};

// Every row needs at least one problem, because a clean run shows a message of one line and has no
// counts to look at.
TEST_P(PackLogCounts, AreNamedInTheClosingMessage)
{
    const CountsRow& row = GetParam();
    for (int i = 0; i < row.errors; ++i)
        dlg.m_log.AddErrorLine(QStringLiteral("Error: failed to save e"));
    for (int i = 0; i < row.warnings; ++i)
        dlg.m_log.AddWarningLine(QStringLiteral("Warning: failed to open w"));

    dlg.WritePackLog();

    ASSERT_EQ(host.messages.size(), 1);
    const QStringList lines = host.messages[0].text.split(QLatin1Char('\n'));
    // The three lines are the first sentence, the counts and the log path. Being fatal, this check
    // guards the access to lines[1].
    ASSERT_EQ(lines.size(), 3);
    EXPECT_EQ(lines[1], QString::fromLatin1(row.counts));
}

// The rows cover singular and plural on both sides and the "and" that appears when neither count
// is zero: 2 and 1 give "2 errors and 1 warning", 0 and 1 give "1 warning". The names become part
// of the test names, so they must be unique and free of spaces.
INSTANTIATE_TEST_SUITE_P(
    Mixes, PackLogCounts,
    ::testing::Values(CountsRow{"OneError", 1, 0, "1 error"},
                      CountsRow{"TwoErrorsOneWarning", 2, 1, "2 errors and 1 warning"},
                      CountsRow{"OneWarning", 0, 1, "1 warning"},
                      CountsRow{"OneErrorThreeWarnings", 1, 3, "1 error and 3 warnings"}),
    [](const ::testing::TestParamInfo<CountsRow>& info) { return info.param.name; });

// Both accented letters fit into one byte, U+00E4 as E4 and U+00E9 as E9, and no byte order mark
// is put in front.
TEST_F(PackLogTest, CharactersUpToU00FFAreWrittenAsOneByte)
{
    dlg.m_log.AddErrorLine(QStringLiteral("Error: failed to open /data/Gel\u00E4nde/caf\u00E9.pdf"));

    dlg.WritePackLog();

    // A hex escape in a literal runs on over every hex digit that follows. Here "n" and "." end
    // it; before a letter from a to f the literal would have to be split.
    EXPECT_EQ(Bytes(tree.ReadFile(QStringLiteral("out/PackLog.txt"))),
              Bytes("Error: failed to open /data/Gel\xE4nde/caf\xE9.pdf\r\n"
                    "\r\n"
                    "========== Vantora Ferrolo - 1 error(s), 0 warning(s) ==========\r\n"));
}

// The encoding is chosen for the file as a whole, after looking at all lines: the é of the first
// line would fit into one byte, yet becomes C3 A9 because the second line holds U+6E2F and U+53E3.
TEST_F(PackLogTest, OneCharacterBeyondU00FFMakesTheWholeLogUtf8WithByteOrderMark)
{
    dlg.m_log.AddWarningLine(QStringLiteral("Warning: failed to open /data/caf\u00E9.pdf"));
    dlg.m_log.AddErrorLine(QStringLiteral("Error: failed to copy /data/\u6E2F\u53E3.pdf"));

    dlg.WritePackLog();

    EXPECT_EQ(Bytes(tree.ReadFile(QStringLiteral("out/PackLog.txt"))),
              Bytes("\xEF\xBB\xBF"
                    "Warning: failed to open /data/caf\xC3\xA9.pdf\r\n"
                    "Error: failed to copy /data/\xE6\xB8\xAF\xE5\x8F\xA3.pdf\r\n"
                    "\r\n"
                    "========== Vantora Ferrolo - 1 error(s), 1 warning(s) ==========\r\n"));
}

// The old file is much longer than the new log, so if it were overwritten without being cut off, a
// tail of x would remain and the comparison would fail.
TEST_F(PackLogTest, AnEarlierLogIsReplaced)
{
    tree.WriteFile(QStringLiteral("out/PackLog.txt"), QByteArray(5000, 'x'));
    dlg.m_log.AddWarningLine(QStringLiteral("Warning: failed to open a"));

    dlg.WritePackLog();

    EXPECT_EQ(Bytes(tree.ReadFile(QStringLiteral("out/PackLog.txt"))),
              Bytes("Warning: failed to open a\r\n\r\n"
                    "========== Vantora Ferrolo - 0 error(s), 1 warning(s) ==========\r\n"));
}

// The run has an error of its own, but the summary with its counts is not shown after the failed
// write: one message takes the place of the other.
TEST_F(PackLogTest, LogThatCannotBeWrittenIsTheOnlyMessage)
{
    dlg.m_strPackageFolder = tree.Path(QStringLiteral("missing"));
    dlg.m_log.AddErrorLine(QStringLiteral("Error: failed to save b"));

    dlg.WritePackLog();

    ASSERT_EQ(host.messages.size(), 1);
    // The message's own text first, then the log's path and the system's reason.
    EXPECT_EQ(host.messages[0].text, QStringLiteral("Failed to generate log file!\nCannot write ")
                                         + tree.Path(QStringLiteral("missing/PackLog.txt"))
                                         + QStringLiteral(": No such file or directory"));
    EXPECT_EQ(host.messages[0].caption, QStringLiteral("QOR"));
    EXPECT_EQ(host.messages[0].icon, MessageIcon::Error);
    // The attempt must not leave the folder behind either.
    EXPECT_FALSE(tree.Exists(QStringLiteral("missing")));
}

// In a Global run the package folder is deleted right after the archive is made: the log
// lands in the location, the message names the archive and offers its folder.
TEST_F(PackLogTest, GlobalRunLogsIntoThePackageLocation)
{
    // Three paths play separate parts in a Global run: the log goes to m_strPackageLocation, the
    // message names m_strResultPath, and the folder offered is the parent of that archive.
    dlg.m_bGlobal = true;
    dlg.m_strPackageLocation = tree.Path(QStringLiteral("out"));
    dlg.m_strPackageFolder = tree.MakeFolder(QStringLiteral("out/Package/src"));
    // Just the path is set and no archive is made, so the message is built from the text of the
    // path alone.
    dlg.m_strResultPath = tree.Path(QStringLiteral("out/Archive/src.zpk"));
    dlg.m_log.AddWarningLine(QStringLiteral("Warning: failed to open a"));

    dlg.WritePackLog();

    EXPECT_TRUE(QFileInfo::exists(LogPath()));
    // Neither the package folder nor its parent may receive the log, as it would be lost or
    // misplaced there.
    EXPECT_FALSE(tree.Exists(QStringLiteral("out/Package/PackLog.txt")));
    EXPECT_FALSE(tree.Exists(QStringLiteral("out/Package/src/PackLog.txt")));
    ASSERT_EQ(host.messages.size(), 1);
    EXPECT_EQ(host.messages[0].text, QStringLiteral("The package is generated successfully at \"")
                                         + tree.Path(QStringLiteral("out/Archive/src.zpk"))
                                         + QStringLiteral("\"\n1 warning\nPack log was saved at: ")
                                         + LogPath());
    EXPECT_EQ(host.messages[0].folderToOpen, tree.Path(QStringLiteral("out/Archive")));
    EXPECT_EQ(host.messages[0].logToOpen, LogPath());
}

// An old log is replaced when there are new lines to write; a clean run leaves it in place and
// does not offer it, as it tells nothing about this run. The package location can stay unset here
// because no log is written.
TEST_F(PackLogTest, CleanGlobalRunNamesTheArchiveAndLeavesAnOldLogAlone)
{
    tree.WriteFile(QStringLiteral("out/PackLog.txt"), "from an earlier run");
    dlg.m_bGlobal = true;
    dlg.m_strPackageFolder = tree.MakeFolder(QStringLiteral("out/Package"));
    dlg.m_strResultPath = tree.Path(QStringLiteral("out/Archive/src.zpk"));

    dlg.WritePackLog();

    EXPECT_EQ(tree.ReadFile(QStringLiteral("out/PackLog.txt")), QByteArray("from an earlier run"));
    // Comparing the whole list also checks that a single message was shown.
    EXPECT_EQ(Texts(), QStringList{QStringLiteral("The package is generated successfully at \"")
                                   + tree.Path(QStringLiteral("out/Archive/src.zpk"))
                                   + QStringLiteral("\"")});
    EXPECT_TRUE(host.messages[0].logToOpen.isEmpty());
}

} // namespace
