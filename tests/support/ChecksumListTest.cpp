// Reading a checksum list in the form sha256sum writes, escapes included.
#include "support/ChecksumList.h"

#include <gtest/gtest.h>

namespace {

// Feeds ParseChecksumList whole lists as bytes and compares its two results: the entries it
// returns, in order, and the numbers of the lines it rejects into badLines. Good lines share this
// digest of 64 letters, so rows need no digest column.
const QByteArray kDigest(64, 'a');

struct ListRow {
    const char* name;
    QByteArray text;
    std::vector<QByteArray> paths;  // the paths read, in order
    std::vector<int> badLines;
};

class ChecksumListTest : public ::testing::TestWithParam<ListRow> {};

TEST_P(ChecksumListTest, PathsAndBadLines)
{
    std::vector<int> badLines;
    const std::vector<ChecksumListEntry> entries = ParseChecksumList(GetParam().text, badLines);
    std::vector<QByteArray> paths;
    for (const ChecksumListEntry& entry : entries) {
        // The upper-case row must match too, so the parser has to hand digests back in lower case.
        EXPECT_EQ(entry.hexDigest, kDigest);
        paths.push_back(entry.path);
    }
    EXPECT_EQ(paths, GetParam().paths);
    EXPECT_EQ(badLines, GetParam().badLines);
}

// Line numbers start at 1. Malformed holds, in order, a single space, a 63-digit digest, the
// unknown escape \q, an empty name and the non-hex zz. A blank line is neither an entry nor a bad
// line.
INSTANTIATE_TEST_SUITE_P(
    Lists, ChecksumListTest,
    ::testing::Values(
        ListRow{"TextAndBinaryMode", kDigest + "  a/b c.txt\n" + kDigest + " *d\n",
                {"a/b c.txt", "d"}, {}},
        ListRow{"UpperCaseDigestAndCrLf", kDigest.toUpper() + "  x\r\n\n", {"x"}, {}},
        ListRow{"EscapedNames", "\\" + kDigest + "  a\\\\b\n\\" + kDigest + "  new\\nline\\r\n",
                {"a\\b", "new\nline\r"}, {}},
        ListRow{"BackslashWithoutLeadingMarkIsPlain", kDigest + "  a\\nb\n", {"a\\nb"}, {}},
        ListRow{"Malformed",
                kDigest + " one-space\n" + kDigest.left(63) + "  short\n" + "\\" + kDigest
                    + "  bad\\q\n" + kDigest + "  \nzz" + kDigest.mid(2) + "  nohex\n",
                {}, {1, 2, 3, 4, 5}}),
    [](const ::testing::TestParamInfo<ListRow>& info) { return std::string(info.param.name); });

} // namespace
