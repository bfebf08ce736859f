// A file that another program changes while a run reads it: read once more, taken whole when
// that read is clean, and taken as that read found it, with a warning, when it changes again;
// in both modes, and never a failed run or an archive entry whose headers disagree.
#include "PackFixture.h"

#include "support/ChangingFiles.h"

#include <QDateTime>
#include <QDir>
#include <QFile>

#include <quazip/quazip.h>
#include <quazip/quazipfile.h>

#include <ostream>
#include <tuple>

namespace {

enum class Change { Grow, Truncate, Rewrite };

struct ChangeRow {
    const char* name;
    Change change;
    int size;
    bool everyRead;  // false: only while it is read the first time
};

const ChangeRow kChangeRows[] = {
    {"GrowsOnce", Change::Grow, 4096, false},
    {"GrowsOnEveryRead", Change::Grow, 4096, true},
    {"TruncatedOnce", Change::Truncate, 4096, false},
    {"TruncatedOnEveryRead", Change::Truncate, 4096, true},
    {"RewrittenOnce", Change::Rewrite, 4096, false},
    {"RewrittenOnEveryRead", Change::Rewrite, 4096, true},
    {"LargeGrowsOnEveryRead", Change::Grow, 3 << 20, true},
    {"LargeTruncatedOnce", Change::Truncate, 3 << 20, false},
    {"LargeRewrittenOnEveryRead", Change::Rewrite, 3 << 20, true},
};

void PrintTo(const ChangeRow& row, std::ostream* out)
{
    *out << row.name;
}

// Changes the file as another program would: appends, cuts it in half, or writes other bytes
// of the same length with a later modification time.
void ChangeFile(const QString& path, Change change, int round)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    const QByteArray content = file.readAll();
    switch (change) {
    case Change::Grow:
        file.write(QByteArray(1000, char('a' + round)));
        break;
    case Change::Truncate:
        file.resize(content.size() / 2);
        break;
    case Change::Rewrite: {
        QByteArray other = content;
        for (char& byte : other)
            byte = char(byte ^ (0x11 * (round + 1)));
        file.seek(0);
        file.write(other);
        file.setFileTime(QDateTime::currentDateTime().addSecs(60 * (round + 1)),
                         QFileDevice::FileModificationTime);
        break;
    }
    }
}

// The content of one archive entry, read as a checking unzip reads it: the local header must
// agree with the central directory, and the CRC with the bytes. Empty `error` when it did.
QByteArray ReadCheckedEntry(const QString& archive, const QString& name, QString& error)
{
    QuaZip zip(archive);
    if (!zip.open(QuaZip::mdUnzip) || !zip.setCurrentFile(name)) {
        error = QStringLiteral("no entry ") + name;
        return QByteArray();
    }
    QuaZipFileInfo64 info;
    zip.getCurrentFileInfo(&info);
    QuaZipFile file(&zip);
    if (!file.open(QIODevice::ReadOnly)) {
        error = QStringLiteral("local header refused");
        return QByteArray();
    }
    const QByteArray content = file.readAll();
    file.close();
    if (file.getZipError() != UNZ_OK)
        error = QStringLiteral("CRC mismatch");
    else if (quint64(content.size()) != info.uncompressedSize)
        error = QStringLiteral("size mismatch");
    return content;
}

class ChangingFileRunTest : public PackTest,
                            public ::testing::WithParamInterface<std::tuple<ChangeRow, bool>> {
protected:
    void TearDown() override { SetContentReadHook({}); }
};

TEST_P(ChangingFileRunTest, IsReadAgainAndWarnedWhenItKeepsChanging)
{
    const ChangeRow& row = std::get<0>(GetParam());
    const bool global = std::get<1>(GetParam());
    WriteSource(QStringLiteral("src"), {QStringLiteral("Unit1")});
    // What a Global run asks of its source.
    tree.WriteFile(QStringLiteral("src/SiteMap.htm"), "<html/>");
    tree.WriteFile(QStringLiteral("src/SiteMap.png"), "png");
    QByteArray original(row.size, '\0');
    for (int i = 0; i < original.size(); ++i)
        original[i] = char('0' + i % 61);
    tree.WriteFile(QStringLiteral("src/Unit1/log.bin"), original);
    const QString path = tree.Path(QStringLiteral("src/Unit1/log.bin"));
    SetFields(tree.Path(QStringLiteral("src")), tree.Path(QStringLiteral("out")));

    // What each read of the file found, as the file stood when the read was done.
    QList<QByteArray> reads;
    SetContentReadHook([&](const QByteArray& name) {
        if (name != "log.bin")
            return;
        QFile file(path);
        file.open(QIODevice::ReadOnly);
        reads.append(file.readAll());
        if (row.everyRead || reads.size() == 1)
            ChangeFile(path, row.change, reads.size());
    });

    if (global)
        dlg.OnPrepareGlobal();
    else
        dlg.OnPrepare();
    SetContentReadHook({});

    ASSERT_EQ(dlg.m_runOutcome, RunOutcome::Completed) << Texts().join(QLatin1Char('|')).toStdString();
    ASSERT_EQ(reads.size(), 2);
    ASSERT_NE(reads[1], original);
    // The second read is what the package holds, cut off or not: a clean one is the file now.
    if (!row.everyRead) {
        QFile now(path);
        ASSERT_TRUE(now.open(QIODevice::ReadOnly));
        EXPECT_EQ(reads[1], now.readAll());
    }
    const QString log = QString::fromUtf8(tree.ReadFile(QStringLiteral("out/PackLog.txt")));
    const QString warning = ChangedWhileCopiedWarning(QDir::toNativeSeparators(path));
    EXPECT_EQ(log.contains(warning), row.everyRead) << log.toStdString();

    QByteArray packed;
    if (global) {
        QString error;
        packed = ReadCheckedEntry(tree.Path(QStringLiteral("out/Archive/src.zpk")),
                                  QStringLiteral("src/Unit1/log.bin"), error);
        EXPECT_TRUE(error.isEmpty()) << error.toStdString();
    } else {
        packed = tree.ReadFile(QStringLiteral("out/Unit1/log.bin"));
    }
    EXPECT_EQ(packed.size(), reads[1].size());
    EXPECT_TRUE(packed == reads[1]);
}

INSTANTIATE_TEST_SUITE_P(
    Changes, ChangingFileRunTest,
    ::testing::Combine(::testing::ValuesIn(kChangeRows), ::testing::Values(false, true)),
    [](const ::testing::TestParamInfo<std::tuple<ChangeRow, bool>>& info) {
        return std::string(std::get<0>(info.param).name)
               + (std::get<1>(info.param) ? "_global" : "_ordinary");
    });

} // namespace
