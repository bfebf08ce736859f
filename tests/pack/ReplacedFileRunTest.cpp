// A source file that another program replaces after the walk looked at it and before the run
// reads it (here: while the run reads the file before it, whose batch or list place comes after
// both were walked). By a link to a file outside the source: the run takes nothing from outside
// and says the file changed while it was read. By another file (an editor saving it anew): the
// run takes that file as it is and says it changed while it was copied. Both modes complete.
#include "PackFixture.h"

#include "support/ChangingFiles.h"

#include "common/FileLinks.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <quazip/quazip.h>
#include <quazip/quazipfile.h>

#include <tuple>

namespace {

class ReplacedFileRunTest : public PackTest,
                            public ::testing::WithParamInterface<std::tuple<bool, bool>> {
protected:
    void TearDown() override { SetContentReadHook({}); }
};

TEST_P(ReplacedFileRunTest, OnlyAFileOfTheSourceIsTakenInItsPlace)
{
#ifdef Q_OS_WIN
    GTEST_SKIP() << "the walk tells no file identity on Windows";
#endif
    const bool global = std::get<0>(GetParam());
    const bool byLink = std::get<1>(GetParam());
    WriteSource(QStringLiteral("src"), {QStringLiteral("Unit1")});
    tree.WriteFile(QStringLiteral("src/SiteMap.htm"), "<html/>");
    tree.WriteFile(QStringLiteral("src/SiteMap.png"), "png");
    tree.WriteFile(QStringLiteral("src/Unit1/a.bin"), "first");
    tree.WriteFile(QStringLiteral("src/Unit1/b.bin"), "second");
    const QString outside = tree.WriteFile(QStringLiteral("private/secret.bin"), "outside content");
    const QString replaced = tree.Path(QStringLiteral("src/Unit1/b.bin"));
    SetFields(tree.Path(QStringLiteral("src")), tree.Path(QStringLiteral("out")));

    bool swapped = false;
    SetContentReadHook([&](const QByteArray& name) {
        if (name != "a.bin" || swapped)
            return;
        // The file the walk saw is set aside, so that no new file can take its number.
        const QString aside = tree.Path(QStringLiteral("aside.bin"));
        swapped = QFile::rename(replaced, aside)
                  && (byLink ? MakeLink(outside, replaced) : QFile::copy(outside, replaced));
    });
    if (global)
        dlg.OnPrepareGlobal();
    else
        dlg.OnPrepare();
    SetContentReadHook({});

    ASSERT_EQ(dlg.m_runOutcome, RunOutcome::Completed) << Texts().join(QLatin1Char('|')).toStdString();
    ASSERT_TRUE(swapped);
    const QString log = QString::fromUtf8(tree.ReadFile(QStringLiteral("out/PackLog.txt")));
    const QString said = byLink ? QStringLiteral("Warning: left out ") + QDir::toNativeSeparators(replaced)
                                      + QStringLiteral(": changed while it was read")
                                : ChangedWhileCopiedWarning(QDir::toNativeSeparators(replaced));
    EXPECT_TRUE(log.contains(said)) << log.toStdString();
    QByteArray packed;
    bool inPackage = false;
    if (global) {
        QuaZip zip(tree.Path(QStringLiteral("out/Archive/src.zpk")));
        ASSERT_TRUE(zip.open(QuaZip::mdUnzip));
        EXPECT_TRUE(zip.setCurrentFile(QStringLiteral("src/Unit1/a.bin")));
        inPackage = zip.setCurrentFile(QStringLiteral("src/Unit1/b.bin"));
        QuaZipFile file(&zip);
        if (inPackage && file.open(QIODevice::ReadOnly))
            packed = file.readAll();
    } else {
        EXPECT_EQ(tree.ReadFile(QStringLiteral("out/Unit1/a.bin")), QByteArray("first"));
        inPackage = QFileInfo::exists(tree.Path(QStringLiteral("out/Unit1/b.bin")));
        packed = tree.ReadFile(QStringLiteral("out/Unit1/b.bin"));
    }
    // Through the link: nothing. The other file, a file of the source now: as it is.
    EXPECT_EQ(inPackage, !byLink);
    EXPECT_EQ(packed, byLink ? QByteArray() : QByteArray("outside content"));
}

INSTANTIATE_TEST_SUITE_P(Modes, ReplacedFileRunTest,
                         ::testing::Combine(::testing::Bool(), ::testing::Bool()),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param) ? "Global" : "Ordinary")
                                    + (std::get<1>(info.param) ? "_LinkToOutside" : "_OtherFile");
                         });

} // namespace
