// The codec adapter: encodings known by name in both directions, and the answers for names,
// bytes and characters that an encoding does not know.
#include "support/TextEncoding.h"

#include <gtest/gtest.h>

namespace {

// Holds one byte and text pair that must convert in both directions: TEST_P decodes the bytes and
// then encodes the text with the same CTextEncoding. Decode and Encode tell success by their bool
// and give the result through the second argument. The tests after the rows take the other side:
// unknown names, characters without a form, and a code that decodes but does not come back.
struct EncodingRow {
    const char* name;      // row name
    const char* encoding;  // as a declaration names it
    QByteArray bytes;
    QString text;
};

class TextEncodingTest : public ::testing::TestWithParam<EncodingRow> {};

TEST_P(TextEncodingTest, DecodesAndEncodesBothWays)
{
    const CTextEncoding encoding(GetParam().encoding);
    ASSERT_TRUE(encoding.IsKnown());
    QString text;
    ASSERT_TRUE(encoding.Decode(GetParam().bytes, text));
    EXPECT_EQ(text, GetParam().text);
    QByteArray bytes;
    ASSERT_TRUE(encoding.Encode(GetParam().text, bytes));
    EXPECT_EQ(bytes, GetParam().bytes);
}

// A hex escape takes in every hex digit after it, so the first \xE9 ends only because a space
// follows; a letter from a to f there would become part of the escape.
INSTANTIATE_TEST_SUITE_P(
    Names, TextEncodingTest,
    ::testing::Values(
        EncodingRow{"Windows1252", "windows-1252", "caf\xE9 \x80", QStringLiteral("caf\u00E9 \u20AC")},
        EncodingRow{"LetterCaseIgnored", "WINDOWS-1252", "\xE9", QStringLiteral("\u00E9")},
        EncodingRow{"Latin9", "ISO-8859-15", "\xA4", QStringLiteral("\u20AC")},
        EncodingRow{"Latin1", "ISO-8859-1", "\xE9\xFF", QStringLiteral("\u00E9\u00FF")},
        EncodingRow{"Koi8r", "KOI8-R", "\xC1", QStringLiteral("\u0430")},
        EncodingRow{"ShiftJis", "Shift_JIS", "\x93\xFA", QStringLiteral("\u65E5")}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TextEncoding, UnknownNameKnowsNothing)
{
    // An empty name and one of blanks count as unknown too, and then even plain ASCII must be
    // refused.
    for (const char* name : {"x-no-such-encoding", "", "  "}) {
        const CTextEncoding encoding(name);
        EXPECT_FALSE(encoding.IsKnown()) << name;
        QString text;
        QByteArray bytes;
        EXPECT_FALSE(encoding.Decode("abc", text)) << name;
        EXPECT_FALSE(encoding.Encode(QStringLiteral("abc"), bytes)) << name;
    }
}

TEST(TextEncoding, CharacterWithoutAFormCannotBeEncoded)
{
    QByteArray bytes;
    // One character without a form fails the whole string, though the "a" before it has one.
    EXPECT_FALSE(CTextEncoding("windows-1252").Encode(QStringLiteral("a\u65E5"), bytes));
    // The euro sign has a byte in windows-1252 (0x80) and in ISO-8859-15 (0xA4), but none in
    // ISO-8859-1.
    EXPECT_FALSE(CTextEncoding("ISO-8859-1").Encode(QStringLiteral("\u20AC"), bytes));
    EXPECT_FALSE(CTextEncoding("KOI8-R").Encode(QStringLiteral("\u00E9"), bytes));
}

// Shift_JIS has two codes for some characters; only the one it encodes to comes back.
TEST(TextEncoding, EncodesToTellsWhetherTheBytesComeBackExactly)
{
    const CTextEncoding encoding("Shift_JIS");
    QString text;
    // 0x87 0x90 decodes, but its character encodes to other bytes, so EncodesTo must say no; 0x81
    // 0xE0 is a code that survives the round trip.
    ASSERT_TRUE(encoding.Decode("\x87\x90", text));
    EXPECT_FALSE(encoding.EncodesTo(text, "\x87\x90"));
    ASSERT_TRUE(encoding.Decode("\x81\xE0", text));
    EXPECT_TRUE(encoding.EncodesTo(text, "\x81\xE0"));
    EXPECT_FALSE(CTextEncoding("x-no-such-encoding").EncodesTo(QStringLiteral("a"), "a"));
}

TEST(TextEncoding, Utf8NamesAreTold)
{
    EXPECT_TRUE(IsUtf8Name("UTF-8"));
    EXPECT_TRUE(IsUtf8Name("utf8"));
    EXPECT_FALSE(IsUtf8Name("UTF-16"));
    EXPECT_FALSE(IsUtf8Name("windows-1252"));
}

} // namespace
