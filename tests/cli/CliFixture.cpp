/*
 * Gives each test its own copy of the sample and runs ferrolo on it, in-process over string-backed
 * streams or as a child process that inherits the XDG folders set here. A finished run of either
 * kind replaces m_output and m_errors, so a test reads them before its next run. The JSON readers
 * parse whatever m_output then holds, and the problem lines are taken from the parsed object.
 */
#include "CliFixture.h"

#include <QDir>
#include <QProcess>
#include <QTextStream>

#include <filesystem>

void CliFixture::SetUp()
{
    // The markup store, the remembered folders and the package records live inside the tree, so that a picture of
    // the tree covers them too.
    qputenv("XDG_DATA_HOME", m_tree.Path(QStringLiteral("data")).toUtf8());
    qputenv("XDG_CONFIG_HOME", m_tree.Path(QStringLiteral("config")).toUtf8());
    qputenv("XDG_STATE_HOME", m_tree.Path(QStringLiteral("state")).toUtf8());
    namespace fs = std::filesystem;
    for (const char* folder : {"Plant", "Library"}) {
        std::error_code error;
        // With an error_code a failed copy does not throw, so the assertion can report the
        // system's message.
        fs::copy(fs::path(FERROLO_EXAMPLES_DIR) / folder,
                 fs::path(m_tree.Path().toStdString()) / folder, fs::copy_options::recursive,
                 error);
        ASSERT_FALSE(error) << error.message();
    }
}

int CliFixture::Run(const QStringList& arguments, TerminalState terminal, const QString& typed)
{
    m_output.clear();
    m_errors.clear();
    // QTextStream wants a pointer to a modifiable string, so the constant argument is copied.
    QString typedText = typed;
    QTextStream input(&typedText);
    QTextStream output(&m_output);
    QTextStream errors(&m_errors);
    return RunFerrolo(arguments, terminal, input, output, errors);
}

int CliFixture::RunBinary(const QStringList& arguments)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::SeparateChannels);
    process.start(QStringLiteral(FERROLO_CLI_PATH), arguments);
    // The program meets end of input at once instead of waiting for an answer until the timeout.
    process.closeWriteChannel();
    // On a timeout or a failed start, m_output and m_errors keep their earlier text.
    if (!process.waitForFinished(60000))
        return -1;
    m_output = QString::fromUtf8(process.readAllStandardOutput());
    m_errors = QString::fromUtf8(process.readAllStandardError());
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

QJsonObject CliFixture::OutputJson() const
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(m_output.toUtf8(), &error);
    // A parse error is recorded but does not stop the test: the caller goes on with an empty
    // object.
    EXPECT_EQ(error.error, QJsonParseError::NoError)
        << error.errorString().toStdString() << "\n" << m_output.toStdString();
    EXPECT_TRUE(document.isObject());
    return document.object();
}

QStringList CliFixture::OutputProblemLines() const
{
    QStringList lines;
    for (const QJsonValue& problem : OutputJson().value(QStringLiteral("problems")).toArray()) {
        const QJsonObject object = problem.toObject();
        lines.append(object.value(QStringLiteral("path")).toString() + QLatin1Char('|')
                     + object.value(QStringLiteral("text")).toString());
    }
    return lines;
}

QJsonArray CliFixture::OutputJsonList() const
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(m_output.toUtf8(), &error);
    EXPECT_EQ(error.error, QJsonParseError::NoError)
        << error.errorString().toStdString() << "\n" << m_output.toStdString();
    EXPECT_TRUE(document.isArray()) << m_output.toStdString();
    return document.array();
}
