// A source file that another program replaces by a link to a file outside the source after the
// walk looked at it and before the run reads it (here: while the run reads the file before it,
// whose batch or list place comes after both were walked): the run takes nothing from outside,
// says the file changed while it was read, and completes; in both modes.
#include "PackFixture.h"

#include "support/ChangingFiles.h"

#include "common/FileLinks.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <quazip/quazip.h>

namespace {

class ReplacedFileRunTest : public PackTest, public ::testing::WithParamInterface<bool> {
protected:
    void TearDown() override { SetContentReadHook({}); }
};

TEST_P(ReplacedFileRunTest, LinkPutInPlaceOfAFileBringsNothingFromOutside)
{
#ifdef Q_OS_WIN
    GTEST_SKIP() << "the walk tells no file identity on Windows";
#endif
    const bool global = GetParam();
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
        if (name == "a.bin" && !swapped)
            swapped = QFile::remove(replaced) && MakeLink(outside, replaced);
    });
    if (global)
        dlg.OnPrepareGlobal();
    else
        dlg.OnPrepare();
    SetContentReadHook({});

    ASSERT_EQ(dlg.m_runOutcome, RunOutcome::Completed) << Texts().join(QLatin1Char('|')).toStdString();
    ASSERT_TRUE(swapped);
    const QString log = QString::fromUtf8(tree.ReadFile(QStringLiteral("out/PackLog.txt")));
    EXPECT_TRUE(log.contains(QStringLiteral("Warning: left out ") + QDir::toNativeSeparators(replaced)
                             + QStringLiteral(": changed while it was read")))
        << log.toStdString();
    if (global) {
        QuaZip zip(tree.Path(QStringLiteral("out/Archive/src.zpk")));
        ASSERT_TRUE(zip.open(QuaZip::mdUnzip));
        EXPECT_TRUE(zip.setCurrentFile(QStringLiteral("src/Unit1/a.bin")));
        EXPECT_FALSE(zip.setCurrentFile(QStringLiteral("src/Unit1/b.bin")));
    } else {
        EXPECT_EQ(tree.ReadFile(QStringLiteral("out/Unit1/a.bin")), QByteArray("first"));
        EXPECT_FALSE(QFileInfo::exists(tree.Path(QStringLiteral("out/Unit1/b.bin"))));
    }
}

INSTANTIATE_TEST_SUITE_P(Modes, ReplacedFileRunTest, ::testing::Values(false, true),
                         [](const auto& info) { return std::string(info.param ? "Global" : "Ordinary"); });

} // namespace
