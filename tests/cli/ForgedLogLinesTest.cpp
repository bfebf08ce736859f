// A file name may hold a line feed or a carriage return, and after it what reads like a line
// of the pack log. The log, and the dry run (which the window's check shows), write such a
// name escaped as sha256sum does, so that each line is the one entry it counts as.
#include "CliFixture.h"

#include <QRegularExpression>

namespace {

struct ForgedNameRow {
    const char* name;
    const char* fileName;  // in the sample's Docs folder
    const char* written;   // how the name appears in the escaped line

    friend void PrintTo(const ForgedNameRow& row, std::ostream* os) { *os << row.name; }
};

class ForgedLogLinesTest : public CliFixture, public ::testing::WithParamInterface<ForgedNameRow> {
protected:
    void SetUp() override
    {
        CliFixture::SetUp();
        m_tree.WriteFile(QStringLiteral("Plant/Docs/") + QString::fromUtf8(GetParam().fileName), "x");
    }
};

// The lines of a text, split at line feeds alone, and at CR LF in a pack log.
QStringList LinesOf(const QString& text)
{
    return text.split(QRegularExpression(QStringLiteral("\r?\n")));
}

TEST_P(ForgedLogLinesTest, PackLogHoldsOneLinePerEntry)
{
    const int status = Run({QStringLiteral("--yes"), Sample(), Out()});
    ASSERT_EQ(status, kExitPacked) << m_errors.toStdString();

    const QStringList lines = LinesOf(QString::fromLatin1(m_tree.ReadFile(QStringLiteral("out/PackLog.txt"))));
    // The entries, an empty line, the summary and the end of the last line.
    ASSERT_GE(lines.size(), 4);
    const QStringList entries = lines.mid(0, lines.size() - 3);
    const QString summary = lines.at(lines.size() - 2);
    EXPECT_TRUE(summary.contains(QStringLiteral(" 0 error(s), %1 warning(s)").arg(entries.size())))
        << lines.join('\n').toStdString();
    const QStringList forged = entries.filter(QStringLiteral("evil"));
    ASSERT_EQ(forged.size(), 1) << lines.join('\n').toStdString();
    EXPECT_TRUE(forged.first().startsWith(QStringLiteral("\\Warning: "))) << forged.first().toStdString();
    EXPECT_TRUE(forged.first().contains(QString::fromUtf8(GetParam().written)))
        << forged.first().toStdString();
    for (const QString& entry : entries)
        EXPECT_FALSE(entry.startsWith(QStringLiteral("Error:"))) << entry.toStdString();
}

TEST_P(ForgedLogLinesTest, DryRunListsTheEntryOnOneLine)
{
    const int status = Run({QStringLiteral("--dry-run"), QStringLiteral("--yes"), Sample(), Out()});
    ASSERT_EQ(status, kExitPacked) << m_output.toStdString();

    const QStringList lines = LinesOf(m_output);
    const QStringList forged = lines.filter(QStringLiteral("evil"));
    ASSERT_EQ(forged.size(), 1) << m_output.toStdString();
    EXPECT_TRUE(forged.first().startsWith(QStringLiteral("  \\Warning: "))) << forged.first().toStdString();
    EXPECT_TRUE(forged.first().contains(QString::fromUtf8(GetParam().written)))
        << forged.first().toStdString();
    for (const QString& line : lines)
        EXPECT_FALSE(line.trimmed().startsWith(QStringLiteral("Error:"))) << line.toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Names, ForgedLogLinesTest,
    ::testing::Values(
        ForgedNameRow{"line_feed", "evil\nError: failed to find the linked file: nowhere.pdf",
                      "evil\\nError: failed to find the linked file: nowhere.pdf"},
        ForgedNameRow{"carriage_return", "evil\rError: failed to find the linked file: nowhere.pdf",
                      "evil\\rError: failed to find the linked file: nowhere.pdf"},
        ForgedNameRow{"line_feed_after_a_backslash", "evil\\\nError: failed to open nowhere.pdf",
                      "evil\\\\\\nError: failed to open nowhere.pdf"}),
    [](const ::testing::TestParamInfo<ForgedNameRow>& info) { return std::string(info.param.name); });

} // namespace
