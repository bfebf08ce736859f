// The gate of both commands: which inputs are refused with which message, when the user is
// asked, and what is left on disk afterwards; plus how a failed folder creation is read.
#include "PackFixture.h"

#include "pack/FolderRules.h"
#include "pack/InputChecks.h"
#include "pack/PackageRecords.h"
#include "pack/Preflight.h"
#include "common/FileLinks.h"
#include "common/TreeSnapshot.h"
#include "platform/MountPoints.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#ifdef __linux__
#include <sys/mount.h>
#endif
#include <unistd.h>

#include <functional>
#include <system_error>
#include <vector>

namespace {

// ---------------------------------------------------------------------------------------------
// Reading the error of a failed creation.

struct CreationCase {
    const char* name;
    // A default-constructed error_code holds value 0, which means success; the "no_error" row
    // passes {} for it and expects Created.
    std::error_code error;
    FolderCreation outcome;
};

// Plain TestWithParam is enough here, because the mapping is a function of the error alone and
// needs no tree, host or dialog.
class FolderCreationOutcomeTest : public ::testing::TestWithParam<CreationCase> {};

TEST_P(FolderCreationOutcomeTest, ErrorMapsToItsOutcome)
{
    EXPECT_EQ(FolderCreationOutcomeOf(GetParam().error), GetParam().outcome);
}

// Generic builds a code in the portable category, System wraps a raw errno value in the system
// category. The two categories are different objects, so a mapping that compared the category and
// value directly could pass the Generic rows and still miss ENOENT as the system reports it.
// Comparing with std::errc goes through the category's equivalence and finds both.
std::error_code Generic(std::errc e) { return std::make_error_code(e); }
std::error_code System(int value) { return std::error_code(value, std::system_category()); }

// Different errors share an outcome: a missing part and a file in a parent's place both give
// PathNotFound, a name too long and an invalid argument both give InvalidPath, and a refusal for
// rights, a read-only system or a full disk gives Failed. The raw errno rows are left out on
// Windows, where the system category holds the system's own error codes instead of errno values.
// Each row's name becomes part of a test name, so it must be unique and made of letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(
    Errors, FolderCreationOutcomeTest,
    ::testing::Values(
        CreationCase{"no_error", {}, FolderCreation::Created},
        CreationCase{"exists", Generic(std::errc::file_exists), FolderCreation::AlreadyExists},
        CreationCase{"missing_part", Generic(std::errc::no_such_file_or_directory),
                     FolderCreation::PathNotFound},
        CreationCase{"parent_is_file", Generic(std::errc::not_a_directory),
                     FolderCreation::PathNotFound},
        CreationCase{"too_long", Generic(std::errc::filename_too_long),
                     FolderCreation::InvalidPath},
        CreationCase{"invalid_argument", Generic(std::errc::invalid_argument),
                     FolderCreation::InvalidPath},
        CreationCase{"permission_denied", Generic(std::errc::permission_denied),
                     FolderCreation::Failed},
        CreationCase{"read_only_file_system", Generic(std::errc::read_only_file_system),
                     FolderCreation::Failed},
        CreationCase{"disk_full", Generic(std::errc::no_space_on_device), FolderCreation::Failed}
#ifndef _WIN32
        ,
        // The same conditions as the operating system reports them.
        CreationCase{"system_missing_part", System(ENOENT), FolderCreation::PathNotFound},
        CreationCase{"system_too_long", System(ENAMETOOLONG), FolderCreation::InvalidPath},
        CreationCase{"system_permission_denied", System(EACCES), FolderCreation::Failed}
#endif
        ),
    [](const ::testing::TestParamInfo<CreationCase>& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------------------------
// The input checks.

// Paths of one case inside its tree. The default: a source folder "src" holding a site and a
// package folder "out" that does not exist yet.
struct InputPaths {
    // The row's arrange function changes these two by reference. The test then copies them into
    // the dialog and, after the check, compares the dialog's fields with them again, so they must
    // keep the exact spelling that was handed in, trailing separators and dots included.
    QString source;
    QString package;
};

struct InputCase {
    const char* name;
    // May be empty, as in "package_missing_parent_exists"; the default paths then stay. The test
    // asks before the call, since calling an empty std::function throws.
    std::function<void(TempTree&, InputPaths&)> arrange;
    // Answers to the questions in the order they are asked: {Yes, No} agrees to the first and
    // declines the second. Rows that expect no question leave it empty.
    QList<MessageAnswer> answers;
    bool accepted;
    // Resource ids of every message in the order shown. An empty list is a claim too: nothing may
    // be shown. A refusal with an empty list, as in "file_in_place_of_package", therefore means a
    // refusal without a word.
    std::vector<unsigned> messages;
    // What must hold on disk afterwards.
    std::function<void(const TempTree&)> check;
};

// PackTest brings the tree, the host and the dialog and is already a test class, so only the
// parameter interface is added; TestWithParam would bring in a second Test base.
class CheckInputsTest : public PackTest, public ::testing::WithParamInterface<InputCase> {};

// The data of the source and of a filled package folder, to see that nothing was deleted.
void ExpectSourceIntact(const TempTree& tree)
{
    // Compares bytes, not mere existence. It matters most in the rows where the package folder
    // overlaps the source: emptying the package there would delete this file.
    EXPECT_EQ(tree.ReadFile(QStringLiteral("src/Unit1/data.bin")), QByteArray("source data"));
}

void ExpectPackageDataKept(const TempTree& tree)
{
    // Path and bytes must match what FillPackage writes, otherwise the rows that answer No would
    // fail although nothing was deleted.
    EXPECT_EQ(tree.ReadFile(QStringLiteral("out/old/result.bin")), QByteArray("earlier package"));
}

void FillPackage(TempTree& tree)
{
    // The file must hold bytes: the row with only empty entries shows that a zero-length file does
    // not lead to the questions.
    tree.WriteFile(QStringLiteral("out/old/result.bin"), "earlier package");
}

// The source is written first, then the row bends the paths or the tree, then the fields and
// answers go in and CheckInputs runs once. The return value, the messages and the disk are judged
// separately, so a check that refuses with the right text but has already deleted something still
// fails.
TEST_P(CheckInputsTest, RefusesOrPreparesThePackageFolder)
{
    const InputCase& c = GetParam();
    // Written before arrange runs, because several rows link to the source folder or place the
    // package in relation to it.
    tree.WriteSite(QStringLiteral("src/Unit1"), QStringLiteral("guid-1"));
    tree.WriteFile(QStringLiteral("src/Unit1/data.bin"), "source data");
    InputPaths paths{tree.Path(QStringLiteral("src")), tree.Path(QStringLiteral("out"))};
    if (c.arrange)
        c.arrange(tree, paths);
    // The members are set directly, so CheckInputs is tested on exactly these strings and no
    // command handler runs before it.
    dlg.m_strSourceFolder = paths.source;
    dlg.m_strPackageFolder = paths.package;
    host.answers = c.answers;

    EXPECT_EQ(dlg.CheckInputs(), c.accepted);

    // Questions carry the folder and its content on lines after their own text.
    ASSERT_EQ(host.messages.size(), int(c.messages.size())) << Texts().join(QStringLiteral(" | ")).toStdString();
    // The ASSERT above has made both lists equally long, so the index is valid for the row's ids
    // as well; with an EXPECT there, a surplus message would read past the end of c.messages.
    for (int i = 0; i < host.messages.size(); ++i) {
        const QString expected = Text(c.messages[size_t(i)]);
        // A question is compared by its beginning and the line break after it, since the lines
        // that follow depend on the tree; QuestionStakesTest checks those. Every other message
        // must match as a whole.
        if (host.messages[i].buttons == MessageButtons::YesNo)
            EXPECT_TRUE(host.messages[i].text.startsWith(expected + QLatin1Char('\n')))
                << host.messages[i].text.toStdString();
        else
            EXPECT_EQ(host.messages[i].text, expected);
    }
    for (const RecordedMessage& message : host.messages) {
        // The buttons decide what else must hold: a message with Yes and No is a warning, every
        // other one an error. A refusal that came with the question's icon would fail here
        // although its text was right.
        if (message.buttons == MessageButtons::YesNo) {
            EXPECT_EQ(message.caption, kCaptionWarning);
            EXPECT_EQ(message.icon, MessageIcon::Warning);
        } else {
            EXPECT_EQ(message.caption, kCaptionError);
            EXPECT_EQ(message.icon, MessageIcon::Error);
        }
    }
    if (c.check)
        c.check(tree);
    // The fields are read, never changed.
    EXPECT_EQ(dlg.m_strSourceFolder, paths.source);
    EXPECT_EQ(dlg.m_strPackageFolder, paths.package);
}

const MessageAnswer Yes = MessageAnswer::Yes;
const MessageAnswer No = MessageAnswer::No;

// Only the first problem is reported: with both fields empty the row expects the message about the
// source alone, so the source is judged before the package folder. The overlap rows come with
// empty answer lists and a single message, so no question may come before that refusal.
INSTANTIATE_TEST_SUITE_P(
    Inputs, CheckInputsTest,
    ::testing::Values(
        InputCase{"both_fields_empty",
                  [](TempTree&, InputPaths& p) { p = {QString(), QString()}; },
                  {}, false, {IDS_SELECT_SOURCE_FIRST}, {}},
        InputCase{"source_missing",
                  [](TempTree& t, InputPaths& p) { p.source = t.Path(QStringLiteral("none")); },
                  {}, false, {IDS_SELECT_VALID_SOURCE},
                  [](const TempTree& t) { EXPECT_FALSE(t.Exists(QStringLiteral("out"))); }},
        InputCase{"source_with_trailing_separator",
                  [](TempTree&, InputPaths& p) { p.source += QDir::separator(); },
                  {}, false, {IDS_SELECT_VALID_SOURCE}, {}},
        InputCase{"source_is_a_file_goes_on",
                  [](TempTree& t, InputPaths& p) {
                      // WriteFile hands back the full path, which becomes the source field. The
                      // row holds CheckInputs to accepting a source that exists without being a
                      // folder, and to creating the package folder for it.
                      p.source = t.WriteFile(QStringLiteral("file.txt"), "x");
                  },
                  {}, true, {},
                  [](const TempTree& t) { EXPECT_TRUE(t.Exists(QStringLiteral("out"))); }},
        InputCase{"package_field_empty",
                  [](TempTree&, InputPaths& p) { p.package.clear(); },
                  {}, false, {IDS_SELECT_PACKAGE}, {}},
        InputCase{"package_relative",
                  [](TempTree&, InputPaths& p) {
                      // A relative path would be taken from the working directory of the test
                      // process, outside the tree. The check below therefore looks it up under the
                      // same relative spelling.
                      p.package = QStringLiteral("ferrolo-relative-package");
                  },
                  {}, false, {IDS_PACKAGE_PATH_INVALID},
                  [](const TempTree&) {
                      EXPECT_FALSE(QFileInfo::exists(QStringLiteral("ferrolo-relative-package")));
                  }},
        InputCase{"package_is_root",
                  [](TempTree&, InputPaths& p) { p.package = QDir::rootPath(); },
                  {}, false, {IDS_PACKAGE_IS_ROOT}, {}},
        InputCase{"package_is_source",
                  [](TempTree&, InputPaths& p) { p.package = p.source; },
                  {}, false, {IDS_PACKAGE_OVERLAPS_SOURCE}, ExpectSourceIntact},
        InputCase{"package_inside_source",
                  [](TempTree& t, InputPaths& p) { p.package = t.Path(QStringLiteral("src/out")); },
                  {}, false, {IDS_PACKAGE_OVERLAPS_SOURCE},
                  [](const TempTree& t) {
                      ExpectSourceIntact(t);
                      // The refusal has to come before any folder is made; a package folder
                      // created first would already have changed the source.
                      EXPECT_FALSE(t.Exists(QStringLiteral("src/out")));
                  }},
        InputCase{"package_contains_source",
                  [](TempTree& t, InputPaths& p) { p.package = t.Path(); },
                  {}, false, {IDS_PACKAGE_OVERLAPS_SOURCE}, ExpectSourceIntact},
        InputCase{"package_spelled_with_dots_is_source",
                  [](TempTree& t, InputPaths& p) {
                      // The folder "out" does not exist in this row, so Linux cannot follow
                      // "out/.." on disk. The overlap can only be found once the dots are resolved
                      // in the path's text, which leaves <tree>/src, the source itself.
                      p.package = t.Path() + QStringLiteral("/out/../src");
                  },
                  {}, false, {IDS_PACKAGE_OVERLAPS_SOURCE}, ExpectSourceIntact},
        InputCase{"package_is_link_to_source",
                  [](TempTree& t, InputPaths& p) {
                      // QFile::link takes the target first and the name of the new link second.
                      // The two paths, <tree>/src and <tree>/link, then differ as text and are the
                      // same folder on disk, so comparing the text alone would miss the overlap.
                      QFile::link(p.source, t.Path(QStringLiteral("link")));
                      p.package = t.Path(QStringLiteral("link"));
                  },
                  {}, false, {IDS_PACKAGE_OVERLAPS_SOURCE}, ExpectSourceIntact},
        InputCase{"package_below_link_into_source",
                  [](TempTree& t, InputPaths& p) {
                      QFile::link(p.source, t.Path(QStringLiteral("link")));
                      // Only "link" exists; "new" and "out" do not, so the whole path cannot be
                      // resolved on disk. The part that exists has to be resolved and the rest
                      // appended: link/new/out becomes src/new/out, which lies in the source.
                      p.package = t.Path(QStringLiteral("link/new/out"));
                  },
                  {}, false, {IDS_PACKAGE_OVERLAPS_SOURCE},
                  [](const TempTree& t) {
                      ExpectSourceIntact(t);
                      // Creating the missing parents through the link would have put "new" into
                      // the source, so its absence shows that the refusal came first.
                      EXPECT_FALSE(t.Exists(QStringLiteral("src/new")));
                  }},
        InputCase{"package_next_to_source_with_longer_name",
                  [](TempTree& t, InputPaths& p) { p.package = t.Path(QStringLiteral("src2")); },
                  {}, true, {},
                  [](const TempTree& t) { EXPECT_TRUE(t.Exists(QStringLiteral("src2"))); }},
        InputCase{"package_missing_parent_exists", {}, {}, true, {},
                  [](const TempTree& t) {
                      EXPECT_TRUE(QFileInfo(t.Path(QStringLiteral("out"))).isDir());
                  }},
        InputCase{"package_missing_with_missing_parents",
                  [](TempTree& t, InputPaths& p) { p.package = t.Path(QStringLiteral("a/b/c")); },
                  {}, true, {},
                  [](const TempTree& t) {
                      // None of the three levels existed, so accepting the path means making a,
                      // a/b and a/b/c. A call that makes only the last level would fail with a
                      // missing part.
                      EXPECT_TRUE(QFileInfo(t.Path(QStringLiteral("a/b/c"))).isDir());
                  }},
        InputCase{"package_parent_is_a_file",
                  [](TempTree& t, InputPaths& p) {
                      // On Linux, making a folder below a regular file fails with "not a
                      // directory", which the first table maps to PathNotFound. The user is thus
                      // told that the path was not found, as for a missing part.
                      t.WriteFile(QStringLiteral("file.txt"), "x");
                      p.package = t.Path(QStringLiteral("file.txt/out"));
                  },
                  {}, false, {IDS_PACKAGE_PATH_NOT_FOUND}, {}},
        InputCase{"package_name_too_long",
                  [](TempTree& t, InputPaths& p) {
                      // 300 characters is more than the 255 bytes that the usual Linux file
                      // systems allow for one name. The error is the "too_long" of the first
                      // table, InvalidPath, and the message expected is the one a relative path
                      // gets.
                      p.package = t.Path(QString(300, QLatin1Char('x')));
                  },
                  {}, false, {IDS_PACKAGE_PATH_INVALID}, {}},
        InputCase{"package_holds_only_empty_entries",
                  [](TempTree& t, InputPaths&) {
                      // A zero-length file and an empty folder are no data worth a question: the
                      // row expects acceptance with no message at all. The check then wants both
                      // entries still there, because emptying belongs to the case where the user
                      // has agreed.
                      t.WriteFile(QStringLiteral("out/empty.txt"), QByteArray());
                      t.MakeFolder(QStringLiteral("out/empty"));
                  },
                  {}, true, {},
                  [](const TempTree& t) {
                      EXPECT_TRUE(t.Exists(QStringLiteral("out/empty.txt")));
                      EXPECT_TRUE(t.Exists(QStringLiteral("out/empty")));
                  }},
        InputCase{"package_holds_data_no_to_first_question",
                  [](TempTree& t, InputPaths&) { FillPackage(t); },
                  {No}, false, {IDS_PACKAGE_NOT_EMPTY}, ExpectPackageDataKept},
        InputCase{"package_holds_data_no_to_second_question",
                  [](TempTree& t, InputPaths&) { FillPackage(t); },
                  {Yes, No}, false, {IDS_PACKAGE_NOT_EMPTY, IDS_CONFIRM_DELETE},
                  ExpectPackageDataKept},
        InputCase{"package_holds_data_yes_to_both",
                  [](TempTree& t, InputPaths&) { FillPackage(t); },
                  {Yes, Yes}, true, {IDS_PACKAGE_NOT_EMPTY, IDS_CONFIRM_DELETE},
                  [](const TempTree& t) {
                      // Emptied; only the marker of the run that is to fill it.
                      EXPECT_EQ(QDir(t.Path(QStringLiteral("out")))
                                    .entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
                                QStringList{QStringLiteral("PackLog.txt")});
                  }},
        InputCase{"file_in_place_of_package",
                  [](TempTree& t, InputPaths&) { t.WriteFile(QStringLiteral("out"), "a file"); },
                  {}, false, {},
                  [](const TempTree& t) {
                      // The file must survive with its content: a file that stands where the
                      // package folder should be is neither replaced nor emptied.
                      EXPECT_EQ(t.ReadFile(QStringLiteral("out")), QByteArray("a file"));
                  }}),
    [](const ::testing::TestParamInfo<InputCase>& info) { return std::string(info.param.name); });

TEST_F(PackTest, PackageFolderThatCannotBeCreatedIsReported)
{
    // A file system that refuses new folders even to the superuser.
    if (!QFileInfo(QStringLiteral("/sys/kernel")).isDir())
        GTEST_SKIP() << "no sysfs here";
    dlg.m_strSourceFolder = WriteSource(QStringLiteral("src"), {QStringLiteral("Unit1")});
    // The path lies outside the temporary tree. That leaves nothing to clean up as long as the
    // creation is refused, which is why the test is skipped where /sys/kernel is missing.
    dlg.m_strPackageFolder = QStringLiteral("/sys/ferrolo-package");

    EXPECT_FALSE(dlg.CheckInputs());
    // The system's reason follows on a line of its own.
    ASSERT_EQ(Texts().size(), 1);
    // Only the start is compared: the message text, then the path and a colon on the next line.
    // What follows is the system's own wording, which can differ from one system to another.
    EXPECT_TRUE(Texts().first().startsWith(Text(IDS_CREATE_PACKAGE_FAILED)
                                           + QStringLiteral("\n/sys/ferrolo-package: ")))
        << Texts().first().toStdString();
}

struct StakesCase {
    const char* name;
    std::function<void(TempTree&)> fill;
    // The exact last line of both questions, with singular and plural as shown: "1 file" but "0
    // folders".
    const char* content;
};

class QuestionStakesTest : public PackTest, public ::testing::WithParamInterface<StakesCase> {};

TEST_P(QuestionStakesTest, BothQuestionsKeepTheirTextAndNameFolderAndContent)
{
    dlg.m_strSourceFolder = WriteSource(QStringLiteral("src"), {QStringLiteral("Unit1")});
    dlg.m_strPackageFolder = tree.Path(QStringLiteral("out"));
    GetParam().fill(tree);
    // Yes leads on to the second question and No ends there, so both texts are seen in one run and
    // nothing is deleted.
    host.answers = {MessageAnswer::Yes, MessageAnswer::No};

    EXPECT_FALSE(dlg.CheckInputs());

    // For "one_file" this gives a line break, the path of "out", another line break and "It holds
    // 1 file and 0 folders." Both questions must end in the same two lines.
    const QString stakes = QLatin1Char('\n') + dlg.m_strPackageFolder + QLatin1Char('\n')
                           + QString::fromUtf8(GetParam().content);
    ASSERT_EQ(host.messages.size(), 2);
    // The texts are written out here instead of being loaded by their ids, so a changed resource
    // string fails this test, while CheckInputsTest, which loads them, would go along with it.
    EXPECT_EQ(host.messages[0].text,
              QStringLiteral("The package folder is not empty!\nAre you sure to remove all "
                             "current files in this folder?")
                  + stakes);
    EXPECT_EQ(host.messages[1].text,
              QStringLiteral("Are you sure you want to permanently delete all current files in "
                             "this folder?")
                  + stakes);
    for (const RecordedMessage& message : host.messages)
        EXPECT_EQ(message.buttons, MessageButtons::YesNo);
}

INSTANTIATE_TEST_SUITE_P(
    Content, QuestionStakesTest,
    ::testing::Values(
        StakesCase{"one_file",
                   [](TempTree& t) { t.WriteFile(QStringLiteral("out/a.bin"), "data"); },
                   "It holds 1 file and 0 folders."},
        StakesCase{"files_in_folders",
                   [](TempTree& t) {
                       // Two files, a.bin and Docs/b.txt, and two folders, Docs and Docs/Empty.
                       // Entries are counted at every depth, empty folders included, and "out"
                       // itself is not counted.
                       t.WriteFile(QStringLiteral("out/a.bin"), "data");
                       t.WriteFile(QStringLiteral("out/Docs/b.txt"), "text");
                       t.MakeFolder(QStringLiteral("out/Docs/Empty"));
                   },
                   "It holds 2 files and 2 folders."},
        StakesCase{"sites_are_counted",
                   [](TempTree& t) {
                       // The expected 5 files are two from each WriteSite and the single one in
                       // Unit3; the 3 folders are Unit1 to Unit3. Unit3 counts as a folder and its
                       // file as a file, but it adds nothing to the 2 sites.
                       t.WriteSite(QStringLiteral("out/Unit1"), QStringLiteral("g1"));
                       t.WriteSite(QStringLiteral("out/Unit2"), QStringLiteral("g2"));
                       t.WriteFile(QStringLiteral("out/Unit3/Vantora.xml"), "no metadata: no site");
                   },
                   "It holds 5 files and 3 folders, among them 2 Vantora sites."}),
    [](const ::testing::TestParamInfo<StakesCase>& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------------------------
// Sites that are not ours: a third question of their own, after the two routine ones, which an
// unattended host can refuse.

class MarkingHost : public ScriptedHost {
public:
    // Notes the folder and then goes through ShowMessage like any other question, so the third
    // question takes the next scripted answer and appears as messages[2]. A test can tell it from
    // the routine ones by foreignFolders alone, without reading its text.
    MessageAnswer AskToEmptyForeignSites(const QString& text, const QString& folder) override
    {
        foreignFolders.append(folder);
        return ShowMessage(text, kCaptionWarning, MessageIcon::Warning, MessageButtons::YesNo);
    }
    QStringList foreignFolders;
};

struct ForeignCase {
    const char* name;
    std::function<void(TempTree&)> fill;
    bool global;
    // Whether the third question must come. It sets the scripted answers as well as the number of
    // messages, so a wrong value in a row fails more than one expectation.
    bool foreign;
};

// Not built on PackTest, because the dialog has to talk to a MarkingHost from the start.
class ForeignSitesTest : public ::testing::TestWithParam<ForeignCase> {
protected:
    TempTree tree;
    MarkingHost host;
    // Declared after the host it is given: members are constructed in order of declaration and
    // destroyed in reverse, so the host is there before the dialog and outlives it.
    CFerroloDlg dlg{host};
};

TEST_P(ForeignSitesTest, OnlySitesOutsideAnEarlierPackageAreMarked)
{
    const ForeignCase& c = GetParam();
    tree.WriteSite(QStringLiteral("src/Unit1"), QStringLiteral("g1"));
    // A Global run packs into <location>/Package/<name of the source folder>, so the location
    // "loc" and the source "src" give loc/Package/src.
    const QString package = c.global ? QStringLiteral("loc/Package/src") : QStringLiteral("out");
    c.fill(tree);
    // Written after fill, so it lands in the folder that finally stands at this path, also in the
    // row that moves the first one away. It makes sure the folder holds bytes in every row, which
    // the two routine questions need.
    tree.WriteFile(package + QStringLiteral("/readme.txt"), "some data");
    dlg.m_bGlobal = c.global;
    if (c.global)
        dlg.m_strPackageLocation = tree.Path(QStringLiteral("loc"));
    dlg.m_strSourceFolder = tree.Path(QStringLiteral("src"));
    dlg.m_strPackageFolder = tree.Path(package);
    // Yes to both routine questions; the third, where there is one, is answered No. Without a
    // third, the second is.
    host.answers = c.foreign ? QList<MessageAnswer>{MessageAnswer::Yes, MessageAnswer::Yes, MessageAnswer::No}
                             : QList<MessageAnswer>{MessageAnswer::Yes, MessageAnswer::No};
    // Taken once everything is arranged. Every row's answers end in No, so the comparison at the
    // end must find the whole tree as it is now, whatever was asked in between.
    const TreeSnapshot before = SnapshotOf(tree.Path());

    EXPECT_FALSE(dlg.CheckInputs());

    // Compares the full list, so the question must come exactly once and with the package folder
    // as the dialog has it; in the other rows it must not come at all.
    EXPECT_EQ(host.foreignFolders,
              c.foreign ? QStringList{tree.Path(package)} : QStringList());
    ASSERT_EQ(host.messages.size(), c.foreign ? 3 : 2);
    if (c.foreign) {
        // Distinct from the routine two: it names the folder, the source and what is at stake.
        const QString third = host.messages[2].text;
        EXPECT_TRUE(third.startsWith(tree.Path(package) + QStringLiteral(
                                         " holds Vantora sites that are not an earlier package of ")
                                     + tree.Path(QStringLiteral("src")) + QLatin1Char('.')))
            << third.toStdString();
        // The pattern is tied to the end of the text, so the count of sites has to be the last
        // thing said. The optional "s" accepts "1 Vantora site." as well as a plural.
        EXPECT_TRUE(third.contains(QRegularExpression(QStringLiteral("among them [0-9]+ Vantora sites?\\.$"))))
            << third.toStdString();
        EXPECT_EQ(host.messages[2].buttons, MessageButtons::YesNo);
    }
    EXPECT_EQ(SnapshotOf(tree.Path()), before);
}

// What decides is the pair of folder and source on record, not what the folder looks like. The
// same site in "out" is foreign with no record or with a record for "elsewhere", and ours with a
// record for "src", whether that record is of a run under way or of a finished package.
INSTANTIATE_TEST_SUITE_P(
    Folders, ForeignSitesTest,
    ::testing::Values(
        ForeignCase{"sites_alone_look_like_a_source",
                    [](TempTree& t) { t.WriteSite(QStringLiteral("out/Unit1"), QStringLiteral("g")); },
                    false, true},
        ForeignCase{"no_sites_no_mark",
                    [](TempTree& t) { t.WriteFile(QStringLiteral("out/Unit1/Vantora.xml"), "x"); },
                    false, false},
        // A package looks like one anywhere it is copied to: only its record or a run's marker
        // says that this program made it here.
        ForeignCase{"a_pack_log_alone_is_no_proof",
                    [](TempTree& t) {
                        t.WriteSite(QStringLiteral("out/Unit1"), QStringLiteral("g"));
                        t.WriteFile(QStringLiteral("out/PackLog.txt"), "log");
                    },
                    false, true},
        ForeignCase{"shared_data_alone_is_no_proof",
                    [](TempTree& t) {
                        t.WriteSite(QStringLiteral("out/Unit1"), QStringLiteral("g"));
                        t.MakeFolder(QStringLiteral("out/SharedData"));
                    },
                    false, true},
        // The marker line is a text anyone can write, or receive with a copied folder.
        ForeignCase{"the_marker_line_alone_is_no_proof",
                    [](TempTree& t) {
                        t.WriteSite(QStringLiteral("out/Unit1"), QStringLiteral("g"));
                        ScriptedHost host;
                        CFerroloDlg killed(host);
                        killed.m_strPackageFolder = t.Path(QStringLiteral("out"));
                        // A fatal assertion leaves only the function it stands in, here the
                        // lambda, which must return void for it to compile. The test body would go
                        // on after a failure here, but the test is reported as failed all the
                        // same.
                        ASSERT_TRUE(killed.MarkPackageFolder());
                    },
                    false, true},
        ForeignCase{"a_run_of_this_source_recorded_under_way",
                    [](TempTree& t) {
                        t.WriteSite(QStringLiteral("out/Unit1"), QStringLiteral("g"));
                        // The package folder comes first and the source second; both are plain
                        // paths, so swapping them would compile and record the wrong pair.
                        ASSERT_TRUE(RecordRunStart(t.Path(QStringLiteral("out")),
                                                   t.Path(QStringLiteral("src"))));
                    },
                    false, false},
        ForeignCase{"a_run_of_another_source_recorded_under_way",
                    [](TempTree& t) {
                        t.WriteSite(QStringLiteral("out/Unit1"), QStringLiteral("g"));
                        ASSERT_TRUE(RecordRunStart(t.Path(QStringLiteral("out")),
                                                   t.Path(QStringLiteral("elsewhere"))));
                    },
                    false, true},
        ForeignCase{"a_run_recorded_in_a_folder_since_made_anew",
                    [](TempTree& t) {
                        t.WriteSite(QStringLiteral("out/Unit1"), QStringLiteral("g"));
                        ASSERT_TRUE(RecordRunStart(t.Path(QStringLiteral("out")),
                                                   t.Path(QStringLiteral("src"))));
                        // Moved away and copied back: the same path, another folder.
                        ASSERT_TRUE(QDir().rename(t.Path(QStringLiteral("out")), t.Path(QStringLiteral("moved"))));
                        // Path and source now both match the record, and still the row expects the
                        // third question. A record has to identify the folder itself by more than
                        // its path, or a folder put in the old one's place would be emptied as our
                        // own.
                        t.WriteSite(QStringLiteral("out/Unit1"), QStringLiteral("g"));
                    },
                    false, true},
        ForeignCase{"recorded_for_this_source",
                    [](TempTree& t) {
                        t.WriteSite(QStringLiteral("out/Unit1"), QStringLiteral("g"));
                        ASSERT_TRUE(RecordMadePackage(t.Path(QStringLiteral("out")),
                                                        t.Path(QStringLiteral("src"))));
                    },
                    false, false},
        ForeignCase{"recorded_for_another_source",
                    [](TempTree& t) {
                        t.WriteSite(QStringLiteral("out/Unit1"), QStringLiteral("g"));
                        ASSERT_TRUE(RecordMadePackage(t.Path(QStringLiteral("out")),
                                                        t.Path(QStringLiteral("elsewhere"))));
                    },
                    false, true},
        ForeignCase{"global_staging_folder_is_always_ours",
                    [](TempTree& t) {
                        // No record is written in this row. The staging folder lies at a place
                        // derived from the location and the source, and that alone is expected to
                        // keep the third question away.
                        t.WriteSite(QStringLiteral("loc/Package/src/Unit1"), QStringLiteral("g"));
                    },
                    true, false}),
    [](const ::testing::TestParamInfo<ForeignCase>& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------------------------
// The marker of a package folder being made, and one run at a time.

TEST_F(PackTest, PreparedFolderIsMarkedAsOursBeforeAnythingIsCopied)
{
    dlg.m_strSourceFolder = WriteSource(QStringLiteral("src"), {QStringLiteral("Unit1")});
    dlg.m_strPackageFolder = tree.Path(QStringLiteral("out"));

    ASSERT_TRUE(dlg.CheckInputs());

    // Only the marker, which a finished run replaces or removes.
    EXPECT_EQ(QDir(tree.Path(QStringLiteral("out"))).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
              QStringList{QStringLiteral("PackLog.txt")});
    // The dialog remembers which folder it has prepared, and after an accepted check this must be
    // the one in the package field.
    EXPECT_EQ(dlg.m_strPreparedFolder, dlg.m_strPackageFolder);
}

TEST_F(PackTest, KilledRunsFolderIsRecognisedAsAnEarlierPackage)
{
    const QString source = WriteSource(QStringLiteral("src"), {QStringLiteral("Unit1")});
    {
        // The first dialog lives only in this block. Its destruction stands for the death of the
        // process and gives up the run lock; were it still alive below, the second dialog would be
        // refused as another run.
        ScriptedHost firstHost;
        CFerroloDlg killed(firstHost);
        killed.m_strSourceFolder = source;
        killed.m_strPackageFolder = tree.Path(QStringLiteral("out"));
        ASSERT_TRUE(killed.CheckInputs());
        // What the copy had done when the process died: its lock goes with it.
        tree.WriteSite(QStringLiteral("out/Unit1"), QStringLiteral("guid-Unit1"));
    }
    // No answers are queued for this host. Acceptance after two messages therefore relies on
    // ScriptedHost agreeing by default when its list is empty, and a change of that default would
    // show here.
    MarkingHost next;
    CFerroloDlg again(next);
    again.m_strSourceFolder = source;
    again.m_strPackageFolder = tree.Path(QStringLiteral("out"));

    EXPECT_TRUE(again.CheckInputs());
    EXPECT_TRUE(next.foreignFolders.isEmpty());
    EXPECT_EQ(next.messages.size(), 2);
    // Recognised as our own does not mean kept: the half-made copy is removed after the routine
    // questions, so the new run starts from an emptied folder.
    EXPECT_FALSE(tree.Exists(QStringLiteral("out/Unit1")));
}

TEST_F(PackTest, SecondRunIntoALockedPackageFolderIsRefusedAndDeletesNothing)
{
    const QString source = WriteSource(QStringLiteral("src"), {QStringLiteral("Unit1")});
    dlg.m_strSourceFolder = source;
    dlg.m_strPackageFolder = tree.Path(QStringLiteral("out"));
    // The accepted check leaves dlg holding the run lock, and dlg lives until the end of the test;
    // the second dialog below meets that lock.
    ASSERT_TRUE(dlg.CheckInputs());
    tree.WriteFile(QStringLiteral("out/Unit1/data.bin"), "being copied");

    ScriptedHost secondHost;
    CFerroloDlg second(secondHost);
    second.m_strSourceFolder = source;
    second.m_strPackageFolder = tree.Path(QStringLiteral("out"));

    EXPECT_FALSE(second.CheckInputs());
    // The single message shows that the lock is tried before the questions: "out" holds data by
    // now, and a question put first would be in this list as well.
    EXPECT_EQ(secondHost.MessageTexts(),
              QStringList{tree.Path(QStringLiteral("out")) + QStringLiteral(" is being packed by another run.")});
    EXPECT_EQ(secondHost.messages[0].caption, kCaptionError);
    EXPECT_EQ(tree.ReadFile(QStringLiteral("out/Unit1/data.bin")), QByteArray("being copied"));

    // Once the first run has ended, the folder is free again.
    dlg.m_runLock.Release();
    // The same dialog can be asked again after a refusal, so the failed attempt must not have left
    // it in a state that blocks the next one.
    EXPECT_TRUE(second.CheckInputs());
}

TEST_F(PackTest, SiblingPackageFoldersDoNotBlockEachOther)
{
    const QString source = WriteSource(QStringLiteral("src"), {QStringLiteral("Unit1")});
    dlg.m_strSourceFolder = source;
    // Neither "out" nor "out/a" exists yet, so this check makes the shared parent as well. The
    // second run then finds "out" in place and must not take the lock on out/a for one on its own
    // folder.
    dlg.m_strPackageFolder = tree.Path(QStringLiteral("out/a"));
    ASSERT_TRUE(dlg.CheckInputs());

    ScriptedHost secondHost;
    CFerroloDlg second(secondHost);
    second.m_strSourceFolder = source;
    second.m_strPackageFolder = tree.Path(QStringLiteral("out/b"));
    EXPECT_TRUE(second.CheckInputs());
    EXPECT_TRUE(secondHost.messages.isEmpty());
}

TEST_F(PackTest, SecondGlobalRunIntoALockedLocationMakesNothingThere)
{
    WriteSource(QStringLiteral("A"), {QStringLiteral("Unit1")});
    WriteSource(QStringLiteral("B"), {QStringLiteral("Unit1")});
    dlg.m_bGlobal = true;
    dlg.m_strSourceFolder = tree.Path(QStringLiteral("A"));
    dlg.m_strPackageLocation = tree.Path(QStringLiteral("loc"));
    // Gives loc/Package/A here and loc/Package/B for the second run. The package folders differ,
    // so the refusal below can only come from a lock on what the two share, the location, and that
    // is the folder the message names.
    dlg.m_strPackageFolder = GlobalPackageFolderOf(dlg.m_strPackageLocation, dlg.m_strSourceFolder);
    ASSERT_TRUE(dlg.CheckInputs());

    ScriptedHost secondHost;
    CFerroloDlg second(secondHost);
    second.m_bGlobal = true;
    second.m_strSourceFolder = tree.Path(QStringLiteral("B"));
    second.m_strPackageLocation = tree.Path(QStringLiteral("loc"));
    second.m_strPackageFolder = GlobalPackageFolderOf(second.m_strPackageLocation, second.m_strSourceFolder);

    EXPECT_FALSE(second.CheckInputs());
    EXPECT_EQ(secondHost.MessageTexts(),
              QStringList{tree.Path(QStringLiteral("loc")) + QStringLiteral(" is being packed by another run.")});
    EXPECT_FALSE(tree.Exists(QStringLiteral("loc/Package/B")));
    // The Global staging folder carries no marker: it would end up in the archive.
    EXPECT_TRUE(QDir(tree.Path(QStringLiteral("loc/Package/A"))).isEmpty());
}

// ---------------------------------------------------------------------------------------------
// Roots of mounted file systems.

TEST_F(PackTest, MountedFileSystemIsRefusedAsPackageFolder)
{
    // /proc is a mount point of its own on every Linux system; no root needed to see it.
    if (!QFileInfo(QStringLiteral("/proc/self")).exists())
        GTEST_SKIP() << "no /proc here";
    dlg.m_strSourceFolder = WriteSource(QStringLiteral("src"), {QStringLiteral("Unit1")});
    dlg.m_strPackageFolder = QStringLiteral("/proc");

    EXPECT_FALSE(dlg.CheckInputs());
    // One message and no question: /proc is full of entries, so a check for content made before
    // the check for a mount point would have asked whether to empty it.
    EXPECT_EQ(Texts(), QStringList{Text(IDS_PACKAGE_IS_ROOT)});
}

// ---------------------------------------------------------------------------------------------
// The Global location and the archive folder, as the run and the dry run judge them.

struct GlobalFoldersRow {
    const char* name;
    // Arranges the tree and names the source folder and the Global location; false when the
    // case cannot be made here.
    std::function<bool(TempTree&, QString& source, QString& location)> arrange;
    // Otherwise the id of the one folder refusal expected, either IDS_PACKAGE_IS_ROOT or
    // IDS_PACKAGE_OVERLAPS_SOURCE; the loop over the dry run's refusals looks for these two only.
    unsigned refusal;  // 0: accepted
};

class GlobalFoldersTest : public PackTest, public ::testing::WithParamInterface<GlobalFoldersRow> {};

TEST_P(GlobalFoldersTest, RunAndDryRunJudgeAlike)
{
    const GlobalFoldersRow& row = GetParam();
    QString source;
    QString location;
    // Arrange says no where a link cannot be made or /proc is missing; such a row is skipped and
    // not counted as failed.
    if (!row.arrange(tree, source, location))
        GTEST_SKIP() << "this system cannot show the case";
    const TreeSnapshot before = SnapshotOf(tree.Path());

    // The run's rule is asked directly, then the dry run is asked for its list. The list may hold
    // other refusals too, so only the two folder texts are looked for: the expected one must be
    // there and the other must not. With 0 both must be absent.
    EXPECT_EQ(FolderRefusal(source, GlobalPackageFolderOf(location, source), location), row.refusal);
    const QStringList refusals = RunPreflight(source, location, true, false).refusals;
    for (const unsigned folderRefusal : {unsigned(IDS_PACKAGE_IS_ROOT), unsigned(IDS_PACKAGE_OVERLAPS_SOURCE)})
        EXPECT_EQ(refusals.contains(Text(folderRefusal)), folderRefusal == row.refusal)
            << refusals.join(QStringLiteral(" | ")).toStdString();
    EXPECT_EQ(SnapshotOf(tree.Path()), before);
}

// A source "<name>" with one site and the site map files.
QString WriteGlobalSource(TempTree& tree, const QString& name)
{
    // The name may hold several parts, such as "loc/Archive", because it is joined to the tree's
    // path; the full path of the source folder comes back, ready for the source field.
    tree.WriteSite(name + QStringLiteral("/Unit1"), QStringLiteral("guid-1"));
    tree.WriteFile(name + QStringLiteral("/SiteMap.htm"), "<html/>");
    tree.WriteFile(name + QStringLiteral("/SiteMap.png"), "png");
    return tree.Path(name);
}

INSTANTIATE_TEST_SUITE_P(
    Folders, GlobalFoldersTest,
    ::testing::Values(
        // /proc is a mount point of its own on every Linux system; no root needed to see it.
        // The location is never emptied, so a mounted volume may take the archive.
        GlobalFoldersRow{"mount_point_location",
                         [](TempTree& t, QString& source, QString& location) {
                             source = WriteGlobalSource(t, QStringLiteral("src"));
                             location = QStringLiteral("/proc");
                             return QFileInfo(QStringLiteral("/proc/self")).exists();
                         },
                         0},
        GlobalFoldersRow{"file_system_root_location",
                         [](TempTree& t, QString& source, QString& location) {
                             source = WriteGlobalSource(t, QStringLiteral("src"));
                             location = QDir::toNativeSeparators(QDir::rootPath());
                             return true;
                         },
                         IDS_PACKAGE_IS_ROOT},
        // The archive would go to <location>/Archive/Archive.zpk: into the source.
        GlobalFoldersRow{"source_named_archive_in_the_location",
                         [](TempTree& t, QString& source, QString& location) {
                             source = WriteGlobalSource(t, QStringLiteral("loc/Archive"));
                             location = t.Path(QStringLiteral("loc"));
                             return true;
                         },
                         IDS_PACKAGE_OVERLAPS_SOURCE},
        GlobalFoldersRow{"archive_folder_is_a_link_to_the_source",
                         [](TempTree& t, QString& source, QString& location) {
                             source = WriteGlobalSource(t, QStringLiteral("data/Plant"));
                             // The location has to exist before the link can be made in it. The
                             // archive path loc/Archive then leads to data/Plant, the source,
                             // though no name in it hints at that.
                             location = t.MakeFolder(QStringLiteral("loc"));
                             return MakeLink(source, t.Path(QStringLiteral("loc/Archive")));
                         },
                         IDS_PACKAGE_OVERLAPS_SOURCE},
        GlobalFoldersRow{"source_named_archive_elsewhere",
                         [](TempTree& t, QString& source, QString& location) {
                             // Only the name is the same: the archive goes to loc/Archive while
                             // the source is data/Archive. A rule that judged by the folder's name
                             // alone would refuse this row.
                             source = WriteGlobalSource(t, QStringLiteral("data/Archive"));
                             location = t.Path(QStringLiteral("loc"));
                             return true;
                         },
                         0},
        // The archive lies beside the source then, not in it.
        GlobalFoldersRow{"source_inside_the_archive_folder",
                         [](TempTree& t, QString& source, QString& location) {
                             // The archive takes the source folder's name, so it becomes
                             // loc/Archive/Plant.zpk next to the folder loc/Archive/Plant. The
                             // archive folder holds the source here, not the other way round, and
                             // that is allowed.
                             source = WriteGlobalSource(t, QStringLiteral("loc/Archive/Plant"));
                             location = t.Path(QStringLiteral("loc"));
                             return true;
                         },
                         0}),
    [](const ::testing::TestParamInfo<GlobalFoldersRow>& info) { return std::string(info.param.name); });

TEST_F(PackTest, SourceNamedArchiveInTheLocationIsRefusedBeforeAnythingIsWritten)
{
    const QString source = WriteGlobalSource(tree, QStringLiteral("loc/Archive"));
    const TreeSnapshot before = SnapshotOf(tree.Path());
    SetFields(source, tree.Path(QStringLiteral("loc")));

    dlg.OnPrepareGlobal();

    EXPECT_EQ(Texts(), QStringList{Text(IDS_PACKAGE_OVERLAPS_SOURCE)});
    // Refused is the outcome of a run turned away by its checks; a run that has begun and then
    // fails ends as Stopped.
    EXPECT_EQ(dlg.m_runOutcome, RunOutcome::Refused);
    EXPECT_EQ(SnapshotOf(tree.Path()), before);
    EXPECT_FALSE(tree.Exists(QStringLiteral("loc/Package")));
}

#ifdef __linux__
TEST_F(PackTest, MountedVolumeWithDataIsRefusedAndKept)
{
    // A real mount needs the superuser and a system that allows it.
    const QString mountPoint = tree.MakeFolder(QStringLiteral("volume"));
    // The order counts: mount is tried only for the superuser, and once it has succeeded the
    // volume stays until umount, so nothing between the two may leave the test early.
    if (::geteuid() != 0
        || ::mount("ferrolo-test", QFile::encodeName(mountPoint).constData(), "tmpfs", 0, "size=1m") != 0)
        GTEST_SKIP() << "cannot mount a file system here";
    // Written after the mount, so the file lies on the volume and not in the folder beneath it,
    // which the mount hides.
    tree.WriteFile(QStringLiteral("volume/photo.jpg"), "the only copy");
    dlg.m_strSourceFolder = WriteSource(QStringLiteral("src"), {QStringLiteral("Unit1")});
    dlg.m_strPackageFolder = mountPoint;
    // Both questions would be agreed to if they came. Nothing but the refusal itself then stands
    // between the run and the file.
    host.answers = {MessageAnswer::Yes, MessageAnswer::Yes};

    const bool accepted = dlg.CheckInputs();
    // Read before umount, because a tmpfs loses its content when it is unmounted. The expectations
    // follow after that, so that a failing one cannot leave the volume mounted.
    const QByteArray kept = tree.ReadFile(QStringLiteral("volume/photo.jpg"));
    ::umount(QFile::encodeName(mountPoint).constData());

    EXPECT_FALSE(accepted);
    EXPECT_EQ(Texts(), QStringList{Text(IDS_PACKAGE_IS_ROOT)});
    EXPECT_EQ(kept, QByteArray("the only copy"));
}

TEST_F(PackTest, GlobalRunOntoAMountedVolumeKeepsWhatTheVolumeHolds)
{
    const QString mountPoint = tree.MakeFolder(QStringLiteral("usb"));
    if (::geteuid() != 0
        || ::mount("ferrolo-test", QFile::encodeName(mountPoint).constData(), "tmpfs", 0, "size=4m") != 0)
        GTEST_SKIP() << "cannot mount a file system here";
    tree.WriteFile(QStringLiteral("usb/photo.jpg"), "the only copy");
    // The source lies in the tree beside the mount point, so the location is another file system
    // than the source.
    SetFields(WriteGlobalSource(tree, QStringLiteral("src")), mountPoint);
    host.answers = {MessageAnswer::Yes, MessageAnswer::Yes};

    dlg.OnPrepareGlobal();
    const QByteArray kept = tree.ReadFile(QStringLiteral("usb/photo.jpg"));
    // The archive is named after the source folder: "src" gives Archive/src.zpk. This and the next
    // two results are gathered while the volume is still mounted; afterwards the paths would show
    // the empty folder beneath.
    const bool archived = tree.Exists(QStringLiteral("usb/Archive/src.zpk"));
    const bool packageGone = !tree.Exists(QStringLiteral("usb/Package"));
    const bool stillMounted = IsMountedFileSystemRoot(mountPoint);
    ::umount(QFile::encodeName(mountPoint).constData());

    EXPECT_EQ(dlg.m_runOutcome, RunOutcome::Completed) << Texts().join(QStringLiteral(" | ")).toStdString();
    EXPECT_FALSE(Texts().contains(Text(IDS_PACKAGE_IS_ROOT)));
    EXPECT_TRUE(archived);
    EXPECT_TRUE(packageGone);
    EXPECT_TRUE(stillMounted);
    EXPECT_EQ(kept, QByteArray("the only copy"));
}
#endif

TEST_F(PackTest, PackagePathBelowADanglingLinkIsNotFound)
{
    // The link's target is never made. The link itself exists as an entry, so only following it
    // tells that the path has a missing part.
    QFile::link(tree.Path(QStringLiteral("nowhere")), tree.Path(QStringLiteral("link")));
    dlg.m_strSourceFolder = WriteSource(QStringLiteral("src"), {QStringLiteral("Unit1")});
    dlg.m_strPackageFolder = tree.Path(QStringLiteral("link/out"));

    EXPECT_FALSE(dlg.CheckInputs());
    EXPECT_EQ(Texts(), QStringList{Text(IDS_PACKAGE_PATH_NOT_FOUND)});
    // The missing target must not be made either: creating parents through the link would put a
    // folder where nobody named one.
    EXPECT_FALSE(tree.Exists(QStringLiteral("nowhere")));
}

TEST_F(PackTest, EmptyingKeepsTheFolderAndReplacesALinkWithAFolder)
{
    dlg.m_strSourceFolder = WriteSource(QStringLiteral("src"), {QStringLiteral("Unit1")});
    tree.WriteFile(QStringLiteral("elsewhere/kept.bin"), "not ours to delete");
    // The package folder is itself the link here. Its content is that of "elsewhere", so emptying
    // by way of the path would delete files there.
    QFile::link(tree.Path(QStringLiteral("elsewhere")), tree.Path(QStringLiteral("out")));
    dlg.m_strPackageFolder = tree.Path(QStringLiteral("out"));

    ASSERT_TRUE(dlg.CheckInputs());

    // The link went, never what it points to; a real folder took its place.
    EXPECT_EQ(tree.ReadFile(QStringLiteral("elsewhere/kept.bin")), QByteArray("not ours to delete"));
    EXPECT_FALSE(QFileInfo(tree.Path(QStringLiteral("out"))).isSymLink());
    EXPECT_TRUE(QFileInfo(tree.Path(QStringLiteral("out"))).isDir());
    // The folder was replaced during the check, after which the lock still has to name the package
    // path, so that a second run is kept out of the new folder too.
    EXPECT_EQ(dlg.m_runLock.Folder(), dlg.m_strPackageFolder);
    // The run's record names the new folder, so that a killed run's is known as its own.
    EXPECT_TRUE(IsRecordedRun(dlg.m_strPackageFolder, dlg.m_strSourceFolder));
}

TEST_F(PackTest, EmptyingReportsItsEntriesAndAStoppedEmptyingIsNoFailure)
{
    dlg.m_strSourceFolder = WriteSource(QStringLiteral("src"), {QStringLiteral("Unit1")});
    dlg.m_strPackageFolder = tree.Path(QStringLiteral("out"));
    // Twenty files give the emptying enough entries to be stopped partway: the stop comes after
    // the third report, with most of the work still to do.
    for (int i = 0; i < 20; ++i)
        tree.WriteFile(QStringLiteral("out/old/f%1.bin").arg(i), "earlier package");
    tree.WriteFile(QStringLiteral("out/PackLog.txt"), "an earlier log");
    // No rename beside the folder (its name is taken): the folder is emptied in place.
    tree.WriteFile(QStringLiteral(".out.ferrolo-earlier"), "not ours");

    // Stopped after the third report: the run ends quietly, the rest stays.
    host.stopAfterReports = 3;
    EXPECT_FALSE(dlg.CheckInputs());
    ASSERT_FALSE(host.works.isEmpty());
    // A reference into the host's list, valid only until the list is changed; works.clear()
    // further down ends its use.
    const WorkProgress& first = host.works.first();
    EXPECT_EQ(first.phase, WorkPhase::Emptying);
    // Emptying counts entries and not bytes, so the totals in this test are numbers of files and
    // folders.
    EXPECT_FALSE(first.inBytes);
    EXPECT_EQ(first.total, 21u);  // 20 files and the folder "old"; the log became the marker
    // A stop by the user is not a failed deletion, so that message must be absent. The next line
    // wants exactly one notice that the folder is partly deleted.
    EXPECT_EQ(host.MessageTexts().filter(Text(IDS_DELETE_PACKAGE_FAILED)), QStringList());
    EXPECT_EQ(host.MessageTexts().filter(QStringLiteral("partly deleted")).size(), 1);
    // The marker must survive the stop, so that the half-emptied folder can still be told as
    // unfinished.
    EXPECT_TRUE(HoldsUnfinishedPackageMarker(dlg.m_strPackageFolder));
    EXPECT_TRUE(tree.Exists(QStringLiteral("out/PackLog.txt")) || tree.Exists(QStringLiteral("out/old")));

    // Not stopped: every entry left goes, and the last report counts them all.
    host.stopAfterReports = -1;
    // Drops the reports of the stopped emptying, so that the last one below belongs to the second
    // attempt.
    host.works.clear();
    ASSERT_TRUE(dlg.CheckInputs());
    ASSERT_FALSE(host.works.isEmpty());
    // The first attempt began with 21 entries and removed some before it stopped, so the second
    // must count afresh what is left. A total still at 21 would mean that nothing had gone or that
    // the old count was used again.
    EXPECT_LT(host.works.last().total, 21u);
    EXPECT_EQ(host.works.last().done, host.works.last().total);
}

} // namespace
