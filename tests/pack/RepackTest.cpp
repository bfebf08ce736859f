// A re-pack into the folder of an earlier package keeps the files that changed on neither side
// and makes everything else anew: after any change to the source or to the package, it makes
// the very package a fresh run makes (new GUIDs aside), checksum list included.
#include "pack/PackFixture.h"

#include "common/CopyFileTo.h"
#include "common/TreeSnapshot.h"
#include "pack/PackageRecords.h"
#include "pack/Preflight.h"
#include "platform/FileIdentity.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include <functional>

// On Windows every file is copied: a re-pack keeps nothing.
#ifndef Q_OS_WIN
#include <fcntl.h>
#include <sys/stat.h>

namespace {

struct RunFigures {
    RunOutcome outcome = RunOutcome::NotRun;
    quint64 files = 0;
    quint64 keptFiles = 0;
};

// What a package holds, to be compared with another: each file's text with the GUIDs and the
// package's own path put aside, and its permission bits; the modification time of each file
// that is a copy of the source's.
TreeSnapshot Comparable(const QString& package, const QString& source)
{
    static const QRegularExpression guid(
        QStringLiteral("[0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12}"));
    TreeSnapshot snapshot = SnapshotOf(package);
    for (auto entry = snapshot.begin(); entry != snapshot.end(); ++entry) {
        const QFileInfo info(package + QLatin1Char('/') + entry.key());
        // Its digests of the files with GUIDs differ; ExpectChecksumsHold checks them all.
        if (entry.key() == QLatin1String("SHA256SUMS")) {
            QByteArray names;
            for (const QByteArray& line : entry.value().split('\n'))
                names += line.mid(66) + '\n';
            entry.value() = names;
        }
        QString text = QString::fromLatin1(entry.value());
        text.replace(guid, QStringLiteral("<guid>"));
        text.replace(package, QStringLiteral("<package>"));
        QByteArray form = text.toLatin1() + "\nmode " + QByteArray::number(int(info.permissions()));
        const QFileInfo original(source + QLatin1Char('/') + entry.key());
        if (info.isFile() && original.isFile()) {
            QFile file(original.filePath());
            if (file.open(QIODevice::ReadOnly) && file.readAll() == entry.value())
                form += "\ntime " + QByteArray::number(info.lastModified().toMSecsSinceEpoch());
        }
        entry.value() = form;
    }
    return snapshot;
}

// Every line of the package's SHA256SUMS names a file of the package with its digest.
void ExpectChecksumsHold(const QString& package)
{
    QFile list(package + QStringLiteral("/SHA256SUMS"));
    ASSERT_TRUE(list.open(QIODevice::ReadOnly));
    int lines = 0;
    for (const QByteArray& line : list.readAll().split('\n')) {
        if (line.isEmpty())
            continue;
        ++lines;
        const QByteArray digest = line.left(64);
        const QString path = package + QLatin1Char('/') + QString::fromUtf8(line.mid(66));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
        EXPECT_EQ(QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256).toHex(), digest)
            << path.toStdString();
    }
    EXPECT_GT(lines, 10);
}

// Sets a file's modification time back to what it was, as an editor that keeps times does.
void WriteKeepingTime(const QString& path, const QByteArray& content)
{
    struct stat before;
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &before), 0);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_EQ(file.write(content), content.size());
    file.close();
    const struct timespec times[2] = {before.st_atim, before.st_mtim};
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0);
}

struct RepackCase {
    const char* name;
    // Changes the source (`tree` path "Sample/Plant") or the earlier package ("Out/Plant").
    std::function<void(TempTree&)> change;
    // Whether the change leaves the re-pack something to keep.
    bool keeps = true;
};

void PrintTo(const RepackCase& row, std::ostream* out)
{
    *out << row.name;
}

class RepackTest : public ::testing::TestWithParam<RepackCase> {
protected:
    void SetUp() override
    {
        const QString examples = QDir::toNativeSeparators(QStringLiteral(FERROLO_EXAMPLES_DIR));
        tree.MakeFolder(QStringLiteral("Sample"));
        ASSERT_TRUE(CopyFileTo(examples + QStringLiteral("/Plant"), tree.Path(QStringLiteral("Sample/Plant"))));
        ASSERT_TRUE(CopyFileTo(examples + QStringLiteral("/Library"), tree.Path(QStringLiteral("Sample/Library"))));
        for (int i = 0; i < 20; ++i)
            tree.WriteFile(QStringLiteral("Sample/Plant/Unit1/Cubes/tile_%1.dat").arg(i),
                           QByteArray(1000 + i, char('a' + i)));
    }

    RunFigures Pack(const QString& package, bool full = false)
    {
        ScriptedHost host;
        CFerroloDlg run(host);
        host.sourceField = tree.Path(QStringLiteral("Sample/Plant"));
        host.packageField = tree.Path(package);
        run.m_bRememberFolders = false;
        run.m_bWriteChecksums = true;
        run.m_bFullCopy = full;
        run.OnPrepare();
        return {run.m_runOutcome, run.m_nCopiedFileCount, run.m_nKeptFileCount};
    }

    TempTree tree;
};

TEST_P(RepackTest, MakesThePackageAFreshRunMakes)
{
    ASSERT_EQ(Pack(QStringLiteral("Out")).outcome, RunOutcome::Completed);
    GetParam().change(tree);
    const RunFigures repack = Pack(QStringLiteral("Out"));
    ASSERT_EQ(repack.outcome, RunOutcome::Completed);
    ASSERT_EQ(Pack(QStringLiteral("Fresh")).outcome, RunOutcome::Completed);

    const QString source = tree.Path(QStringLiteral("Sample/Plant"));
    const TreeSnapshot repacked = Comparable(tree.Path(QStringLiteral("Out")), source);
    const TreeSnapshot fresh = Comparable(tree.Path(QStringLiteral("Fresh")), source);
    EXPECT_EQ(repacked.keys(), fresh.keys());
    for (auto entry = fresh.begin(); entry != fresh.end(); ++entry)
        EXPECT_EQ(Bytes(repacked.value(entry.key())), Bytes(entry.value())) << entry.key().toStdString();
    ExpectChecksumsHold(tree.Path(QStringLiteral("Out")));
    // Nothing of the earlier package is left beside, and the tiles that did not change were
    // kept, never copied.
    EXPECT_EQ(QDir(tree.Path()).entryList(QDir::Hidden | QDir::AllEntries | QDir::NoDotAndDotDot),
              (QStringList{QStringLiteral("Fresh"), QStringLiteral("Out"), QStringLiteral("Sample")}));
    EXPECT_EQ(repack.keptFiles > 10, GetParam().keeps) << repack.keptFiles;
    EXPECT_LT(repack.keptFiles, repack.files);
}

const QString kTile = QStringLiteral("Sample/Plant/Unit1/Cubes/tile_3.dat");

INSTANTIATE_TEST_SUITE_P(
    Changes, RepackTest,
    ::testing::Values(
        RepackCase{"nothing", [](TempTree&) {}},
        RepackCase{"tile_changed",
                   [](TempTree& t) { t.WriteFile(kTile, QByteArray(1003, 'Z')); }},
        RepackCase{"tile_removed", [](TempTree& t) { ASSERT_TRUE(QFile::remove(t.Path(kTile))); }},
        RepackCase{"tile_added",
                   [](TempTree& t) {
                       t.WriteFile(QStringLiteral("Sample/Plant/Unit1/Cubes/tile_new.dat"), "new");
                   }},
        RepackCase{"package_file_edited_with_its_time_put_back",
                   [](TempTree& t) {
                       WriteKeepingTime(t.Path(QStringLiteral("Out/Unit1/Cubes/tile_3.dat")),
                                        QByteArray(1003, 'E'));
                       WriteKeepingTime(t.Path(QStringLiteral("Out/SiteMap.png")), "edited");
                   }},
        RepackCase{"source_file_mode_changed",
                   [](TempTree& t) {
                       ASSERT_TRUE(QFile::setPermissions(t.Path(kTile), QFile::ReadOwner | QFile::WriteOwner));
                   }},
        RepackCase{"site_added",
                   [](TempTree& t) {
                       t.WriteSite(QStringLiteral("Sample/Plant/Unit3"), QStringLiteral("guid-unit3"));
                   }},
        RepackCase{"site_removed",
                   [](TempTree& t) {
                       ASSERT_TRUE(QDir(t.Path(QStringLiteral("Sample/Plant/Unit2"))).removeRecursively());
                   }},
        RepackCase{"record_lost",
                   [](TempTree& t) {
                       ASSERT_TRUE(QFile::remove(CopyRecordPath(t.Path(QStringLiteral("Out")))));
                   },
                   false}),
    [](const ::testing::TestParamInfo<RepackCase>& info) { return std::string(info.param.name); });

// A file the earlier run kept and that nobody changed is the earlier file itself, linked.
TEST_F(RepackTest, KeptFilesAreTheEarlierFilesAndFullCopiesThemAnew)
{
    const QString tile = QStringLiteral("Out/Unit1/Cubes/tile_3.dat");
    ASSERT_EQ(Pack(QStringLiteral("Out")).outcome, RunOutcome::Completed);
    const FileIdentity first = IdentityOf(tree.Path(tile));
    ASSERT_EQ(Pack(QStringLiteral("Out")).outcome, RunOutcome::Completed);
    EXPECT_EQ(IdentityOf(tree.Path(tile)), first);
    const RunFigures full = Pack(QStringLiteral("Out"), true);
    ASSERT_EQ(full.outcome, RunOutcome::Completed);
    EXPECT_EQ(full.keptFiles, 0u);
    EXPECT_NE(IdentityOf(tree.Path(tile)), first);
}

// The dry run counts what the run then keeps: a changed tile is not among it.
TEST_F(RepackTest, DryRunForeseesWhatTheRunKeeps)
{
    ASSERT_EQ(Pack(QStringLiteral("Out")).outcome, RunOutcome::Completed);
    tree.WriteFile(kTile, QByteArray(1003, 'Z'));
    const QString source = tree.Path(QStringLiteral("Sample/Plant"));
    const PreflightReport dry = RunPreflight(source, tree.Path(QStringLiteral("Out")), false, true);
    EXPECT_EQ(RunPreflight(source, tree.Path(QStringLiteral("Out")), false, true, false, true).kept.files, 0u);
    const RunFigures repack = Pack(QStringLiteral("Out"));
    ASSERT_EQ(repack.outcome, RunOutcome::Completed);
    EXPECT_GT(dry.kept.files, 10u);
    EXPECT_EQ(dry.kept.files, repack.keptFiles);
    EXPECT_LT(dry.kept.bytes, dry.copied.bytes);
}

} // namespace

#endif
