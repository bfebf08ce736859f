// What a run tells scripts: the line or JSON document on standard output, the exit status, and
// that the window's remembered folders stay untouched unless asked for.
#include "CliFixture.h"

#include "cli/Reports.h"
#include "common/ScriptedHost.h"
#include "pack/FerroloDlg.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QRegularExpression>

namespace {

// Most tests call Run, which leaves what the command wrote to standard output in m_output and to
// standard error in m_errors, and then compare both with the returned exit status. RunBinary fills
// the same two members. Out() does not exist when a test starts, so a first run there asks
// nothing. A later run in the same test finds a package or other files there and needs --yes to
// get past the question. Tests that need a faulty source or a blocked location prepare it in the
// temporary tree before they call Run.
class RunResultTest : public CliFixture {
protected:
    // A link in Unit2's markup that names no file: the run logs one error.
    void BreakOneLink()
    {
        // This edits the source tree itself, so it has to come before the run that should log the
        // error. QByteArray::replace changes nothing when the text is not found, so the sample
        // markup must keep this exact link, backslashes included.
        QByteArray markup = m_tree.ReadFile(QStringLiteral("Plant/Unit2/markup.xml"));
        markup.replace("..\\Docs\\photo.jpg", "..\\Docs\\gone.jpg");
        m_tree.WriteFile(QStringLiteral("Plant/Unit2/markup.xml"), markup);
    }
    QString SettingsFile() const
    {
        return m_tree.Path(QStringLiteral("config/Brenlow/Vantora.ini"));
    }
};

TEST_F(RunResultTest, CleanRunPrintsThePackageFolderAndExitsZero)
{
    EXPECT_EQ(Run({Sample(), Out()}), kExitPacked) << m_errors.toStdString();
    EXPECT_EQ(m_output, Out() + QLatin1Char('\n'));
}

TEST_F(RunResultTest, GlobalRunPrintsTheArchiveFile)
{
    EXPECT_EQ(Run({QStringLiteral("--global"), Sample(), Out()}), kExitPacked) << m_errors.toStdString();
    // The archive takes its name from the source folder, Plant, and the result names the file
    // itself, not the package folder as in an ordinary run.
    EXPECT_EQ(m_output, QDir::toNativeSeparators(Out() + QStringLiteral("/Archive/Plant.zpk")) + QLatin1Char('\n'));
}

TEST_F(RunResultTest, JsonResultOfARunWithErrorsHasTheCountsAndTheLog)
{
    BreakOneLink();
    // An ASSERT, because the values below mean nothing if the run ended in another way.
    ASSERT_EQ(Run({QStringLiteral("--json"), Sample(), Out()}), kExitPackedWithErrors);

    const QJsonObject result = OutputJson();
    EXPECT_EQ(result.value(QStringLiteral("outcome")).toString(), QStringLiteral("done_with_errors"));
    EXPECT_EQ(result.value(QStringLiteral("exitStatus")).toInt(), kExitPackedWithErrors);
    EXPECT_EQ(result.value(QStringLiteral("mode")).toString(), QStringLiteral("ordinary"));
    EXPECT_EQ(result.value(QStringLiteral("path")).toString(), Out());
    EXPECT_EQ(result.value(QStringLiteral("log")).toString(), Out() + QStringLiteral("/PackLog.txt"));
    // The duration differs from run to run, so only its lower bound can be checked.
    EXPECT_GE(result.value(QStringLiteral("seconds")).toDouble(), 0.0);
    // QJsonObject::value gives Undefined for a missing key, and isNull() is false for that. The
    // key must therefore be present and hold a JSON null.
    EXPECT_TRUE(result.value(QStringLiteral("leftBehind")).isNull());
    const QJsonObject counts = result.value(QStringLiteral("counts")).toObject();
    // Exact numbers for the sample tree: adding a site or a file to it changes them. The single
    // error is the link broken above.
    EXPECT_EQ(counts.value(QStringLiteral("sites")).toInt(), 2);
    EXPECT_EQ(counts.value(QStringLiteral("files")).toInt(), 32);
    // Read as a double because toInt() falls back to 0 for a number beyond the range of int.
    EXPECT_GT(counts.value(QStringLiteral("bytes")).toDouble(), 0.0);
    EXPECT_EQ(counts.value(QStringLiteral("linkedFiles")).toInt(), 3);
    EXPECT_EQ(counts.value(QStringLiteral("errors")).toInt(), 1);
    EXPECT_EQ(counts.value(QStringLiteral("warnings")).toInt(), 0);
    // The messages stay on standard error.
    EXPECT_TRUE(m_errors.contains(QStringLiteral("Error: There are some errors during packing!")));
}

TEST_F(RunResultTest, ArchiveThatCannotBeWrittenGivesStatus3AndNoPath)
{
    // A file where the archive folder would go; being empty, it leaves the package location
    // in use as it is.
    m_tree.WriteFile(QStringLiteral("out/Archive"), "");
    ASSERT_EQ(Run({QStringLiteral("--global"), QStringLiteral("--json"), Sample(), Out()}),
              kExitNothingMade)
        << m_errors.toStdString();
    const QJsonObject result = OutputJson();
    EXPECT_EQ(result.value(QStringLiteral("outcome")).toString(), QStringLiteral("nothing_made"));
    EXPECT_TRUE(result.value(QStringLiteral("path")).isNull());
    // The pack log says why: the archive folder could not be made.
    const QString log = QString::fromLatin1(m_tree.ReadFile(QStringLiteral("out/PackLog.txt")));
    // Built with native separators, since the log line is compared as text. The check below stops
    // after "Archive: ", so the reason that follows is left open.
    const QString archive = QDir::toNativeSeparators(Out() + QStringLiteral("/Archive/Plant.zpk"));
    EXPECT_TRUE(log.contains(QStringLiteral("Error: failed to save ") + archive + QStringLiteral(": cannot create ")
                             + QDir::toNativeSeparators(Out() + QStringLiteral("/Archive: "))))
        << log.toStdString();
}

TEST(RunResultJson, NamesThePackageFolderTheCleanUpLeftBehind)
{
    // No run takes place here: the outcome and the record are set by hand, and only their
    // conversion to JSON is tested. The record's three texts are joined as "first second: third".
    ScriptedHost host;
    CFerroloDlg run(host);
    run.m_runOutcome = RunOutcome::Cancelled;
    run.m_leftBehind = ErrorRecord{QStringLiteral("cannot delete"), QStringLiteral("/data/out"),
                                   QStringLiteral("3 entries in it could not be deleted")};
    EXPECT_EQ(RunResultJson(run, false, 0).value(QStringLiteral("leftBehind")).toString(),
              QStringLiteral("cannot delete /data/out: 3 entries in it could not be deleted"));
}

TEST_F(RunResultTest, RefusedRunPrintsNothingOnStandardOutput)
{
    // Without --yes and without a terminal the question about this folder is answered No, which
    // gives the refusal.
    m_tree.WriteFile(QStringLiteral("out/old.txt"), "earlier work");
    EXPECT_EQ(Run({Sample(), Out()}), kExitRefused);
    EXPECT_TRUE(m_output.isEmpty()) << m_output.toStdString();

    // The refused run left old.txt in place, so the same refusal comes again. With --json a
    // document is printed even then.
    EXPECT_EQ(Run({QStringLiteral("--json"), Sample(), Out()}), kExitRefused);
    EXPECT_EQ(OutputJson().value(QStringLiteral("outcome")).toString(), QStringLiteral("refused"));
}

TEST_F(RunResultTest, RemembersTheFoldersOnlyWhenAsked)
{
    ASSERT_EQ(Run({Sample(), Out()}), kExitPacked);
    // Checks the whole folder, not just the settings file, so a run without --remember may not
    // write anything there.
    EXPECT_FALSE(QDir(m_tree.Path(QStringLiteral("config"))).exists());

    // The first run left a package in Out(), so this one needs --yes.
    ASSERT_EQ(Run({QStringLiteral("--yes"), QStringLiteral("--remember"), Sample(), Out()}), kExitPacked);
    QFile settings(SettingsFile());
    ASSERT_TRUE(settings.open(QIODevice::ReadOnly));
    const QByteArray stored = settings.readAll();
    EXPECT_TRUE(stored.contains(Sample().toUtf8())) << stored.constData();
    EXPECT_TRUE(stored.contains(Out().toUtf8())) << stored.constData();
}

TEST_F(RunResultTest, QuietPrintsOnlyErrors)
{
    ASSERT_EQ(Run({QStringLiteral("--quiet"), Sample(), Out()}), kExitPacked);
    EXPECT_TRUE(m_errors.isEmpty()) << m_errors.toStdString();
    // --quiet silences standard error only; scripts still get the path.
    EXPECT_EQ(m_output, Out() + QLatin1Char('\n'));

    BreakOneLink();
    ASSERT_EQ(Run({QStringLiteral("--quiet"), QStringLiteral("--yes"), Sample(), Out()}), kExitPackedWithErrors);
    // The question answered by --yes is still shown; the closing message of errors is one.
    EXPECT_TRUE(m_errors.endsWith(QStringLiteral("Error: There are some errors during packing!\n1 error\nPack log was saved at: ")
                                  + Out() + QStringLiteral("/PackLog.txt\n")))
        << m_errors.toStdString();
}

TEST_F(RunResultTest, BinaryWithoutTerminalShowsNoProgressText)
{
    ASSERT_EQ(RunBinary({Sample(), Out()}), kExitPacked) << m_errors.toStdString();
    // Each drawing of the progress line begins with a carriage return and holds a percent sign.
    // The exact comparison below would fail on either too, but these two checks name the cause.
    EXPECT_FALSE(m_errors.contains(QLatin1Char('\r'))) << m_errors.toStdString();
    EXPECT_FALSE(m_errors.contains(QLatin1Char('%'))) << m_errors.toStdString();
    EXPECT_EQ(m_errors, QStringLiteral("Vantora Ferrolo: The package is generated successfully at \"") + Out()
                            + QStringLiteral("\"\n"));
    EXPECT_EQ(m_output, Out() + QLatin1Char('\n'));
}

TEST_F(RunResultTest, ProgressLineOnATerminalRewritesItselfAndLeavesMessagesWhole)
{
    TerminalState terminal;
    // Makes Run treat standard error as a terminal while the text is still collected in m_errors,
    // so each carriage return can be checked.
    terminal.errorsAreTerminal = true;
    ASSERT_EQ(Run({Sample(), Out()}, terminal), kExitPacked);
    // The bar's stops are drawn over one another on one line...
    // (named as the window names the steps)...
    EXPECT_TRUE(m_errors.startsWith(QStringLiteral("\r[  0%] Looking at the folders"))) << m_errors.toStdString();
    EXPECT_TRUE(m_errors.contains(QStringLiteral("\r[  2%] Checking the free space"))) << m_errors.toStdString();
    // A shorter text is padded with blanks to cover the one before it: "Writing the archive" (19
    // characters) after "Checking the free space" (23) gets 4. The pattern below therefore allows
    // blanks after this text, before the wipe of carriage return, blanks and carriage return.
    EXPECT_TRUE(m_errors.contains(QStringLiteral("\r[100%] Writing the pack log"))) << m_errors.toStdString();
    // ...which is wiped before a message, so the message starts at the margin.
    EXPECT_TRUE(m_errors.contains(QRegularExpression(
        QStringLiteral("\r\\[100%\\] Writing the pack log *\r +\rVantora Ferrolo: The package is generated"))))
        << m_errors.toStdString();
    // A bar straight after a line feed would have been printed as a new line instead of over the
    // old one.
    EXPECT_FALSE(m_errors.contains(QLatin1Char('\n') + QStringLiteral("[")));
}

TEST_F(RunResultTest, QuietDrawsNoProgressLineOnATerminal)
{
    TerminalState terminal;
    // The same terminal state as in the test above, so --quiet alone accounts for the difference.
    // Empty means that not even a carriage return or the blanks of a wipe are written.
    terminal.errorsAreTerminal = true;
    ASSERT_EQ(Run({QStringLiteral("--quiet"), Sample(), Out()}, terminal), kExitPacked);
    EXPECT_TRUE(m_errors.isEmpty()) << m_errors.toStdString();
}

} // namespace
