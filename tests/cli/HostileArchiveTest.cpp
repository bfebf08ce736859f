// ferrolo --verify on archives that a hostile sender could make (tests/archives/, written by
// make_archives.py): each that other readers read differently from a strict reader, or that
// unpacks as something other than plain files and folders, is damage named with its entry or
// its record; each that every reader reads alike is sound; an archive of many large documents
// gets its verdict in bounded memory.
#include "CliFixture.h"

#include "cli/Reports.h"
#include "platform/NativePath.h"

#include <QDir>
#include <QProcess>

#include <quazip/quazip.h>

#include <algorithm>
#include <fstream>
#include <string>

namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kAddressSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kAddressSanitizer = true;
#else
constexpr bool kAddressSanitizer = false;
#endif
#else
constexpr bool kAddressSanitizer = false;
#endif

QString ArchivesFolder()
{
    return QDir::cleanPath(QStringLiteral(FERROLO_EXAMPLES_DIR "/../tests/archives"));
}

struct HostileRow {
    const char* name;  // the archive damaged/<name>.zpk
    const char* path;  // the problem's path: the entry, or "" for the archive as a whole
    const char* text;  // a part of the problem's text
};

class HostileArchiveTest : public CliFixture, public ::testing::WithParamInterface<HostileRow> {};

TEST_P(HostileArchiveTest, IsDamageNamedWithItsEntry)
{
    const QString archive = ArchivesFolder() + QStringLiteral("/damaged/")
                            + QString::fromUtf8(GetParam().name) + QStringLiteral(".zpk");
    ASSERT_TRUE(QFileInfo(archive).isFile()) << archive.toStdString();
    EXPECT_EQ(Run({QStringLiteral("--verify"), QStringLiteral("--json"), archive}),
              kExitPackedWithErrors);
    EXPECT_EQ(OutputJson().value(QStringLiteral("outcome")).toString(), QStringLiteral("problems"));
    const QStringList problems = OutputProblemLines();
    const QString wanted = QString::fromUtf8(GetParam().path) + QLatin1Char('|');
    const QString wantedText = QString::fromUtf8(GetParam().text);
    EXPECT_TRUE(std::any_of(problems.begin(), problems.end(), [&](const QString& line) {
        return line.startsWith(wanted) && line.contains(wantedText);
    })) << GetParam().path << ": " << GetParam().text << "\n"
        << problems.join(QLatin1Char('\n')).toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Archives, HostileArchiveTest,
    ::testing::Values(
        // Two readers, two meanings.
        HostileRow{"two-directories", "Plant/../../evil.txt",
                   "the central directory does not list it"},
        HostileRow{"two-directories", "", "the last end record is not at the end"},
        HostileRow{"second-end-record-in-comment", "", "a second end record ends the archive"},
        HostileRow{"second-end-record-in-comment", "Plant/../../evil.txt", "climbs out"},
        HostileRow{"comment-with-directory-signature", "", "the archive comment holds"},
        HostileRow{"bytes-after-end-record", "", "the last end record is not at the end"},
        HostileRow{"entry-hidden-before-first", "Plant/../../evil.txt",
                   "the central directory does not list it"},
        HostileRow{"entry-hidden-between-entries", "Plant/../../evil.txt",
                   "the central directory does not list it"},
        HostileRow{"entry-hidden-before-directory", "Plant/../../evil.txt",
                   "the central directory does not list it"},
        HostileRow{"entries-on-disk-differ", "", "entries on this disk but"},
        HostileRow{"zip64-end-record-disagrees", "", "the Zip64 end record differs"},
        HostileRow{"unicode-path-field-renames", "Plant/SWLocation.xml",
                   "its Unicode path field gives it another name"},
        HostileRow{"local-name-differs", "Plant/Unit1/Vantora.xml", "names another entry"},
        HostileRow{"local-flags-differ", "Plant/Unit1/Vantora.xml",
                   "its local header differs from the central directory"},
        HostileRow{"stored-with-data-descriptor", "Plant/SharedData/photo.jpg",
                   "a streaming reader cannot tell where it ends"},
        HostileRow{"data-descriptor-disagrees", "Plant/SWLocation.xml",
                   "its data descriptor is missing or differs"},
        // What an entry unpacks as.
        HostileRow{"symbolic-link-to-system-file", "Plant/SharedData/photo.jpg",
                   "it unpacks as a symbolic link to /etc/passwd"},
        HostileRow{"symbolic-link-out-of-package", "Plant/Unit1/Cubes",
                   "it unpacks as a symbolic link to ../../../.."},
        HostileRow{"symbolic-link-target-with-line-feed", "Plant/SharedData/photo.jpg",
                   "it unpacks as a symbolic link to /etc/passwd\xef\xbf\xbdSound package"},
        HostileRow{"device", "Plant/SharedData/disk", "it unpacks as a device"},
        HostileRow{"fifo", "Plant/SharedData/pipe", "it unpacks as a FIFO"},
        HostileRow{"set-user-id", "Plant/SharedData/tool", "set-user-ID"},
        HostileRow{"sticky-folder", "Plant/Docs/", "sticky bit"},
        HostileRow{"file-without-folder", "", "the entries do not lie in one package folder"},
        HostileRow{"folder-attribute-on-file", "Plant/Unit1/Vantora.xml",
                   "its attributes make a folder of a file's name"},
        HostileRow{"names-differing-by-case", "Plant/Unit1/MARKUP.xml",
                   "Windows takes it for the same file as Plant/Unit1/markup.xml"},
        HostileRow{"file-and-folder-of-one-name", "Plant/Docs",
                   "it is a file and also a folder of the same name"},
        HostileRow{"utf8-name-without-flag", "Plant/SharedData/caf\xc3\xa9.txt",
                   "UTF-8 without the UTF-8 flag"},
        HostileRow{"flagged-name-not-utf8", "Plant/SharedData/caf\xef\xbf\xbd.txt",
                   "flagged as UTF-8 but is not UTF-8"}),
    [](const ::testing::TestParamInfo<HostileRow>& info) {
        std::string name = std::string(info.param.name) + (*info.param.path ? "_entry" : "_archive");
        std::replace(name.begin(), name.end(), '-', '_');
        return name;
    });

// What every reader reads alike is sound: names flagged UTF-8 and names that are no UTF-8 at
// all (as the writer stores them), a deflated entry with its sizes after it, Zip64 end records
// of a small archive, entries made on Windows with no POSIX mode.
class ReadAlikeArchiveTest : public CliFixture {};

TEST_F(ReadAlikeArchiveTest, IsSound)
{
    const QDir sound(ArchivesFolder() + QStringLiteral("/sound"));
    const QStringList archives = sound.entryList({QStringLiteral("*.zpk")}, QDir::Files);
    ASSERT_FALSE(archives.isEmpty());
    for (const QString& name : archives) {
        EXPECT_EQ(Run({QStringLiteral("--verify"), sound.filePath(name)}), kExitPacked)
            << name.toStdString() << "\n" << m_output.toStdString();
    }
}

// Documents are read one at a time: an archive of 2 MB holding eight deflated documents of
// 64 MiB gets its verdict in less address space than two of them would take.
#ifndef Q_OS_WIN
// What the writer makes of names beyond ASCII, the reader reads alike: a UTF-8 name with the
// flag, a name that is no UTF-8 without it (its bytes as they are).
TEST_F(ReadAlikeArchiveTest, GlobalArchiveWithNamesBeyondAsciiIsSound)
{
    const std::string docs = NativePathBytes(Sample() + QStringLiteral("/Docs/")).toStdString();
    for (const std::string& name : {std::string("caf\xc3\xa9.txt"), std::string("caf\xe9.txt")})
        std::ofstream(docs + name) << name;
    ASSERT_EQ(Run({QStringLiteral("--global"), Sample(), Out()}), kExitPacked)
        << m_errors.toStdString();
    const QString archive = Out() + QStringLiteral("/Archive/Plant.zpk");
    QuaZip zip(archive);
    ASSERT_TRUE(zip.open(QuaZip::mdUnzip));
    const QStringList names = zip.getFileNameList();
    EXPECT_EQ(names.filter(QStringLiteral("Plant/Docs/caf")).size(), 2) << names.join(' ').toStdString();
    EXPECT_EQ(Run({QStringLiteral("--verify"), archive}), kExitPacked) << m_output.toStdString();
}
#endif

class LargeDocumentsArchiveTest : public CliFixture {};

TEST_F(LargeDocumentsArchiveTest, GetsAVerdictInBoundedMemory)
{
    if (kAddressSanitizer)
        GTEST_SKIP() << "AddressSanitizer reserves more address space than the limit";
    const QString archive = m_tree.Path(QStringLiteral("large.zpk"));
    QProcess maker;
    maker.start(QStringLiteral("python3"), {ArchivesFolder() + QStringLiteral("/make_archives.py"),
                                            QStringLiteral("--large-documents"), archive,
                                            QStringLiteral("8"), QStringLiteral("64")});
    ASSERT_TRUE(maker.waitForFinished(120000));
    ASSERT_EQ(maker.exitCode(), 0) << maker.readAllStandardError().toStdString();

    QProcess verify;
    verify.start(QStringLiteral("sh"),
                 {QStringLiteral("-c"), QStringLiteral("ulimit -v 393216 && exec \"$0\" --verify \"$1\""),
                  QStringLiteral(FERROLO_CLI_PATH), archive});
    ASSERT_TRUE(verify.waitForFinished(300000));
    const QString output = QString::fromUtf8(verify.readAllStandardOutput());
    EXPECT_EQ(verify.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(verify.exitCode(), kExitPackedWithErrors)
        << output.toStdString() << verify.readAllStandardError().toStdString();
    EXPECT_TRUE(output.contains(QStringLiteral("Damaged package (1 errors, 0 warnings): ") + archive))
        << output.toStdString();
    EXPECT_TRUE(output.contains(QStringLiteral("Plant/SitesInfo.xml: missing"))) << output.toStdString();
}

} // namespace
