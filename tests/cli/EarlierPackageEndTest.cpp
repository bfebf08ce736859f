// What the command line says when a run into an earlier package ends: a new package that the
// disk could not take whole is a failure and the earlier package is back; Ctrl-C while the
// earlier package is deleted leaves a complete new package, says so, and the next run
// finishes the delete.
#include "CliFixture.h"
#include "TerminalProgram.h"

#include "cli/Reports.h"
#include "common/FileSizeLimit.h"
#include "common/TreeSnapshot.h"

#include <QFile>

namespace {

class EarlierPackageEndTest : public CliFixture {
protected:
    QString Discarded() const { return m_tree.Path(QStringLiteral(".out.ferrolo-discard")); }
};

TEST_F(EarlierPackageEndTest, DiskFullDuringTheMarkupFailsTheRunAndPutsTheEarlierPackageBack)
{
    const int first = Run({QStringLiteral("--yes"), QStringLiteral("--checksums"), Sample(), Out()});
    ASSERT_LE(first, kExitPackedWithErrors) << m_errors.toStdString();
    const TreeSnapshot earlier = SnapshotOf(Out());
    // The manual the markup links from outside the source grows past what the disk takes.
    m_tree.WriteFile(QStringLiteral("Library/Pump manual.txt"), QByteArray(512 * 1024, 'm'));
    const QString report = m_tree.Path(QStringLiteral("report.json"));

    const int status = RunWithFileSizeLimit(256 * 1024, [&] {
        const int run = Run({QStringLiteral("--yes"), QStringLiteral("--checksums"),
                             QStringLiteral("--json"), Sample(), Out()});
        QFile file(report);
        if (!file.open(QIODevice::WriteOnly))
            return 99;
        file.write(m_output.toUtf8());
        return run;
    });
    if (status == -1)
        GTEST_SKIP() << "no file-size limit here";

    EXPECT_EQ(status, kExitRefused);
    QFile file(report);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QJsonObject result = QJsonDocument::fromJson(file.readAll()).object();
    EXPECT_EQ(result.value(QStringLiteral("outcome")).toString(), QStringLiteral("stopped"));
    EXPECT_TRUE(result.value(QStringLiteral("path")).isNull());
    EXPECT_TRUE(result.value(QStringLiteral("reason")).toString().endsWith(
        QStringLiteral("The earlier package is back in ") + Out() + QStringLiteral(" as it was.")))
        << result.value(QStringLiteral("reason")).toString().toStdString();
    file.close();
    QFile::remove(report);
    EXPECT_EQ(SnapshotOf(Out()), earlier);
    EXPECT_FALSE(m_tree.Exists(QStringLiteral(".out.ferrolo-earlier")));
}

#ifndef _WIN32

TEST_F(EarlierPackageEndTest, CtrlCWhileTheEarlierPackageIsDeletedKeepsTheNewOneAndTheNextRunEndsTheDelete)
{
    ASSERT_EQ(Run({QStringLiteral("--yes"), Sample(), Out()}), kExitPacked) << m_errors.toStdString();
    // An earlier package large enough that its delete is still going when Ctrl-C comes.
    for (int i = 0; i < 30000; ++i)
        m_tree.WriteFile(QStringLiteral("out/Unit1/Old/%1/t%2.jpg").arg(i / 1000).arg(i), "o");

    TerminalProgram program;
    ASSERT_TRUE(program.Start({QStringLiteral("--yes"), Sample(), Out()}));
    ASSERT_TRUE(program.AwaitText("Deleting the previous package", 60000)) << program.Written().toStdString();
    ASSERT_TRUE(program.Type("\x03"));
    const int status = program.AwaitExit(60000);

    const QStringList lines = VisibleLines(program.Written());
    // The new package is complete: the run is done, and says what the stop left.
    EXPECT_EQ(status, kExitPacked) << program.Written().toStdString();
    EXPECT_TRUE(lines.contains(QStringLiteral("Warning: Stopped while the earlier package was deleted. "
                                              "The new package in %1 is complete; the next run into "
                                              "that folder deletes what is left of the earlier one.")
                                   .arg(Out())))
        << lines.join(QLatin1Char('\n')).toStdString();
    EXPECT_FALSE(lines.filter(QStringLiteral("Stopped: the unfinished package was removed.")).size() > 0);
    EXPECT_TRUE(m_tree.Exists(QStringLiteral("out/Unit1/Vantora.xml")));
    EXPECT_FALSE(m_tree.Exists(QStringLiteral("out/Unit1/Old")));
    EXPECT_TRUE(m_tree.Exists(QStringLiteral(".out.ferrolo-discard/Unit1/Old")));

    EXPECT_EQ(Run({QStringLiteral("--yes"), Sample(), Out()}), kExitPacked) << m_errors.toStdString();
    EXPECT_FALSE(m_tree.Exists(QStringLiteral(".out.ferrolo-discard")));
    EXPECT_TRUE(m_tree.Exists(QStringLiteral("out/Unit1/Vantora.xml")));
}

#endif

} // namespace
