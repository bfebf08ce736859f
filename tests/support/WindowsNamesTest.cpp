// What a Windows computer makes of a package's names: the names it cannot hold (judged as
// bytes, names that are not UTF-8 too), the names it takes for one another, and the order in
// which it lists a folder.
#include "support/WindowsNames.h"

#include "platform/NativePath.h"

#include <gtest/gtest.h>

namespace {

struct NameRow {
    // Also becomes part of the test's name, so it has to be unique and may hold only letters,
    // digits and underscores.
    const char* name;
    // Bytes and not a QString, because some rows are not valid UTF-8 and have to reach
    // IsWindowsName unchanged.
    QByteArray bytes;
    bool windowsName;
};

class WindowsNameTest : public ::testing::TestWithParam<NameRow> {};

TEST_P(WindowsNameTest, TellsWhetherWindowsCanHoldTheName)
{
    EXPECT_EQ(IsWindowsName(GetParam().bytes), GetParam().windowsName);
}

// Device names are reserved with an extension too, and spaces before the dot do not help:
// "aux.tar.gz" and "PRN .txt" are refused. Only a whole first part counts, so "CONSOLE.txt" and
// "x.CON" pass. C2 B9 is a superscript one, which Windows reads as a digit here. "Stra\xC3\x9F"
// "e" is split because the hex escape would otherwise swallow the 'e'.
INSTANTIATE_TEST_SUITE_P(
    Names, WindowsNameTest,
    ::testing::Values(
        NameRow{"plain", "Vantora.xml", true},
        NameRow{"backslash_climbing_out", "..\\..\\Users\\Public\\evil.bat", false},
        NameRow{"control_character", "a\tb.txt", false},
        NameRow{"less_than", "a<b", false},
        NameRow{"greater_than", "a>b", false},
        NameRow{"colon", "C:x", false},
        NameRow{"double_quote", "say\"hi\"", false},
        NameRow{"bar", "a|b", false},
        NameRow{"question_mark", "why?", false},
        NameRow{"star", "*.jpg", false},
        NameRow{"trailing_dot", "notes.", false},
        NameRow{"trailing_space", "notes ", false},
        NameRow{"inner_dot_and_space", "my notes.v2.txt", true},
        NameRow{"device", "CON", false},
        NameRow{"device_in_small_letters", "nul", false},
        NameRow{"device_with_extension", "aux.tar.gz", false},
        NameRow{"device_with_space_before_extension", "PRN .txt", false},
        NameRow{"numbered_device", "COM1", false},
        NameRow{"numbered_device_with_extension", "lpt9.log", false},
        NameRow{"numbered_device_with_superscript", "COM\xC2\xB9", false},
        NameRow{"device_number_zero", "COM0", true},
        NameRow{"device_number_ten", "LPT10", true},
        NameRow{"device_name_as_a_part", "CONSOLE.txt", true},
        NameRow{"device_name_after_the_dot", "x.CON", true},
        NameRow{"not_utf8", "caf\xE9.txt", true},
        NameRow{"not_utf8_with_backslash", "caf\xE9\\x", false},
        NameRow{"utf8", "Stra\xC3\x9F" "e", true}),
    [](const ::testing::TestParamInfo<NameRow>& info) { return std::string(info.param.name); });

struct ClashRow {
    const char* name;
    QString a;
    QString b;
    WindowsNameClash clash;
};

class WindowsNameClashTest : public ::testing::TestWithParam<ClashRow> {};

TEST_P(WindowsNameClashTest, SaysHowTwoNamesDifferForWindows)
{
    const ClashRow& row = GetParam();
    EXPECT_EQ(CompareAsWindows(row.a, row.b), row.clash);
    // The answer must not depend on which name comes first.
    EXPECT_EQ(CompareAsWindows(row.b, row.a), row.clash);
    // Ties the two functions together: names share a form exactly when they clash. Code that looks
    // up names by their form thus finds the same clashes as a comparison in pairs.
    EXPECT_EQ(WindowsSameNameForm(row.a) == WindowsSameNameForm(row.b),
              row.clash != WindowsNameClash::None);
}

// C3 A9 is é as one character; 65 CC 81 is 'e' followed by a combining accent. They look alike and
// differ in normalisation only. Letter case is compared character by character, so ß does not turn
// into "SS". A lone byte E9 is not taken for the é it would be in Latin-1.
INSTANTIATE_TEST_SUITE_P(
    Pairs, WindowsNameClashTest,
    ::testing::Values(
        ClashRow{"different_names", QStringLiteral("a.txt"), QStringLiteral("b.txt"), WindowsNameClash::None},
        ClashRow{"letter_case", QStringLiteral("Readme.txt"), QStringLiteral("README.TXT"),
                 WindowsNameClash::LetterCase},
        ClashRow{"letter_case_beyond_ascii", QString::fromUtf8("\xC3\xA9t\xC3\xA9"),
                 QString::fromUtf8("\xC3\x89T\xC3\x89"), WindowsNameClash::LetterCase},
        ClashRow{"composed_and_decomposed", QString::fromUtf8("caf\xC3\xA9"),
                 QString::fromUtf8("cafe\xCC\x81"), WindowsNameClash::Normalisation},
        ClashRow{"both", QString::fromUtf8("Caf\xC3\xA9"), QString::fromUtf8("cafe\xCC\x81"),
                 WindowsNameClash::CaseAndNormalisation},
        ClashRow{"sharp_s_is_no_double_s", QString::fromUtf8("Stra\xC3\x9F" "e"),
                 QStringLiteral("STRASSE"), WindowsNameClash::None},
        ClashRow{"not_utf8_letter_case", PathFromNativeBytes("caf\xE9"),
                 PathFromNativeBytes("CAF\xE9"), WindowsNameClash::LetterCase},
        ClashRow{"not_utf8_and_utf8", PathFromNativeBytes("caf\xE9"),
                 QString::fromUtf8("caf\xC3\xA9"), WindowsNameClash::None}),
    [](const ::testing::TestParamInfo<ClashRow>& info) { return std::string(info.param.name); });

struct OrderRow {
    const char* name;
    QString first;
    QString second;
};

class WindowsListingOrderTest : public ::testing::TestWithParam<OrderRow> {};

TEST_P(WindowsListingOrderTest, ListsTheFirstBeforeTheSecond)
{
    EXPECT_TRUE(ListedBeforeOnWindows(GetParam().first, GetParam().second));
    // Asking the other way round as well rules out a tie, and an order that says yes to both.
    EXPECT_FALSE(ListedBeforeOnWindows(GetParam().second, GetParam().first));
}

// "Unit10" comes before "Unit2" because '1' is less than '2' at the first difference. "unit3" and
// "Unit4" are compared without regard to case, so 3 and 4 decide. "UNIT1" and "Unit1" are then
// equal, and the plain characters break the tie: 'N' (0x4E) before 'n' (0x6E).
INSTANTIATE_TEST_SUITE_P(
    Pairs, WindowsListingOrderTest,
    ::testing::Values(
        // Characters, not numbers: no natural sort.
        OrderRow{"digits_by_character", QStringLiteral("Unit10"), QStringLiteral("Unit2")},
        OrderRow{"small_letters_among_capitals", QStringLiteral("unit3"), QStringLiteral("Unit4")},
        OrderRow{"capital_before_small_when_same_otherwise", QStringLiteral("UNIT1"), QStringLiteral("Unit1")},
        // Upper-cased, '_' (0x5F) comes after every letter; lower-cased it would come before.
        OrderRow{"underscore_after_letters", QStringLiteral("UnitZ"), QStringLiteral("Unit_1")},
        OrderRow{"shorter_first", QStringLiteral("Unit"), QStringLiteral("Unit1")},
        OrderRow{"beyond_ascii_by_value", QStringLiteral("Zone"), QString::fromUtf8("\xC3\x89tage")},
        OrderRow{"not_utf8_after_utf8", QString::fromUtf8("caf\xC3\xA9"), PathFromNativeBytes("caf\xE9")}),
    [](const ::testing::TestParamInfo<OrderRow>& info) { return std::string(info.param.name); });

TEST(WindowsListingSortTest, SortsFullPathsByTheirLastNameOnly)
{
    // The folders are chosen to work against the names: sorted as whole paths, /a/unit3 would be
    // first and /z/Unit1 last.
    QStringList paths{QStringLiteral("/b/Unit2"), QStringLiteral("/a/unit3"), QStringLiteral("/c/Unit10"),
                      QStringLiteral("/z/Unit1")};
    // Sorts the list in place by Unit1, Unit10, Unit2, unit3; the folder part stays attached but
    // has no say.
    SortAsWindowsLists(paths);
    EXPECT_EQ(paths, (QStringList{QStringLiteral("/z/Unit1"), QStringLiteral("/c/Unit10"),
                                  QStringLiteral("/b/Unit2"), QStringLiteral("/a/unit3")}));
}

} // namespace
