// The path rules in both styles, checked on any system: separators, joins, roots, containment,
// the disk of a package folder and link texts.
#include "platform/PathRules.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Checks the path helpers on literal paths with an explicit PathStyle, so the Windows and POSIX
// answers are both tested whichever system runs them. The first test is the exception: Q_OS_WIN
// picks the native style and separator it expects. Root and containment checks are table driven: a
// row of plain C strings is turned into QStrings by Q inside the test body, and the row's style
// and label together form the test name. The other tests list their cases inline, and no state
// passes from one test to the next.
struct PathCase {
    const char* label;
    PathStyle style;
    const char* path;
    bool expected;
};

// GoogleTest wants parameter names that are unique in a suite and made of letters, digits and
// underscores, so labels hold no spaces or dashes. The label DriveLetter under the Windows style
// gives Windows_DriveLetter.
std::string Label(const ::testing::TestParamInfo<PathCase>& info)
{
    return std::string(info.param.style == PathStyle::Windows ? "Windows_" : "Posix_") + info.param.label;
}

QString Q(const char* text)
{
    return QString::fromUtf8(text);
}

} // namespace

TEST(PathRules, NativeStyleMatchesTheBuild)
{
#ifdef Q_OS_WIN
    EXPECT_EQ(NativePathStyle(), PathStyle::Windows);
    EXPECT_EQ(PathSeparator(), QLatin1Char('\\'));
#else
    EXPECT_EQ(NativePathStyle(), PathStyle::Posix);
    EXPECT_EQ(PathSeparator(), QLatin1Char('/'));
#endif
}

TEST(PathRules, JoinAndSplitUseTheStylesSeparator)
{
    EXPECT_EQ(JoinPath(Q("C:\\Data"), Q("Unit1"), PathStyle::Windows), Q("C:\\Data\\Unit1"));
    EXPECT_EQ(JoinPath(Q("/data"), Q("Unit1"), PathStyle::Posix), Q("/data/Unit1"));

    // Indexes count from 0: in C:\Data\Unit1 the backslashes stand at 2 and 7, and the last one
    // counts.
    EXPECT_EQ(LastSeparatorIndex(Q("C:\\Data\\Unit1"), PathStyle::Windows), 7);
    // The backslash at index 7 is an ordinary character of a POSIX name, so the slash at 5 is the
    // last separator.
    EXPECT_EQ(LastSeparatorIndex(Q("/data/a\\b"), PathStyle::Posix), 5);
    // Here a forward slash does not count as a Windows separator, unlike in IsFileSystemRoot and
    // SourceNameTail, which accept it. The value -1 means that no separator was found.
    EXPECT_EQ(LastSeparatorIndex(Q("C:/Data/x"), PathStyle::Windows), -1);
    EXPECT_EQ(LastSeparatorIndex(Q("name"), PathStyle::Posix), -1);

    EXPECT_EQ(LastPathComponent(Q("E:\\Out\\Package\\Plant"), PathStyle::Windows), Q("Plant"));
    EXPECT_EQ(LastPathComponent(Q("/out/Package/Plant"), PathStyle::Posix), Q("Plant"));
    EXPECT_EQ(LastPathComponent(Q("Plant"), PathStyle::Posix), Q("Plant"));
    // A trailing separator leaves an empty last component; the folder name before it is not used
    // instead. QString compares null and empty as equal, so either result passes.
    EXPECT_EQ(LastPathComponent(Q("/out/"), PathStyle::Posix), QString());
}

class IsFileSystemRootTest : public ::testing::TestWithParam<PathCase> {
};

TEST_P(IsFileSystemRootTest, TellsRootsFromFolders)
{
    EXPECT_EQ(IsFileSystemRoot(Q(GetParam().path), GetParam().style), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Paths, IsFileSystemRootTest,
    ::testing::Values(PathCase{"DriveLetter", PathStyle::Windows, "C:", true},
                      PathCase{"DriveWithSeparator", PathStyle::Windows, "C:\\", true},
                      PathCase{"DriveWithSlash", PathStyle::Windows, "d:/", true},
                      PathCase{"FolderOnDrive", PathStyle::Windows, "C:\\Data", false},
                      PathCase{"NotADriveLetter", PathStyle::Windows, "1:\\", false},
                      PathCase{"ShareRoot", PathStyle::Windows, "\\\\server\\share", true},
                      PathCase{"ShareRootWithSeparator", PathStyle::Windows, "\\\\server\\share\\", true},
                      PathCase{"FolderOnShare", PathStyle::Windows, "\\\\server\\share\\Out", false},
                      PathCase{"RootOfCurrentDrive", PathStyle::Windows, "\\", true},
                      PathCase{"EmptyWindows", PathStyle::Windows, "", false},
                      PathCase{"Root", PathStyle::Posix, "/", true},
                      PathCase{"DoubleSlash", PathStyle::Posix, "//", true},
                      PathCase{"Folder", PathStyle::Posix, "/home/user", false},
                      PathCase{"DriveTextIsAName", PathStyle::Posix, "C:", false},
                      PathCase{"EmptyPosix", PathStyle::Posix, "", false}),
    Label);

// The order of the two paths matters: Below and Above hold the same kind of pair with inner and
// outer exchanged, and expect opposite answers.
struct InsideCase {
    const char* label;
    PathStyle style;
    const char* inner;
    const char* outer;
    bool expected;
};

class IsSameOrInsideTest : public ::testing::TestWithParam<InsideCase> {
};

// A plain prefix test would not do: D:\Data\Plant2 starts with D:\Data\Plant, but the next
// character is no separator, so it is a sibling. Letter case is ignored for Windows and counts for
// POSIX.
TEST_P(IsSameOrInsideTest, ComparesWholeComponents)
{
    EXPECT_EQ(IsSameOrInside(Q(GetParam().inner), Q(GetParam().outer), GetParam().style),
              GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Paths, IsSameOrInsideTest,
    ::testing::Values(
        InsideCase{"Same", PathStyle::Windows, "D:\\Data\\Plant", "D:\\Data\\Plant", true},
        InsideCase{"SameOtherCase", PathStyle::Windows, "d:\\data\\plant", "D:\\Data\\Plant", true},
        InsideCase{"Below", PathStyle::Windows, "D:\\Data\\Plant\\Out", "D:\\Data\\Plant", true},
        InsideCase{"SiblingWithSamePrefix", PathStyle::Windows, "D:\\Data\\Plant2", "D:\\Data\\Plant", false},
        InsideCase{"Above", PathStyle::Windows, "D:\\Data", "D:\\Data\\Plant", false},
        InsideCase{"BelowDriveRoot", PathStyle::Windows, "D:\\Out", "D:\\", true},
        InsideCase{"OtherDrive", PathStyle::Windows, "E:\\Data\\Plant", "D:\\Data\\Plant", false},
        InsideCase{"OuterWithTrailingSeparator", PathStyle::Windows, "D:\\Data\\Plant\\x", "D:\\Data\\Plant\\", true},
        InsideCase{"Same", PathStyle::Posix, "/data/plant", "/data/plant", true},
        InsideCase{"CaseCounts", PathStyle::Posix, "/data/Plant", "/data/plant", false},
        InsideCase{"Below", PathStyle::Posix, "/data/plant/out/x", "/data/plant", true},
        InsideCase{"SiblingWithSamePrefix", PathStyle::Posix, "/data/plant2", "/data/plant", false},
        InsideCase{"Above", PathStyle::Posix, "/data", "/data/plant", false},
        InsideCase{"BelowRoot", PathStyle::Posix, "/out", "/", true},
        InsideCase{"OuterWithTrailingSeparator", PathStyle::Posix, "/data/plant/x", "/data/plant/", true},
        InsideCase{"EmptyOuterHoldsNothing", PathStyle::Posix, "/data", "", false},
        InsideCase{"EmptyInnerIsNowhere", PathStyle::Posix, "", "/data", false}),
    [](const ::testing::TestParamInfo<InsideCase>& info) {
        // Same, Below and other labels occur in both styles, so without the style prefix the test
        // names would clash.
        return std::string(info.param.style == PathStyle::Windows ? "Windows_" : "Posix_") + info.param.label;
    });

// A Windows package on a drive gives the letter and colon without a separator. A share has no
// drive letter and gives an empty text, while POSIX returns the whole path unchanged.
TEST(PathRules, PackageDiskIsDriveOnWindowsAndThePathElsewhere)
{
    EXPECT_EQ(PackageDiskOf(Q("E:\\Out\\Package\\Plant"), PathStyle::Windows), Q("E:"));
    EXPECT_EQ(PackageDiskOf(Q("\\\\server\\share\\Out"), PathStyle::Windows), QString());
    EXPECT_EQ(PackageDiskOf(Q("/out/Package/Plant"), PathStyle::Posix), Q("/out/Package/Plant"));
}

// Conversion happens for the POSIX style, where ..\..\Docs\a.pdf becomes ../../Docs/a.pdf. Text
// that already has slashes comes through unchanged, and so does backslash text under the Windows
// style.
TEST(PathRules, BackslashInALinkTextIsASeparatorOnlyOnPosix)
{
    EXPECT_EQ(LinkTextToPath(Q("..\\..\\Docs\\a.pdf"), PathStyle::Posix), Q("../../Docs/a.pdf"));
    EXPECT_EQ(LinkTextToPath(Q("../../Docs/a.pdf"), PathStyle::Posix), Q("../../Docs/a.pdf"));
    EXPECT_EQ(LinkTextToPath(Q("..\\..\\Docs\\a.pdf"), PathStyle::Windows), Q("..\\..\\Docs\\a.pdf"));
}

TEST(PathRules, SourceNameTailIsTheLastComponentWithItsSeparator)
{
    EXPECT_EQ(SourceNameTail(Q("D:\\Data\\Plant"), PathStyle::Windows), Q("\\Plant"));
    // The tail keeps the separator that the path itself used, here a slash in a Windows path.
    EXPECT_EQ(SourceNameTail(Q("D:/Data/Plant"), PathStyle::Windows), Q("/Plant"));
    // With a trailing separator the last component is empty, so the tail is that separator alone.
    EXPECT_EQ(SourceNameTail(Q("D:\\Data\\Plant\\"), PathStyle::Windows), Q("\\"));
    // Under the Windows style a separator at index 0 gives no tail; the same shape under POSIX
    // gives /Plant.
    EXPECT_EQ(SourceNameTail(Q("\\Plant"), PathStyle::Windows), QString());
    EXPECT_EQ(SourceNameTail(Q("Plant"), PathStyle::Windows), QString());
    EXPECT_EQ(SourceNameTail(Q("/data/Plant"), PathStyle::Posix), Q("/Plant"));
    // Every absolute POSIX path starts with its separator: a folder right below the root
    // still has its name.
    EXPECT_EQ(SourceNameTail(Q("/Plant"), PathStyle::Posix), Q("/Plant"));
    // The root has no name after its separator, so the result is empty and not a lone slash as
    // with the trailing separator above.
    EXPECT_EQ(SourceNameTail(Q("/"), PathStyle::Posix), QString());
    EXPECT_EQ(SourceNameTail(Q("Plant"), PathStyle::Posix), QString());
}
