// Careless or hostile input meets the markup steps: documents that are no regular files, site
// GUIDs that are paths, links into the system's folders, two files of one name in a Global
// package, 8-bit and UTF-16 documents and pages, and a copy cut short by a full disk. Nothing
// hangs, nothing outside the user's data is read, and the source stays as it was.
#include "MarkupFixture.h"

#include "common/Fifo.h"
#include "common/FileSizeLimit.h"
#include "common/TreeSnapshot.h"
#include "markup/LinkedFiles.h"
#include "support/FileSystem.h"

#include <QDir>

#include <filesystem>
#include <functional>
#include <system_error>

#include <sys/stat.h>

namespace {

// Hidden and system entries are listed too, so a leftover temporary file, a pipe or a dangling
// link in the folder shows up and fails a comparison with the expected names.
QStringList EntriesOf(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System
                                  | QDir::NoDotAndDotDot);
}

// Whatever stands at the path is removed first, because a pipe cannot be made over an existing
// name. The ASSERT leaves just this helper when it fails: the calling test is marked as failed but
// runs on.
void MakePipe(const QString& path)
{
    QFile::remove(path);
    ASSERT_TRUE(MakeFifo(path));
}

// The arguments run in the order of create_symlink, the target first. Removing an old entry at the
// link's path removes a link itself, not what it leads to. The target need not exist for the link
// to be made.
void MakeLink(const QString& target, const QString& link)
{
    QFile::remove(link);
    std::error_code ec;
    std::filesystem::create_symlink(ToFsPath(target), ToFsPath(link), ec);
    ASSERT_FALSE(ec);
}

// ---------------------------------------------------------------------------------------------
// Only regular files are read as documents

class SpecialDocumentTest;

// One row is one step meeting one unreadable document. The fixture is declared ahead of this
// struct because the function type names it, while the fixture in turn needs the row as its
// parameter type.
struct SpecialDocumentRow {
    const char* name;
    // Turns one document of the packaged site Unit1 into a pipe or device, runs the step and
    // returns whether the step succeeded; `expected` gets the line the step must log.
    std::function<bool(SpecialDocumentTest& test, const QString& site, QString& expected)> run;
    // True means the step must count one warning and no error, false means one error and no
    // warning. It is kept apart from the text because a line such as "Can not open" carries no
    // prefix that tells its kind.
    bool countedAsWarning;
};

// The rows' lambdas are no members of the fixture, so these public functions hand them the temp
// tree, the dialog under test and the two ways to plant a document.
class SpecialDocumentTest : public MarkupTest, public ::testing::WithParamInterface<SpecialDocumentRow> {
public:
    TempTree& Tree() { return tree; }
    CFerroloDlg& Run() { return run; }
    QString AddSite() { return AddPackagedSite(QStringLiteral("Unit1"), QStringLiteral("g1")); }
    QString Store(const QString& guid) { return WriteStoredMarkup(guid, MarkupXml("")); }
};

// Opening a pipe for reading blocks until someone writes to it, and nobody does here; /dev/zero
// never reaches its end. A step that opened either would hang the test instead of failing it, so
// the file's kind has to be settled before the read. The step must then report failure and log
// exactly one line.
TEST_P(SpecialDocumentTest, IsNotOpenedAndGetsTheStepsLine)
{
    const QString site = AddSite();
    QString expected;
    EXPECT_FALSE(GetParam().run(*this, site, expected));
    EXPECT_EQ(run.m_log.Lines(), QStringList{expected});
    EXPECT_EQ(run.m_log.WarningCount(), GetParam().countedAsWarning ? 1 : 0);
    EXPECT_EQ(run.m_log.ErrorCount(), GetParam().countedAsWarning ? 0 : 1);
}

// Each lambda sets `expected` before it runs the step and returns the step's own result. The rows
// put a pipe straight at the document's path or reach a pipe or device through a link, so a check
// that looks at the link alone, without following it, is caught as well.
INSTANTIATE_TEST_SUITE_P(
    Documents, SpecialDocumentTest,
    ::testing::Values(
        SpecialDocumentRow{"MarkupIsAPipe",
                           [](SpecialDocumentTest& t, const QString& site, QString& expected) {
                               const QString markup = JoinPath(site, QStringLiteral("markup.xml"));
                               MakePipe(markup);
                               expected = QStringLiteral("Error: failed to open ") + markup;
                               return t.Run().RewriteMarkupLinks(markup, QString());
                           },
                           false},
        SpecialDocumentRow{"ViewerPageIsAPipe",
                           [](SpecialDocumentTest& t, const QString& site, QString& expected) {
                               const QString page = JoinPath(site, QStringLiteral("MorvathXUI.xslt"));
                               MakePipe(page);
                               expected = QStringLiteral("Can not open ") + page;
                               return t.Run().SetLoadMarksFlag(page, true);
                           },
                           false},
        SpecialDocumentRow{"SiteDocumentIsALinkToDevZero",
                           [](SpecialDocumentTest& t, const QString& site, QString& expected) {
                               const QString meta = JoinPath(site, QStringLiteral("CubeMapMeta.xml"));
                               // The link has an ordinary name inside the site, and just its
                               // target is a device. The expected line names the link, since that
                               // is the path the step was working with.
                               MakeLink(QStringLiteral("/dev/zero"), meta);
                               expected = QStringLiteral("Warning: failed to open ") + meta;
                               QString guid;
                               return t.Run().PrepareSiteMarkup(site, guid);
                           },
                           true},
        SpecialDocumentRow{"StoredMarkupIsAPipe",
                           [](SpecialDocumentTest& t, const QString& site, QString& expected) {
                               // The stored markup is written under "g1", the same GUID that
                               // AddSite gives the packaged site. That match is what leads
                               // PrepareSiteMarkup to this path, which is turned into a pipe
                               // before the step runs.
                               const QString store = t.Store(QStringLiteral("g1"));
                               MakePipe(store);
                               expected = QStringLiteral("Warning: failed to open ") + store;
                               QString guid;
                               return t.Run().PrepareSiteMarkup(site, guid);
                           },
                           true},
        SpecialDocumentRow{"GeoTagsIsALinkToAPipe",
                           [](SpecialDocumentTest& t, const QString&, QString& expected) {
                               CFerroloDlg& run = t.Run();
                               run.m_bGlobal = true;
                               // The pipe lies outside the package folder and GeoTags.xml there is
                               // a link to it. As with the device above, the expected line names
                               // the link and not the pipe.
                               const QString pipe = t.Tree().Path(QStringLiteral("pipe"));
                               MakePipe(pipe);
                               const QString geoTags = JoinPath(run.m_strPackageFolder, QStringLiteral("GeoTags.xml"));
                               MakeLink(pipe, geoTags);
                               expected = QStringLiteral("Error: failed to open ") + geoTags;
                               return run.RewriteGeoTagLinks();
                           },
                           false}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------------------------
// A site GUID is a name, not a path

struct GuidRow {
    // Used as the suffix of the test's name, so it must be unique in the suite and made of
    // letters, digits or underscores. The GUID texts themselves could not serve.
    const char* name;
    const char* guid;
};

class SiteGuidTest : public MarkupTest, public ::testing::WithParamInterface<GuidRow> {};

// Three markups can be told apart by their GUID: "own" in the site, "stolen" in each planted file.
// For the GUID "../x" a path built below appdata/Vantora would end at appdata/x.xml, for "../../x"
// at x.xml, and for "a/b" at appdata/Vantora/a/b.xml. If one of them were taken for the site,
// markup.xml would read "stolen".
TEST_P(SiteGuidTest, ThatIsNoPlainNameIsNotLookedUp)
{
    const QString guid = QString::fromUtf8(GetParam().guid);
    const QString site = AddPackagedSite(QStringLiteral("Unit1"), guid);
    tree.WriteFile(QStringLiteral("Package/Unit1/markup.xml"), MarkupXml("", "own"));
    // What the text would reach, were it taken as a path below the store.
    for (const char* planted : {"appdata/x.xml", "x.xml", "appdata/Vantora/a/b.xml", "appdata/Vantora/x.xml"})
        tree.WriteFile(QString::fromLatin1(planted), MarkupXml("", "stolen"));

    QString newGuid;
    // A refused GUID does not fail the step: the site keeps its own markup and a new GUID is still
    // handed back. The GUID inside markup.xml remains "own" at this point, since PrepareSiteMarkup
    // passes the new one out through its argument.
    EXPECT_TRUE(run.PrepareSiteMarkup(site, newGuid));
    EXPECT_EQ(TextsOf(JoinPath(site, QStringLiteral("markup.xml")), "//mv:GUID"),
              QStringList{QStringLiteral("own")});
    // For rows such as "/tmp/x" or "x|y" no planted file lies where the text would lead, so this
    // warning is the sign that the GUID was refused rather than looked up in vain.
    EXPECT_EQ(run.m_log.Lines(), QStringList{QStringLiteral("Warning: failed to extract the GUID in ")
                                        + JoinPath(site, QStringLiteral("CubeMapMeta.xml"))});
    EXPECT_EQ(run.m_log.WarningCount(), 1);
    EXPECT_FALSE(newGuid.isEmpty());
}

// The Windows forms, a backslash, a drive colon, a pipe sign and a wildcard, are expected to be
// refused on every platform the test runs on, though a POSIX file name may hold them.
INSTANTIATE_TEST_SUITE_P(
    Guids, SiteGuidTest,
    ::testing::Values(GuidRow{"ClimbsOneLevel", "../x"}, GuidRow{"ClimbsTwoLevels", "../../x"},
                      GuidRow{"WindowsClimb", "..\\x"}, GuidRow{"SubFolder", "a/b"},
                      GuidRow{"AbsolutePath", "/tmp/x"}, GuidRow{"DriveColon", "C:x"},
                      GuidRow{"Pipe", "x|y"}, GuidRow{"Wildcard", "x*"},
                      GuidRow{"DotsInside", "x..y"}),
    [](const auto& info) { return std::string(info.param.name); });

// A single point is fine, as in "x.y", while "x..y" is refused in the rows above. The empty text
// counts as plain too, so a caller that needs a real name has to test for emptiness itself.
// Letters outside ASCII are accepted.
TEST(IsPlainFileName, AcceptsGuidsAndOrdinaryNames)
{
    for (const char* name : {"0f8c2d1e-aaaa-bbbb-cccc-000000000001", "{ABC}", "x.y", "", "Caf\xC3\xA9"})
        EXPECT_TRUE(IsPlainFileName(QString::fromUtf8(name))) << name;
    EXPECT_FALSE(IsPlainFileName(QStringLiteral("a\tb")));
    EXPECT_FALSE(IsPlainFileName(QStringLiteral("a\"b")));
    EXPECT_FALSE(IsPlainFileName(QStringLiteral("<a>")));
}

// ---------------------------------------------------------------------------------------------
// No linked file from the system's folders

struct SystemPathRow {
    const char* path;
    // Passed to IsSystemPath explicitly, so the Windows rows can be checked on a POSIX machine and
    // the other way round.
    PathStyle style;
    bool system;
};

class SystemPathTest : public ::testing::TestWithParam<SystemPathRow> {};

TEST_P(SystemPathTest, TellsSystemFoldersFromTheUsersData)
{
    EXPECT_EQ(IsSystemPath(QString::fromUtf8(GetParam().path), GetParam().style), GetParam().system)
        << GetParam().path;
}

INSTANTIATE_TEST_SUITE_P(
    Paths, SystemPathTest,
    ::testing::Values(SystemPathRow{"/proc/self/environ", PathStyle::Posix, true},
                      SystemPathRow{"/proc", PathStyle::Posix, true},
                      SystemPathRow{"/sys/class/x", PathStyle::Posix, true},
                      SystemPathRow{"/dev/zero", PathStyle::Posix, true},
                      SystemPathRow{"/data/../proc/1/environ", PathStyle::Posix, true},
                      SystemPathRow{"//proc/self/environ", PathStyle::Posix, true},
                      SystemPathRow{"/processes/a.pdf", PathStyle::Posix, false},
                      SystemPathRow{"/home/u/dev/a.pdf", PathStyle::Posix, false},
                      SystemPathRow{"/devices.txt", PathStyle::Posix, false},
                      SystemPathRow{"\\\\.\\PhysicalDrive0", PathStyle::Windows, true},
                      SystemPathRow{"//./COM1", PathStyle::Windows, true},
                      SystemPathRow{"\\\\?\\GLOBALROOT\\Device\\x", PathStyle::Windows, true},
                      SystemPathRow{"\\\\?\\C:\\Docs\\a.pdf", PathStyle::Windows, false},
                      SystemPathRow{"\\\\?\\UNC\\server\\share\\a.pdf", PathStyle::Windows, false},
                      SystemPathRow{"\\\\server\\share\\a.pdf", PathStyle::Windows, false},
                      SystemPathRow{"C:\\proc\\a.pdf", PathStyle::Windows, false}),
    [](const auto& info) { return "Row" + std::to_string(info.index); });

class SystemLinkTest : public MarkupTest, public ::testing::WithParamInterface<const char*> {};

// The markup holds the system link first and an ordinary link second. The first must keep its text
// and be logged, the second must still be rewritten and copied, and the step as a whole succeeds.
TEST_P(SystemLinkTest, IsNotGatheredAndKeepsItsText)
{
    const QString site = AddPackagedSite(QStringLiteral("Unit1"));
    QString link = QString::fromUtf8(GetParam());
    if (link.startsWith(QLatin1Char('@'))) {
        // A link in the user's data that leads into a system folder.
        const QString local = tree.Path(QStringLiteral("Docs/env.txt"));
        // The folder has to exist before the link is made in it, because creating a symbolic link
        // does not create its parent folders.
        tree.MakeFolder(QStringLiteral("Docs"));
        MakeLink(link.mid(1), local);
        // From here on `link` is the path in the user's data. For "@/proc/self/environ" the markup
        // and the expected log line therefore hold the path of Docs/env.txt, not the system path
        // behind it.
        link = local;
    }
    const QString ordinary = tree.WriteFile(QStringLiteral("Docs/a.pdf"), "a");
    const QString markup = tree.WriteFile(QStringLiteral("Package/Unit1/markup.xml"),
                                          MarkupXml(LinkXml("mv:Url", link) + LinkXml("mv:Url", ordinary)));

    EXPECT_TRUE(run.RewriteMarkupLinks(markup, QString()));
    EXPECT_EQ(TextsOf(markup, "//mv:Url"), (QStringList{link, SharedLink(QStringLiteral("a.pdf"))}));
    EXPECT_EQ(run.m_log.Lines(), QStringList{QStringLiteral("Error: failed to copy ") + link});
    // The listing also rules out an empty or partial file left from an attempt to copy the system
    // link.
    EXPECT_EQ(EntriesOf(run.m_strSharedDataFolder), QStringList{QStringLiteral("a.pdf")});
}

INSTANTIATE_TEST_SUITE_P(
    Links, SystemLinkTest,
    // A text with ".." would be resolved against the site folder first, and where it leads
    // would depend on how deep the temporary folder lies: the doubled separator is the form
    // that a plain comparison of the text would miss.
    ::testing::Values("/proc/self/environ", "/dev/zero", "//sys/kernel/uevent_seqnum",
                      "@/proc/self/environ"),
    [](const auto& info) {
        // The name depends on the row's position: index 3 is the "@" row. A row inserted before it
        // would shift the name onto the wrong link.
        return std::string(info.index == 3 ? "LinkInTheUsersData" : "Row") + std::to_string(info.index);
    });

// ---------------------------------------------------------------------------------------------
// Two files of one name in a Global package

struct SameNameRow {
    const char* name;
    bool global;
    QByteArray secondContent;
    bool warned;
};

class SameNameTest : public MarkupTest, public ::testing::WithParamInterface<SameNameRow> {};

// The first file is copied, then a second of the same name from another folder, then the second
// once more. The exact comparison of the log shows that the third call adds no line, because its
// source path is already recorded.
TEST_P(SameNameTest, ReplacingAnotherFileIsLogged)
{
    // Set before the first copy, because the mode decides which stored name a file gets and so
    // whether the second photo.jpg can replace the first.
    run.m_bGlobal = GetParam().global;
    const QString first = tree.WriteFile(QStringLiteral("A/photo.jpg"), "first");
    const QString second = tree.WriteFile(QStringLiteral("B/photo.jpg"), GetParam().secondContent);
    QString storedName;
    ASSERT_TRUE(run.CopyLinkedFile(first, storedName));
    ASSERT_TRUE(run.CopyLinkedFile(second, storedName));
    // The same path again is the same file: nothing more to say.
    ASSERT_TRUE(run.CopyLinkedFile(second, storedName));

    if (GetParam().warned) {
        EXPECT_EQ(run.m_log.Lines(), QStringList{QStringLiteral("Warning: ") + second + QStringLiteral(" replaced ")
                                            + first + QStringLiteral(" in ") + run.m_strSharedDataFolder});
        EXPECT_EQ(run.m_log.WarningCount(), 1);
    } else {
        EXPECT_TRUE(run.m_log.Lines().isEmpty());
    }
    // In a Global package the later file takes over photo.jpg. Otherwise the second file is stored
    // under a numbered name and photo.jpg still holds "first".
    EXPECT_EQ(tree.ReadFile(QStringLiteral("Package/SharedData/photo.jpg")),
              GetParam().global ? GetParam().secondContent : QByteArray("first"));
}

// The same name warns just when content is really lost: replacing "first" by an identical "first"
// stays silent, and so does an ordinary package, where nothing is replaced.
INSTANTIATE_TEST_SUITE_P(
    Files, SameNameTest,
    ::testing::Values(SameNameRow{"GlobalOtherContent", true, "second", true},
                      SameNameRow{"GlobalSameContent", true, "first", false},
                      SameNameRow{"OrdinaryPackageNumbersTheName", false, "second", false}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------------------------
// A copy cut short by a full disk

class FullDiskCopyTest : public MarkupTest {};

// A limit on the file size stands in for the full disk: the source has 262144 bytes and the limit
// is 4096, so the copy breaks off after it has begun. What was written up to then must be gone
// afterwards.
TEST_F(FullDiskCopyTest, FailedCopyLeavesNoFileInTheSharedDataFolder)
{
    const QString linked = tree.WriteFile(QStringLiteral("Docs/scan.pdf"), QByteArray(256 * 1024, 's'));
    const QString destination = JoinPath(run.m_strSharedDataFolder, QStringLiteral("scan.pdf"));
    // The checks made under the limit are folded into the return value, 0 for success and 1 for a
    // failure, and are asserted after the call. The dialog's log and records are therefore read
    // inside the lambda.
    const int result = RunWithFileSizeLimit(4096, [&] {
        QString storedName;
        const bool copied = run.CopyLinkedFile(linked, storedName);
        const bool logged = run.m_log.Lines() == QStringList{QStringLiteral("Error: failed to copy ") + linked
                                                         + QStringLiteral(" to ") + destination
                                                         + QStringLiteral(": cannot write ") + destination
                                                         + QStringLiteral(": File too large")};
        // The condition binds more loosely than &&, so 0 is returned only if the copy failed, the
        // log holds exactly the expected line and no record was added. A record would make a later
        // link to scan.pdf count as already copied.
        return !copied && logged && run.m_arrFilePairs.empty() ? 0 : 1;
    });
    if (result < 0)
        GTEST_SKIP() << "the file size limit cannot be set";
    EXPECT_EQ(result, 0);
    EXPECT_TRUE(EntriesOf(run.m_strSharedDataFolder).isEmpty());
}

// ---------------------------------------------------------------------------------------------
// Documents in 8-bit encodings and entities of their own DTD, through the steps

class EncodedMarkupTest : public MarkupTest {};

// In windows-1252 the byte E9 is é and 80 is the euro sign. The link has to be decoded to find the
// file, whose name is given in UTF-8 as C3 A9, and then written back as E9. The reference &owner;
// must stay a reference, and the CRLF line ends must survive.
TEST_F(EncodedMarkupTest, Windows1252MarkupFindsItsLinkedFileAndStaysWindows1252)
{
    const QString site = AddPackagedSite(QStringLiteral("Unit1"));
    tree.WriteFile(QString::fromUtf8("Source/Docs/caf\xC3\xA9.pdf"), "pdf");
    tree.WriteSite(QStringLiteral("Source/Unit1"), QStringLiteral("old-guid"));
    const QByteArray head = "<?xml version=\"1.0\" encoding=\"windows-1252\"?>\r\n"
                            "<!DOCTYPE mv:Markup [<!ENTITY owner \"Brenlow\">]>\r\n"
                            "<mv:Markup><mv:Note>&owner; \x80</mv:Note><mv:GUID>old</mv:GUID>";
    const QString markup = tree.WriteFile(QStringLiteral("Package/Unit1/markup.xml"),
                                          head + "<mv:Url>..\\Docs\\caf\xE9.pdf</mv:Url></mv:Markup>\r\n");
    // Taken after the source files are written and before the step, so the comparison at the end
    // shows any file the step added, changed or removed there.
    const TreeSnapshot source = SnapshotOf(run.m_strSourceFolder);

    EXPECT_TRUE(run.RewriteMarkupLinks(markup, QStringLiteral("new")));
    EXPECT_TRUE(run.m_log.Lines().isEmpty()) << run.m_log.Lines().join(QLatin1Char('\n')).toStdString();
    // The expected file is built from the same bytes as the input, with just the link and the GUID
    // exchanged. Any other difference, such as a changed declaration or an expanded entity, fails
    // the comparison.
    QByteArray expected = head + "<mv:Url>..\\SharedData\\caf\xE9.pdf</mv:Url></mv:Markup>\r\n";
    expected.replace("<mv:GUID>old</mv:GUID>", "<mv:GUID>new</mv:GUID>");
    EXPECT_EQ(tree.ReadFile(QStringLiteral("Package/Unit1/markup.xml")), expected);
    EXPECT_EQ(tree.ReadFile(QString::fromUtf8("Package/SharedData/caf\xC3\xA9.pdf")), QByteArray("pdf"));
    EXPECT_EQ(SnapshotOf(run.m_strSourceFolder), source);
}

// A new GUID is passed although the load fails, so a step that wrote the file anyway would show up
// in the byte comparison.
TEST_F(EncodedMarkupTest, UnknownEncodingLeavesTheMarkupWithAnError)
{
    const QString site = AddPackagedSite(QStringLiteral("Unit1"));
    const QByteArray content = "<?xml version=\"1.0\" encoding=\"x-unheard-of\"?>\n"
                               "<mv:Markup><mv:GUID>old</mv:GUID></mv:Markup>\n";
    const QString markup = tree.WriteFile(QStringLiteral("Package/Unit1/markup.xml"), content);
    EXPECT_FALSE(run.RewriteMarkupLinks(markup, QStringLiteral("new")));
    EXPECT_EQ(run.m_log.Lines(), QStringList{QStringLiteral("Error: failed to open ") + markup});
    EXPECT_EQ(tree.ReadFile(QStringLiteral("Package/Unit1/markup.xml")), content);
}

// A document whose declaration a conforming reader would refuse or read otherwise, or whose
// encoding cannot be written back exactly, does not load: its line, the file as it was.
TEST_F(EncodedMarkupTest, DeclarationThatCannotBeKeptLeavesTheMarkupWithAnError)
{
    const QString site = AddPackagedSite(QStringLiteral("Unit1"));
    const QByteArray body = "\n<mv:Markup><mv:GUID>old</mv:GUID></mv:Markup>\n";
    // "utf-168" begins like a known name and must not be matched by its start. In the last row the
    // second byte order mark is a character standing before the declaration, which is allowed only
    // at the very beginning of a document.
    for (const QByteArray& declaration :
         {QByteArray("<?xml version=\"1.0\" encoding=\"ISO-2022-KR\"?>"),
          QByteArray("<?xml version=\"1.0\" encoding=\"HZ-GB-2312\"?>"),
          QByteArray("<?xml version=\"1.0\" encoding=\"utf-168\"?>"),
          QByteArray("\xEF\xBB\xBF\xEF\xBB\xBF<?xml version=\"1.0\"?>")}) {
        // The dialog is shared by the passes of this loop. Without the reset the second pass would
        // find two lines where it expects one.
        run.m_log.Reset();
        const QString markup =
            tree.WriteFile(QStringLiteral("Package/Unit1/markup.xml"), declaration + body);
        EXPECT_FALSE(run.RewriteMarkupLinks(markup, QStringLiteral("new"))) << declaration.constData();
        EXPECT_EQ(run.m_log.Lines(), QStringList{QStringLiteral("Error: failed to open ") + markup});
        EXPECT_EQ(tree.ReadFile(QStringLiteral("Package/Unit1/markup.xml")), declaration + body);
    }
}

// ---------------------------------------------------------------------------------------------
// Viewer pages in UTF-16

QByteArray Utf16(const QString& text, bool bigEndian)
{
    // The byte order mark comes first, then two bytes for each UTF-16 unit. U+65E5 becomes 65 E5
    // in big endian and E5 65 in little endian. An empty text gives the mark alone.
    QByteArray bytes = bigEndian ? QByteArray("\xFE\xFF") : QByteArray("\xFF\xFE");
    for (const QChar c : text) {
        const char high = static_cast<char>(c.unicode() >> 8);
        const char low = static_cast<char>(c.unicode() & 0xFF);
        bytes.append(bigEndian ? high : low);
        bytes.append(bigEndian ? low : high);
    }
    return bytes;
}

struct Utf16PageRow {
    const char* name;
    bool bigEndian;
    QString page;
    QString switched;
};

class Utf16PageTest : public MarkupTest, public ::testing::WithParamInterface<Utf16PageRow> {};

// Both sides are built by Utf16 with the same byte order, so the comparison also requires that the
// mark is kept and that the page is not turned into UTF-8 or the other order.
TEST_P(Utf16PageTest, IsSwitchedInItsOwnEncoding)
{
    const QString page = tree.WriteFile(QStringLiteral("Package/Unit1/MorvathXUI.xslt"),
                                        Utf16(GetParam().page, GetParam().bigEndian));
    EXPECT_TRUE(run.SetLoadMarksFlag(page, true));
    EXPECT_TRUE(run.m_log.Lines().isEmpty());
    EXPECT_EQ(tree.ReadFile(QStringLiteral("Package/Unit1/MorvathXUI.xslt")),
              Utf16(GetParam().switched, GetParam().bigEndian));
}

// The whole line is replaced, not just its flag: the indent, the argument name and the missing
// semicolon come from this text, whatever the page had before.
const QString kOnLine = QStringLiteral("            MV_Control.LoadMarks(markupFilename, true)\r\n");

// Line ends are made CRLF, and a last line without a break gains one: "a\n...\nb" ends as "b\r\n".
// A page of nothing but its mark comes back unchanged, and the step still counts as a success
// though there was no line to switch.
INSTANTIATE_TEST_SUITE_P(
    Pages, Utf16PageTest,
    ::testing::Values(
        Utf16PageRow{"LittleEndian", false,
                     QStringLiteral("<p>\u00E9\u65E5</p>\r\n\tMV_Control.LoadMarks(m, false);\r\n</p>\r\n"),
                     QStringLiteral("<p>\u00E9\u65E5</p>\r\n") + kOnLine + QStringLiteral("</p>\r\n")},
        Utf16PageRow{"BigEndian", true,
                     QStringLiteral("<p>\u0100</p>\r\nMV_Control.LoadMarks(m, false)\r\n"),
                     QStringLiteral("<p>\u0100</p>\r\n") + kOnLine},
        Utf16PageRow{"LineFeedsAndNoLastBreak", false,
                     QStringLiteral("a\nMV_Control.LoadMarks(m, false)\nb"),
                     QStringLiteral("a\r\n") + kOnLine + QStringLiteral("b\r\n")},
        Utf16PageRow{"MarkOnly", false, QString(), QString()}),
    [](const auto& info) { return std::string(info.param.name); });

struct UnswitchablePageRow {
    const char* name;
    QByteArray page;
};

class UnswitchablePageTest : public MarkupTest, public ::testing::WithParamInterface<UnswitchablePageRow> {};

// The folder is listed as well, to show that no temporary file is left beside the page.
TEST_P(UnswitchablePageTest, IsLeftByteForByteWithALine)
{
    const QString page = tree.WriteFile(QStringLiteral("Package/Unit1/MorvathXUI.xslt"), GetParam().page);
    EXPECT_FALSE(run.SetLoadMarksFlag(page, true));
    EXPECT_EQ(run.m_log.Lines(), QStringList{QStringLiteral("Can not open ") + page});
    EXPECT_EQ(tree.ReadFile(QStringLiteral("Package/Unit1/MorvathXUI.xslt")), GetParam().page);
    EXPECT_EQ(EntriesOf(tree.Path(QStringLiteral("Package/Unit1"))),
              QStringList{QStringLiteral("MorvathXUI.xslt")});
}

// The first page has a mark, 24 units and one byte more, 51 bytes, so its last unit is incomplete.
// The second starts with FF FE like little endian UTF-16 and is told apart by the two zero bytes
// that follow. Its length of 12 is given because a plain C string would end at the first zero.
INSTANTIATE_TEST_SUITE_P(
    Pages, UnswitchablePageTest,
    ::testing::Values(
        UnswitchablePageRow{"Utf16WithAnOddByte", Utf16(QStringLiteral("MV_Control.LoadMarks(m)\n"), false) + 'x'},
        UnswitchablePageRow{"Utf32", QByteArray("\xFF\xFE\x00\x00M\x00\x00\x00\n\x00\x00\x00", 12)}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
