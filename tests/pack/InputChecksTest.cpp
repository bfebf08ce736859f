// The gate of both commands: which inputs are refused with which message, when the user is
// asked, and what is left on disk afterwards; plus how a failed folder creation is read.
#include "PackFixture.h"

#include "app/InputChecks.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <functional>
#include <system_error>
#include <vector>

namespace {

// ---------------------------------------------------------------------------------------------
// Reading the error of a failed creation.

struct CreationCase {
    const char* name;
    std::error_code error;
    FolderCreation outcome;
};

class FolderCreationOutcomeTest : public ::testing::TestWithParam<CreationCase> {};

TEST_P(FolderCreationOutcomeTest, ErrorMapsToItsOutcome)
{
    EXPECT_EQ(FolderCreationOutcomeOf(GetParam().error), GetParam().outcome);
}

std::error_code Generic(std::errc e) { return std::make_error_code(e); }
std::error_code System(int value) { return std::error_code(value, std::system_category()); }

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
    QString source;
    QString package;
};

struct InputCase {
    const char* name;
    std::function<void(TempTree&, InputPaths&)> arrange;
    QList<MessageAnswer> answers;
    bool accepted;
    std::vector<unsigned> messages;
    // What must hold on disk afterwards.
    std::function<void(const TempTree&)> check;
};

class CheckInputsTest : public PackTest, public ::testing::WithParamInterface<InputCase> {};

// The data of the source and of a filled package folder, to see that nothing was deleted.
void ExpectSourceIntact(const TempTree& tree)
{
    EXPECT_EQ(tree.ReadFile(QStringLiteral("src/Unit1/data.bin")), QByteArray("source data"));
}

void ExpectPackageDataKept(const TempTree& tree)
{
    EXPECT_EQ(tree.ReadFile(QStringLiteral("out/old/result.bin")), QByteArray("earlier package"));
}

void FillPackage(TempTree& tree)
{
    tree.WriteFile(QStringLiteral("out/old/result.bin"), "earlier package");
}

TEST_P(CheckInputsTest, RefusesOrPreparesThePackageFolder)
{
    const InputCase& c = GetParam();
    tree.WriteSite(QStringLiteral("src/Unit1"), QStringLiteral("guid-1"));
    tree.WriteFile(QStringLiteral("src/Unit1/data.bin"), "source data");
    InputPaths paths{tree.Path(QStringLiteral("src")), tree.Path(QStringLiteral("out"))};
    if (c.arrange)
        c.arrange(tree, paths);
    dlg.m_strSourceFolder = paths.source;
    dlg.m_strPackageFolder = paths.package;
    host.answers = c.answers;

    EXPECT_EQ(dlg.CheckInputs(), c.accepted);

    QStringList expectedTexts;
    for (unsigned id : c.messages)
        expectedTexts.append(Text(id));
    EXPECT_EQ(Texts(), expectedTexts);
    for (const RecordedMessage& message : host.messages) {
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
                      p.source = t.WriteFile(QStringLiteral("file.txt"), "x");
                  },
                  {}, true, {},
                  [](const TempTree& t) { EXPECT_TRUE(t.Exists(QStringLiteral("out"))); }},
        InputCase{"package_field_empty",
                  [](TempTree&, InputPaths& p) { p.package.clear(); },
                  {}, false, {IDS_SELECT_PACKAGE}, {}},
        InputCase{"package_relative",
                  [](TempTree&, InputPaths& p) {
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
                      EXPECT_FALSE(t.Exists(QStringLiteral("src/out")));
                  }},
        InputCase{"package_contains_source",
                  [](TempTree& t, InputPaths& p) { p.package = t.Path(); },
                  {}, false, {IDS_PACKAGE_OVERLAPS_SOURCE}, ExpectSourceIntact},
        InputCase{"package_spelled_with_dots_is_source",
                  [](TempTree& t, InputPaths& p) {
                      p.package = t.Path() + QStringLiteral("/out/../src");
                  },
                  {}, false, {IDS_PACKAGE_OVERLAPS_SOURCE}, ExpectSourceIntact},
        InputCase{"package_is_link_to_source",
                  [](TempTree& t, InputPaths& p) {
                      QFile::link(p.source, t.Path(QStringLiteral("link")));
                      p.package = t.Path(QStringLiteral("link"));
                  },
                  {}, false, {IDS_PACKAGE_OVERLAPS_SOURCE}, ExpectSourceIntact},
        InputCase{"package_below_link_into_source",
                  [](TempTree& t, InputPaths& p) {
                      QFile::link(p.source, t.Path(QStringLiteral("link")));
                      p.package = t.Path(QStringLiteral("link/new/out"));
                  },
                  {}, false, {IDS_PACKAGE_OVERLAPS_SOURCE},
                  [](const TempTree& t) {
                      ExpectSourceIntact(t);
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
                      EXPECT_TRUE(QFileInfo(t.Path(QStringLiteral("a/b/c"))).isDir());
                  }},
        InputCase{"package_parent_is_a_file",
                  [](TempTree& t, InputPaths& p) {
                      t.WriteFile(QStringLiteral("file.txt"), "x");
                      p.package = t.Path(QStringLiteral("file.txt/out"));
                  },
                  {}, false, {IDS_PACKAGE_PATH_NOT_FOUND}, {}},
        InputCase{"package_name_too_long",
                  [](TempTree& t, InputPaths& p) {
                      p.package = t.Path(QString(300, QLatin1Char('x')));
                  },
                  {}, false, {IDS_PACKAGE_PATH_INVALID}, {}},
        InputCase{"package_holds_only_empty_entries",
                  [](TempTree& t, InputPaths&) {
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
                      EXPECT_TRUE(QFileInfo(t.Path(QStringLiteral("out"))).isDir());
                      EXPECT_TRUE(QDir(t.Path(QStringLiteral("out"))).isEmpty());
                  }},
        InputCase{"file_in_place_of_package",
                  [](TempTree& t, InputPaths&) { t.WriteFile(QStringLiteral("out"), "a file"); },
                  {}, false, {},
                  [](const TempTree& t) {
                      EXPECT_EQ(t.ReadFile(QStringLiteral("out")), QByteArray("a file"));
                  }}),
    [](const ::testing::TestParamInfo<InputCase>& info) { return std::string(info.param.name); });

TEST_F(PackTest, PackageFolderThatCannotBeCreatedIsReported)
{
    // A file system that refuses new folders even to the superuser.
    if (!QFileInfo(QStringLiteral("/sys/kernel")).isDir())
        GTEST_SKIP() << "no sysfs here";
    dlg.m_strSourceFolder = WriteSource(QStringLiteral("src"), {QStringLiteral("Unit1")});
    dlg.m_strPackageFolder = QStringLiteral("/sys/ferrolo-package");

    EXPECT_FALSE(dlg.CheckInputs());
    EXPECT_EQ(Texts(), QStringList{Text(IDS_CREATE_PACKAGE_FAILED)});
}

TEST_F(PackTest, QuestionsNameTheStakesOnTwoLines)
{
    dlg.m_strSourceFolder = WriteSource(QStringLiteral("src"), {QStringLiteral("Unit1")});
    dlg.m_strPackageFolder = tree.Path(QStringLiteral("out"));
    tree.WriteFile(QStringLiteral("out/a.bin"), "data");
    host.answers = {MessageAnswer::No};

    EXPECT_FALSE(dlg.CheckInputs());
    ASSERT_EQ(host.messages.size(), 1);
    EXPECT_EQ(host.messages[0].text,
              QStringLiteral("The package folder is not empty!\nAre you sure to remove all "
                             "current files in this folder?"));
    EXPECT_EQ(host.messages[0].buttons, MessageButtons::YesNo);
}

} // namespace
