// Shared setup of the window tests: one QApplication on the offscreen platform, the
// configuration and data folders in fresh temporary folders, and helpers that answer the
// window's message boxes and modal dialogs.
#pragma once

#include "app/EventLoopWait.h"
#include "app/FerroloWindow.h"
#include "common/ScriptedHost.h"
#include "common/TempTree.h"
#include "platform/SettingsStore.h"

#include <QApplication>
#include <QByteArray>
#include <QFile>
#include <QList>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <ostream>

// Every value that the settings store holds for `key`.
inline QStringList Stored(const QString& key)
{
    QStringList values;
    ReadRegistryValues(key, values);
    return values;
}

// The text a control shows: its mnemonic marks taken out ("&Close" shows "Close").
inline QString ShownText(QString text)
{
    static const QRegularExpression mark(QStringLiteral("&(.)"));
    return text.replace(mark, QStringLiteral("\\1"));
}

// A message as shown, with the marks that wrap its paths at separators taken out again (the
// test paths hold no no-break space of their own).
inline QString WithoutWrapMarks(QString text)
{
    text.remove(QChar(0x200B));
    text.remove(QChar(0x2060));
    return text.replace(QChar(0x00A0), QLatin1Char(' '));
}

// The test program's one QApplication; the offscreen platform unless QT_QPA_PLATFORM says
// otherwise.
inline QApplication& TestApplication()
{
    if (auto* existing = qobject_cast<QApplication*>(QCoreApplication::instance()))
        return *existing;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "test_app";
    static char* argv[] = {name, nullptr};
    static QApplication* application = new QApplication(argc, argv);
    return *application;
}

// Presses a button of the window and waits until the command it started has ended.
inline void PressAndWait(CFerroloWindow& window, const char* button)
{
    window.findChild<QPushButton*>(QString::fromLatin1(button))->click();
    EXPECT_TRUE(WaitUntil([&] { return !window.IsRunning(); })) << "the run did not end";
}

// Runs `handle` on the next modal dialog that opens, from inside its event loop, then
// closes whatever modal dialog is still open. Stops looking when destroyed.
class ModalHandler {
public:
    explicit ModalHandler(std::function<void(QWidget*)> handle) : m_handle(std::move(handle))
    {
        m_timer.setInterval(5);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            QWidget* modal = QApplication::activeModalWidget();
            if (!modal)
                return;
            m_timer.stop();
            m_seen = true;
            QPointer<QWidget> guard(modal);
            m_handle(modal);
            if (guard && guard->isVisible())
                guard->close();
        });
        m_timer.start();
    }
    bool Seen() const { return m_seen; }

private:
    std::function<void(QWidget*)> m_handle;
    QTimer m_timer;
    bool m_seen = false;
};

class WindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        TestApplication();
        ASSERT_TRUE(m_config.isValid());
        ASSERT_TRUE(m_data.isValid());
        m_oldConfig = qgetenv("XDG_CONFIG_HOME");
        m_oldData = qgetenv("XDG_DATA_HOME");
        m_oldState = qgetenv("XDG_STATE_HOME");
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_config.path()));
        qputenv("XDG_DATA_HOME", QFile::encodeName(m_data.path()));
        qputenv("XDG_STATE_HOME", QFile::encodeName(m_state.path()));
    }

    void TearDown() override
    {
        qputenv("XDG_CONFIG_HOME", m_oldConfig);
        qputenv("XDG_DATA_HOME", m_oldData);
        qputenv("XDG_STATE_HOME", m_oldState);
    }

    // A window whose message boxes are recorded and answered from `answers` (Yes when the
    // list runs out); `duringMessage` runs inside every message box, if set.
    std::unique_ptr<CFerroloWindow> MakeWindow()
    {
        auto window = std::make_unique<CFerroloWindow>();
        window->SetMessageResponder([this](const QString& text, const QString& caption,
                                           MessageIcon icon, MessageButtons buttons) {
            messages.append({text, caption, icon, buttons, false, QString(), QString()});
            if (duringMessage)
                duringMessage();
            if (buttons == MessageButtons::Ok)
                return MessageAnswer::Ok;
            return answers.isEmpty() ? MessageAnswer::Yes : answers.takeFirst();
        });
        return window;
    }

    QStringList MessageTexts() const
    {
        QStringList texts;
        for (const RecordedMessage& message : messages)
            texts.append(message.text);
        return texts;
    }

    QString ConfigFolder() const { return m_config.path(); }

    QList<RecordedMessage> messages;
    QList<MessageAnswer> answers;
    std::function<void()> duringMessage;

private:
    QTemporaryDir m_config;
    QTemporaryDir m_data;
    QTemporaryDir m_state;
    QByteArray m_oldConfig;
    QByteArray m_oldData;
    QByteArray m_oldState;
};

// A window test with a small source of two sites in a temporary tree and a package folder
// beside it.
class WindowSampleTest : public WindowTest {
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        source = tree.Path("Plant");
        tree.WriteSite("Plant/Unit1", "11111111-2222-3333-4444-555555555555");
        tree.WriteSite("Plant/Unit2", "66666666-7777-8888-9999-000000000000");
        tree.WriteFile("Plant/Unit1/tiles/t0.jpg", "tile");
        package = tree.Path("Out");
    }

    TempTree tree;
    QString source;
    QString package;
};
