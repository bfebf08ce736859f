// Values written between the double quotes of the hand-built XML files: markup characters
// and everything outside ASCII become references, plain ASCII passes unchanged.
#include "global/XmlText.h"

#include <gtest/gtest.h>

#include <pugixml.hpp>

namespace {

struct EscapeRow {
    const char* name;
    QString value;
    QByteArray written;
};

class XmlAttributeValueTest : public ::testing::TestWithParam<EscapeRow> {};

TEST_P(XmlAttributeValueTest, WritesTheValueAsAWellFormedAttribute)
{
    const EscapeRow& row = GetParam();
    EXPECT_EQ(XmlAttributeValue(row.value), row.written);

    // The written value parses back to the text, except where a character XML cannot carry
    // was replaced.
    const QByteArray element = "<e v=\"" + row.written + "\"/>";
    pugi::xml_document document;
    ASSERT_TRUE(document.load_buffer(element.constData(), element.size()));
    const QString parsed = QString::fromUtf8(document.child("e").attribute("v").value());
    if (!row.written.contains("&#65533;")) {
        EXPECT_EQ(parsed, row.value);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Values, XmlAttributeValueTest,
    ::testing::Values(
        EscapeRow{"plain_ascii_unchanged", QStringLiteral("Unit 1/maps (A)'x'"),
                  "Unit 1/maps (A)'x'"},
        EscapeRow{"markup_characters", QStringLiteral("a&b<c>\"d\""),
                  "a&amp;b&lt;c&gt;&quot;d&quot;"},
        EscapeRow{"latin1_as_decimal_reference", QString::fromUtf8("Caf\xc3\xa9"), "Caf&#233;"},
        EscapeRow{"bmp_character", QString::fromUtf8("\xe6\x9d\xb1"), "&#26481;"},
        EscapeRow{"surrogate_pair_as_one_reference", QString::fromUtf8("\xf0\x9f\x98\x80"),
                  "&#128512;"},
        EscapeRow{"lone_surrogate_replaced", QString(QChar(0xD800)) + QLatin1Char('x'),
                  "&#65533;x"},
        EscapeRow{"control_character_replaced", QStringLiteral("a\x01" "b\tc"),
                  "a&#65533;b\tc"}),
    [](const ::testing::TestParamInfo<EscapeRow>& info) { return std::string(info.param.name); });

} // namespace
