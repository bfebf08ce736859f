// ferrolo --verify on packages of the sample: the ones a run makes check out sound, and each
// kind of damage a package can suffer on its way is found and named.
#include "CliFixture.h"

#include "cli/Reports.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonArray>
#include <QProcess>

#include <functional>

namespace {

// Replaces every occurrence of `from` in the file at `path` by `to`, of the same length.
void ReplaceBytes(const QString& path, const QByteArray& from, const QByteArray& to)
{
    // Equal lengths keep the offsets and sizes in an archive true, so the patched bytes are the
    // only damage. A failed ASSERT here leaves just this helper: the test is marked as failed, but
    // its caller goes on.
    ASSERT_EQ(from.size(), to.size());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    QByteArray bytes = file.readAll();
    // Without this check a pattern that matches nothing would leave the package sound, and the
    // test would fail later for a reason hard to see.
    ASSERT_TRUE(bytes.contains(from));
    bytes.replace(from, to);
    // Reading moved the position to the end, where a write would append. From the start, the
    // equally long bytes cover the old ones exactly, so nothing needs cutting off.
    file.seek(0);
    file.write(bytes);
}

// Changes the 32-bit or 16-bit value at `offset` from the end record's start (the archive has
// no comment, so the record is its last 22 bytes).
void AddToEndRecord(const QString& path, int offset, int delta)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    // Offsets count from the record's first byte, as the Zip format lays it out: 10 is the total
    // number of entries (16-bit), 16 the start of the central directory (32-bit).
    const qint64 at = file.size() - 22 + offset;
    file.seek(at);
    QByteArray value = file.read(1);
    // Zip numbers are little-endian, so this is the lowest byte, and no carry reaches the next
    // one: 0x05 with delta 1 becomes 0x06, 0x00 with delta -1 becomes 0xFF. The value differs from
    // the old one either way, which is all the rows need.
    value[0] = char(value.at(0) + delta);
    file.seek(at);
    file.write(value);
}

// Truncate drops the old content, so a shorter text leaves no tail of it behind. Opening creates a
// missing file but not a missing folder, so the parent folder must exist.
void WriteFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

QByteArray ReadFile(const QString& path)
{
    QFile file(path);
    // A file that does not open reads as empty, which a caller cannot tell from a file that is
    // empty.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The checksum list of every file below `folder`, as sha256sum writes it for plain names.
void WriteChecksumList(const QString& folder)
{
    // The list is gathered in memory and written after the walk, so in a folder that has no list
    // yet it does not name itself.
    QByteArray list;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        // A line is the digest as 64 hex digits, two spaces, the path relative to the folder and a
        // line feed. The name goes in unescaped, so one with a backslash or a line feed would not
        // match the tool's form.
        list += QCryptographicHash::hash(ReadFile(path), QCryptographicHash::Sha256).toHex()
                + "  " + QDir(folder).relativeFilePath(path).toUtf8() + '\n';
    }
    WriteFile(folder + QStringLiteral("/SHA256SUMS"), list);
}

using Damage = std::function<void(const QString& package)>;

// One kind of damage and what --verify must say of it. The expected problems are a minimum: others
// may be reported beside them.
struct DamageRow {
    const char* name;
    bool global;     // the damage is done to the archive of a Global run, else to a folder
    // Called with what MakePackage returned, so with the archive's own path when `global` is set
    // and with the package folder otherwise.
    Damage damage;
    // Problems that must be found, each as its path and a part of its text.
    std::vector<std::pair<const char*, const char*>> expected;
};

class VerifyTest : public CliFixture {
protected:
    // Packs the sample in one of the two modes; the package folder or the archive.
    QString MakePackage(bool global)
    {
        QStringList arguments{Sample(), Out()};
        if (global)
            arguments.prepend(QStringLiteral("--global"));
        // EXPECT, as ASSERT cannot be used in a function that returns a value. The path is
        // therefore returned even after a failed run.
        EXPECT_EQ(Run(arguments), kExitPacked) << m_errors.toStdString();
        return global ? Out() + QStringLiteral("/Archive/Plant.zpk") : Out();
    }
};

class VerifyDamageTest : public VerifyTest, public ::testing::WithParamInterface<DamageRow> {};

// Packs, checks that the package is sound, damages it, and checks again for each problem the row
// expects.
TEST_P(VerifyDamageTest, DamageIsFoundAndNamed)
{
    const QString package = MakePackage(GetParam().global);
    // Shows that the problems found below come from the damage and were not in the package before
    // it.
    ASSERT_EQ(Run({QStringLiteral("--verify"), package}), kExitPacked) << m_output.toStdString();
    GetParam().damage(package);

    EXPECT_EQ(Run({QStringLiteral("--verify"), QStringLiteral("--json"), package}),
              kExitPackedWithErrors);
    EXPECT_EQ(OutputJson().value(QStringLiteral("outcome")).toString(), QStringLiteral("problems"));
    const QStringList problems = OutputProblemLines();
    for (const auto& [path, text] : GetParam().expected) {
        // A problem line is the path, a bar and the text. With the bar included the whole path
        // must match: "Unit1/markup.xml" does not accept a problem of "Unit1/markup.xml.bak". An
        // empty path asks for a line that begins with the bar, a problem of the archive as a
        // whole.
        const QString wanted = QString::fromUtf8(path) + QLatin1Char('|');
        const QString wantedText = QString::fromUtf8(text);
        EXPECT_TRUE(std::any_of(problems.begin(), problems.end(), [&](const QString& line) {
            return line.startsWith(wanted) && line.contains(wantedText);
        })) << path << ": " << text << "\n" << problems.join(QLatin1Char('\n')).toStdString();
    }
}

// A shared file that Unit1's markup links to, so removing it breaks a link in a package without a
// checksum list too.
const QString kManual = QStringLiteral("Pump manual.txt");

// Rows with `true` patch the bytes of the finished archive and keep every length, except the one
// that cuts it; rows with `false` change files in the package folder.
INSTANTIATE_TEST_SUITE_P(
    Packages, VerifyDamageTest,
    ::testing::Values(
        DamageRow{"FlippedByteInEntryData", true,
                  [](const QString& archive) {
                      // The tile is stored, so its bytes lie in the archive as they are.
                      const QByteArray tile = ReadFile(QStringLiteral(FERROLO_EXAMPLES_DIR
                                                                      "/Plant/Unit1/Cubes/tile_512.dat"));
                      // A copy, since the unchanged bytes are still needed as the pattern to
                      // search for in the archive.
                      QByteArray flipped = tile;
                      // Inverting all eight bits surely changes the byte, 0x5A to 0xA5 for
                      // instance, while the size stays right. That leaves the checksum as the
                      // thing that gives it away.
                      flipped[flipped.size() / 2] = char(~flipped.at(flipped.size() / 2));
                      ReplaceBytes(archive, tile, flipped);
                  },
                  {{"Plant/Unit1/Cubes/tile_512.dat", "CRC-32"}}},
        DamageRow{"CutArchive", true,
                  [](const QString& archive) {
                      QFile file(archive);
                      // The end record and the central directory stand at the end of an archive,
                      // so the first half has lost them.
                      ASSERT_TRUE(file.resize(file.size() / 2));
                  },
                  {{"", "no end record"}}},
        DamageRow{"WrongEntryCount", true,
                  [](const QString& archive) { AddToEndRecord(archive, 10, 1); },
                  {{"", "the end record counts"}}},
        DamageRow{"WrongDirectoryOffset", true,
                  [](const QString& archive) { AddToEndRecord(archive, 16, -1); },
                  {{"", "the central directory is not where the end record says"}}},
        DamageRow{"DuplicatedEntryName", true,
                  [](const QString& archive) {
                      // An entry's name stands in its local header and again in the central
                      // directory. Both are replaced, so the two agree and the doubled name is
                      // what is wrong.
                      ReplaceBytes(archive, "Plant/Unit2/Vantora.xml", "Plant/Unit1/Vantora.xml");
                  },
                  {{"Plant/Unit1/Vantora.xml", "two entries have this name"}}},
        DamageRow{"EntryClimbingOut", true,
                  [](const QString& archive) {
                      // "Docs" gives way to "../x", four characters for four, so the name keeps
                      // its length of 20.
                      ReplaceBytes(archive, "Plant/Docs/photo.jpg", "Plant/../x/photo.jpg");
                  },
                  {{"Plant/../x/photo.jpg", "climbs out"}}},
        DamageRow{"MissingSharedFile", false,
                  [](const QString& folder) {
                      // The problem is expected at the file that holds the link, not at the one
                      // that is gone.
                      ASSERT_TRUE(QFile::remove(folder + QStringLiteral("/SharedData/") + kManual));
                  },
                  {{"Unit1/markup.xml", "links to a file that is not there"}}},
        DamageRow{"MissingSharedFileInArchive", true,
                  [](const QString& archive) {
                      // Taking an entry out would shift all that follows it. Changing the last
                      // letter of its name makes the link's target just as absent and moves
                      // nothing.
                      ReplaceBytes(archive, "Plant/SharedData/gate.jpg", "Plant/SharedData/gate.jpq");
                  },
                  {{"Plant/GeoTags.xml", "links to a file that is not there"}}},
        DamageRow{"MarkupNoLongerLoads", false,
                  [](const QString& folder) {
                      // Neither element is closed, so the text is not well-formed XML.
                      WriteFile(folder + QStringLiteral("/Unit2/markup.xml"), "<mv:Markups><mv:Url>");
                  },
                  {{"Unit2/markup.xml", "does not load"}}},
        DamageRow{"TwoSitesWithOneGuid", false,
                  [](const QString& folder) {
                      // Both sites now hold the same metadata. The problem is expected at Unit2
                      // and names Unit1 as the other holder of the GUID.
                      WriteFile(folder + QStringLiteral("/Unit2/CubeMapMeta.xml"),
                                ReadFile(folder + QStringLiteral("/Unit1/CubeMapMeta.xml")));
                  },
                  {{"Unit2/CubeMapMeta.xml", "is also the GUID of Unit1"}}},
        DamageRow{"ViewerPageWithoutMarkup", false,
                  [](const QString& folder) {
                      // The page stays in place and keeps its size; just the call that loads the
                      // markup no longer reads as it must.
                      ReplaceBytes(folder + QStringLiteral("/Unit1/MorvathXUI.xslt"),
                                   "(markupFilename, true)", "(markupFilename, fals)");
                  },
                  {{"Unit1/MorvathXUI.xslt", "does not load the site's markup"}}},
        DamageRow{"FolderAgainstItsChecksumList", false,
                  [](const QString& folder) {
                      // The list has to be written first, while the folder is as packed. Written
                      // after the changes below, it would describe the damaged folder and nothing
                      // would differ.
                      WriteChecksumList(folder);
                      WriteFile(folder + QStringLiteral("/Unit1/viewer.css"), "changed");
                      ASSERT_TRUE(QFile::remove(folder + QStringLiteral("/Unit2/viewer.js")));
                      WriteFile(folder + QStringLiteral("/Unit2/extra.txt"), "extra");
                  },
                  {{"Unit1/viewer.css", "changed"},
                   {"Unit2/viewer.js", "listed in SHA256SUMS but missing"},
                   {"Unit2/extra.txt", "not listed in SHA256SUMS"}}}),
    [](const ::testing::TestParamInfo<DamageRow>& info) { return std::string(info.param.name); });

TEST_F(VerifyTest, SoundPackageGivesAnEmptyProblemListAndItsKind)
{
    for (const bool global : {false, true}) {
        const QString package = MakePackage(global);
        EXPECT_EQ(Run({QStringLiteral("--verify"), QStringLiteral("--json"), package}), kExitPacked);
        const QJsonObject json = OutputJson();
        EXPECT_EQ(json.value(QStringLiteral("outcome")).toString(), QStringLiteral("sound"));
        EXPECT_EQ(json.value(QStringLiteral("exitStatus")).toInt(), kExitPacked);
        EXPECT_EQ(json.value(QStringLiteral("kind")).toString(),
                  global ? QStringLiteral("archive") : QStringLiteral("folder"));
        // The report gives back the path as it was passed on the command line.
        EXPECT_EQ(json.value(QStringLiteral("package")).toString(), package);
        EXPECT_EQ(json.value(QStringLiteral("errors")).toInt(), 0);
        EXPECT_EQ(json.value(QStringLiteral("problems")).toArray(), QJsonArray());
    }
}

TEST_F(VerifyTest, TextReportEndsWithTheVerdict)
{
    const QString package = MakePackage(false);
    ASSERT_TRUE(QFile::remove(package + QStringLiteral("/SharedData/") + kManual));
    EXPECT_EQ(Run({QStringLiteral("--verify"), package}), kExitPackedWithErrors);
    // Trimming first takes off the last line feed, which would otherwise add an empty third line
    // to the split.
    const QStringList lines = m_output.trimmed().split(QLatin1Char('\n'));
    ASSERT_EQ(lines.size(), 2) << m_output.toStdString();
    // The link is quoted as the markup writes it, with backslashes, on each platform.
    EXPECT_EQ(lines.at(0), QStringLiteral("Error: Unit1/markup.xml: links to a file that is not "
                                          "there: ..\\SharedData\\")
                               + kManual);
    // The counts are put in without a singular form, hence "1 errors". The part on unchecked
    // contents is there because the package was made without --checksums.
    EXPECT_EQ(lines.at(1), QStringLiteral("Damaged package (1 errors, 0 warnings), and its "
                                          "files' contents were not checked (no SHA256SUMS): ")
                               + package);
}

// A file that ends in an end record of the Zip64 kind lying too near the start for a locator
// to precede it (found by fuzzing): no directory, so a damaged package, never a sound one.
TEST_F(VerifyTest, EndRecordWithNoRoomForItsZip64LocatorIsDamage)
{
    const QByteArray bytes = QByteArray::fromHex(
        "50013bf620000000fc060500013be6226b504b0506000000001c001c0039080000ffffffff0000");
    const QString archive = m_tree.WriteFile(QStringLiteral("odd.zpk"), bytes);
    EXPECT_EQ(Run({QStringLiteral("--verify"), QStringLiteral("--json"), archive}),
              kExitPackedWithErrors);
    EXPECT_EQ(OutputJson().value(QStringLiteral("outcome")).toString(), QStringLiteral("problems"));
    // Asks for this very cause, since a problem of another kind would give the same status and
    // outcome.
    EXPECT_TRUE(m_output.contains(QStringLiteral("Zip64 end locator"))) << m_output.toStdString();
}

struct UsageRow {
    const char* name;
    // "TREE" stands for the root of the test's temporary folder, which is not known yet when the
    // rows are built.
    QStringList arguments;
    int status;
    // Must not be null, as the test reads its first character to choose what to check.
    const char* outcome;  // of the JSON report; empty when the command line is refused
};

class VerifyStatusTest : public VerifyTest, public ::testing::WithParamInterface<UsageRow> {};

TEST_P(VerifyStatusTest, ExitStatusAndOutcome)
{
    QStringList arguments = GetParam().arguments;
    // "TREE/nothing" becomes the root followed by "/nothing". It works on a copy, as the row
    // itself is const.
    arguments.replaceInStrings(QStringLiteral("TREE"), m_tree.Path());
    EXPECT_EQ(Run(arguments), GetParam().status) << m_errors.toStdString();
    // A report has an outcome to compare. A refused command line has none, so the closing hint
    // among the errors is checked instead.
    if (*GetParam().outcome)
        EXPECT_EQ(OutputJson().value(QStringLiteral("outcome")).toString(),
                  QString::fromLatin1(GetParam().outcome));
    else
        EXPECT_TRUE(m_errors.endsWith(QStringLiteral("\nTry 'ferrolo --help' for more information.\n")))
            << m_errors.toStdString();
}

// A path that is not there is refused, while one that can be read but holds no package counts as
// damaged. The paths TREE/a and TREE/b do not exist, yet their rows expect kExitUsage: the
// arguments are judged before any path is looked at.
INSTANTIATE_TEST_SUITE_P(
    CommandLines, VerifyStatusTest,
    ::testing::Values(
        UsageRow{"MissingPath", {"--verify", "--json", "TREE/nothing"}, kExitRefused, "unreadable"},
        UsageRow{"FileThatIsNoArchive", {"--verify", "--json", "TREE/Plant/Unit1/viewer.css"},
                 kExitPackedWithErrors, "problems"},
        UsageRow{"SourceFolderWithoutSites", {"--verify", "--json", "TREE/Library"},
                 kExitPackedWithErrors, "problems"},
        UsageRow{"NoPath", {"--verify"}, kExitUsage, ""},
        UsageRow{"TwoPaths", {"--verify", "TREE/a", "TREE/b"}, kExitUsage, ""},
        UsageRow{"WithGlobal", {"--verify", "--global", "TREE/a"}, kExitUsage, ""}),
    [](const ::testing::TestParamInfo<UsageRow>& info) { return std::string(info.param.name); });

#ifndef Q_OS_WIN
// A list written by the standard tool, with the names it escapes, checks out: the two agree on
// the form.
TEST_F(VerifyTest, ListWrittenBySha256sumIsRead)
{
    const QString package = MakePackage(false);
    for (const char* name : {"Docs/back\\slash.txt", "Docs/new\nline.txt", "Docs/plain name.txt"})
        WriteFile(package + QLatin1Char('/') + QString::fromUtf8(name), name);
    QProcess tool;
    tool.setWorkingDirectory(package);
    // The output file is created before the command runs, so `find` would meet it in the folder;
    // that is why the command leaves out SHA256SUMS, whose digest would change as the list grows.
    tool.setStandardOutputFile(package + QStringLiteral("/SHA256SUMS"));
    // Names are passed on with a NUL after each, so the one with a line feed stays whole. %P
    // prints a path without the leading "./", and "--" ends the options of sha256sum.
    tool.start(QStringLiteral("sh"),
               {QStringLiteral("-c"), QStringLiteral("find . -type f ! -name SHA256SUMS -printf "
                                                     "'%P\\0' | xargs -0 sha256sum --")});
    // True says that the process ended in time; that it wrote the expected names is checked on the
    // list itself.
    ASSERT_TRUE(tool.waitForFinished(60000));
    // Both escaped names are on lines that begin with a backslash.
    const QByteArray list = ReadFile(package + QStringLiteral("/SHA256SUMS"));
    // In the list the line feed has become two characters, a backslash and an "n"; the backslash
    // of the other name is doubled.
    ASSERT_TRUE(list.contains("  Docs/new\\nline.txt\n")) << list.toStdString();
    ASSERT_TRUE(list.contains("  Docs/back\\\\slash.txt\n")) << list.toStdString();

    // Sound only if the escapes are undone: a name taken literally would be listed but missing,
    // and the real file would not be listed.
    EXPECT_EQ(Run({QStringLiteral("--verify"), package}), kExitPacked) << m_output.toStdString();
    WriteFile(package + QStringLiteral("/Docs/back\\slash.txt"), "changed");
    EXPECT_EQ(Run({QStringLiteral("--verify"), package}), kExitPackedWithErrors);
    // The problem gives the file's real name with its single backslash, not the doubled one of the
    // list.
    EXPECT_TRUE(m_output.contains(QStringLiteral("Error: Docs/back\\slash.txt: changed")))
        << m_output.toStdString();
}
#endif

} // namespace
