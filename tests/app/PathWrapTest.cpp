// Paths in message texts wrap between their folders, never inside a name: laid out at any
// width, a line ends inside a path only right after a separator.
#include "WindowFixture.h"

#include "app/PathWrap.h"

#include <QFontMetrics>
#include <QTextLayout>
#include <QTextOption>

namespace {

// Where the lines of `text` start when laid out in `width` pixels, as a word-wrapped label
// lays it out.
QList<int> LineStarts(const QString& text, int width)
{
    QTextLayout layout(text, QApplication::font());
    QTextOption option;
    option.setWrapMode(QTextOption::WordWrap);
    layout.setTextOption(option);
    QList<int> starts;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        starts.append(line.textStart());
    }
    layout.endLayout();
    return starts;
}

} // namespace

struct WrapRow {
    const char* name;
    QString before;  // the text before the path
    QString path;
    QString after;
};

class PathWrap : public ::testing::TestWithParam<WrapRow> {
protected:
    void SetUp() override { TestApplication(); }
};

TEST_P(PathWrap, BreaksLinesInsideAPathOnlyAfterASeparator)
{
    const WrapRow& row = GetParam();
    const QString text = row.before + row.path + row.after;
    const QString shown = WrapPathsAtSeparators(text);
    EXPECT_EQ(WithoutWrapMarks(shown), text);

    const int pathStart = row.before.size();
    const int pathEnd = pathStart + row.path.size();
    const int widest = QFontMetrics(QApplication::font()).horizontalAdvance(text);
    int breaksInPath = 0;
    for (int width = 40; width < widest; width += 7) {
        for (const int start : LineStarts(shown, width)) {
            // How much of the original text lies before the line's start.
            const QString before = WithoutWrapMarks(shown.left(start));
            if (before.size() <= pathStart || before.size() >= pathEnd)
                continue;
            ++breaksInPath;
            const QChar last = before.at(before.size() - 1);
            EXPECT_TRUE(last == QLatin1Char('/') || last == QLatin1Char('\\'))
                << "width " << width << ": a line starts at \""
                << text.mid(before.size()).toStdString() << '"';
        }
    }
    EXPECT_GT(breaksInPath, 0) << "the path never wrapped";
}

INSTANTIATE_TEST_SUITE_P(
    Texts, PathWrap,
    ::testing::Values(
        WrapRow{"QuotedUnixPath", "The package was generated successfully at \"",
                "/srv/survey-2024 north/Plant.v2/Unit-3 east wing/Package-final", "\"."},
        WrapRow{"QuotedWindowsPath", "Package: \"",
                "C:\\Users\\Jean-Luc\\Survey data 2024\\Plant-A.old\\Out put", "\""},
        WrapRow{"PathOnItsOwnLine", "The folder stays:\n",
                "/home/user/long-folder name/with.dots-and-hyphens/last one", "\n3 entries"}),
    [](const ::testing::TestParamInfo<WrapRow>& info) { return info.param.name; });

// Text that holds no path wraps as before: nothing is added to it.
TEST(PathWrapText, LeavesTextWithoutPathsAlone)
{
    for (const QString& text :
         {QStringLiteral("First line & <b>not bold</b>\nSecond line"),
          QStringLiteral("Stop packing? The unfinished package will be deleted."),
          QStringLiteral("a \"quoted name\" and an \"unclosed /quote")}) {
        EXPECT_EQ(WrapPathsAtSeparators(text), text);
    }
}
