// What a run leaves in the window: the result under the bar with buttons that stay, the
// path to copy when nothing opens it, and the focus away from the run buttons.
#include "WindowFixture.h"

#include "common/TempTree.h"
#include "support/ByteSize.h"

#include <QClipboard>
#include <QDir>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QUrl>

class WindowResult : public WindowSampleTest {
protected:
    void SetUp() override
    {
        WindowSampleTest::SetUp();
        window = MakeWindow();
        window->SetUrlOpener([this](const QUrl& url) {
            opened.append(url);
            return openerWorks;
        });
        window->show();
        window->SetFieldTexts(source, package);
    }

    template <typename T>
    T* Find(const char* name)
    {
        return window->findChild<T*>(QString::fromLatin1(name));
    }

    bool Shows(const char* name) { return Find<QWidget>(name)->isVisible(); }

    std::unique_ptr<CFerroloWindow> window;
    QList<QUrl> opened;
    bool openerWorks = true;
};

TEST_F(WindowResult, StaysUnderTheBarWithButtonsThatOpenThePackageAgainAndAgain)
{
    EXPECT_FALSE(Shows("resultPanel"));
    PressAndWait(*window, "prepareButton");

    ASSERT_TRUE(Shows("resultPanel"));
    // The paths are as they are, to be selected and copied.
    const QString text = Find<QLabel>("resultText")->text();
    const QStringList lines = text.split(QLatin1Char('\n'));
    ASSERT_EQ(lines.size(), 4) << text.toStdString();
    EXPECT_EQ(lines.at(0), QStringLiteral("Package made: \"%1\"").arg(package));
    EXPECT_TRUE(lines.at(1).startsWith(QLatin1String("2 sites, "))) << lines.at(1).toStdString();
    EXPECT_TRUE(lines.at(1).endsWith(FormatBytes(window->Dialog().m_nCopiedByteCount)));
    EXPECT_EQ(lines.at(2), QStringLiteral("0 errors, 0 warnings"));
    EXPECT_EQ(lines.at(3), QStringLiteral("No pack log: the run met no problem."));
    EXPECT_FALSE(Shows("problemList"));
    EXPECT_TRUE(Shows("openResultFolderButton"));
    // A clean run wrote no log to open.
    EXPECT_FALSE(Shows("openResultLogButton"));
    EXPECT_FALSE(Shows("unopenedRow"));
    // The whole result fits the window.
    const QWidget* panel = Find<QWidget>("resultPanel");
    EXPECT_LE(panel->geometry().bottom(), window->height());
    EXPECT_GE(Find<QLabel>("resultText")->height(),
              4 * Find<QLabel>("resultText")->fontMetrics().lineSpacing());

    for (int click = 0; click < 2; ++click)
        Find<QPushButton>("openResultFolderButton")->click();
    EXPECT_EQ(opened, (QList<QUrl>{QUrl::fromLocalFile(package), QUrl::fromLocalFile(package)}));
    EXPECT_TRUE(Shows("resultPanel"));
}

TEST_F(WindowResult, OffersThePathToCopyWhenNothingOpensIt)
{
    openerWorks = false;
    PressAndWait(*window, "prepareButton");
    Find<QPushButton>("openResultFolderButton")->click();

    ASSERT_TRUE(Shows("unopenedRow"));
    auto* path = Find<QLineEdit>("unopenedPath");
    EXPECT_EQ(path->text(), QDir::toNativeSeparators(package));
    EXPECT_TRUE(path->isReadOnly());
    EXPECT_EQ(window->focusWidget(), path);
    QGuiApplication::clipboard()->clear();
    Find<QPushButton>("copyPathButton")->click();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QDir::toNativeSeparators(package));
    EXPECT_LE(Find<QWidget>("unopenedRow")->mapTo(window.get(), QPoint(0, 0)).y()
                  + Find<QWidget>("unopenedRow")->height(),
              window->height());

    // Once the opener works again the row goes.
    openerWorks = true;
    Find<QPushButton>("openResultFolderButton")->click();
    EXPECT_FALSE(Shows("unopenedRow"));
}

// After a run the focus is never on a run button, so a stray Enter starts nothing again.
TEST_F(WindowResult, LeavesTheFocusOffTheRunButtons)
{
    auto* prepare = Find<QPushButton>("prepareButton");
    prepare->setFocus();
    PressAndWait(*window, "prepareButton");
    EXPECT_EQ(window->focusWidget(), Find<QWidget>("openResultFolderButton"));

    // A run that made nothing: the focus goes to the source field.
    window->SetFieldTexts(QString(), package);
    prepare->setFocus();
    PressAndWait(*window, "prepareButton");
    EXPECT_FALSE(Shows("resultPanel"));
    EXPECT_EQ(window->focusWidget(), Find<QWidget>("sourceEdit"));

    messages.clear();
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QCoreApplication::sendEvent(window->focusWidget(), &enter);
    QCoreApplication::processEvents();
    EXPECT_FALSE(window->IsRunning());
    EXPECT_TRUE(messages.isEmpty());
    EXPECT_TRUE(window->isVisible());
}
