// The numbered message table: texts as the program shows them, the fallback for unknown numbers.
#include "support/Messages.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Checks the text LoadResourceString gives for a number, as literal wording, as a property of a
// span of numbers, or as a difference from the fallback text. Each MessageCase row pairs a number
// with its expected text and runs as a test of its own; the plain tests below call the function
// directly. The tests share no state, so they can run in any order.
struct MessageCase {
    // Becomes the last part of the test's name, so it must be unique among the rows and hold only
    // letters, digits or underscores.
    const char* label;
    unsigned id;
    const char* text;
};

} // namespace

class MessageTableTest : public ::testing::TestWithParam<MessageCase> {
};

TEST_P(MessageTableTest, GivesTheTextOfTheNumber)
{
    EXPECT_EQ(LoadResourceString(GetParam().id), QString::fromUtf8(GetParam().text));
}

// The texts are compared whole, so a lost trailing space or line feed fails. The last three rows,
// 100, 0 and 60000, expect the fallback.
INSTANTIATE_TEST_SUITE_P(
    Ids, MessageTableTest,
    ::testing::Values(
        MessageCase{"AboutMenuEntry", 101, "&About Vantora Ferrolo..."},
        MessageCase{"NoData", IDS_NO_VANTORA_DATA, "No Vantora data found, please re-select a source folder!"},
        MessageCase{"PackageNotEmptyHasLineFeed", IDS_PACKAGE_NOT_EMPTY,
                    "The package folder is not empty!\nAre you sure to remove all current files in this folder?"},
        MessageCase{"GeneratedEndsWithSpace", IDS_PACKAGE_GENERATED, "The package is generated successfully at "},
        MessageCase{"UnusedButPresent", 120, "Warning: failed to find "},
        MessageCase{"ErrorOpen", IDS_ERR_OPEN, "Error: failed to open "},
        MessageCase{"LastNumbered", 133,
                    "File SiteMap.png not found in the source folder. This file must not be deleted or renamed."},
        MessageCase{"BelowTable", 100, "error info is not found in resource file"},
        MessageCase{"Zero", 0, "error info is not found in resource file"},
        MessageCase{"FarAbove", 60000, "error info is not found in resource file"}),
    [](const ::testing::TestParamInfo<MessageCase>& info) { return std::string(info.param.label); });

TEST(MessageTable, EveryNumberFrom101To133HasItsOwnText)
{
    // Number 0 has no text, as the Zero row shows, so its result serves as the fallback to compare
    // with.
    const QString fallback = LoadResourceString(0);
    for (unsigned id = 101; id <= 133; ++id) {
        const QString text = LoadResourceString(id);
        EXPECT_NE(text, fallback) << id;
        EXPECT_FALSE(text.isEmpty()) << id;
    }
}

TEST(MessageTable, TextsThatTakeAnOperandEndWithASpace)
{
    // The numbers are listed singly because they are no unbroken range: 131 is left out. Callers
    // append a path directly to such a text, so without the space the two would run together.
    for (unsigned id : {112u, 120u, 121u, 122u, 123u, 124u, 125u, 126u, 127u, 128u, 129u, 130u, 132u})
        EXPECT_TRUE(LoadResourceString(id).endsWith(QLatin1Char(' '))) << id;
}

TEST(MessageTable, RefusalsForPackageFoldersWeRejectAreTableTexts)
{
    EXPECT_NE(LoadResourceString(IDS_PACKAGE_IS_ROOT), LoadResourceString(0));
    EXPECT_NE(LoadResourceString(IDS_PACKAGE_OVERLAPS_SOURCE), LoadResourceString(0));
}
