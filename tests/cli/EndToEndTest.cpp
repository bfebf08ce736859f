// Both commands end to end on a copy of the bundled sample (examples/Plant and the Library
// folder its markup links to), run as a user would run them: through the command-line program.
#include "cli/CommandLine.h"
#include "common/CopyFileTo.h"
#include "common/TempTree.h"
#include "platform/FolderLock.h"
#include "support/FileSystem.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <pugixml.hpp>
#include <quazip/quazip.h>
#include <quazip/quazipfile.h>

#include <filesystem>
#include <system_error>

#ifndef Q_OS_WIN
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace {

// Every file below `root` with its bytes, keyed by the path relative to `root`.
QMap<QString, QByteArray> Snapshot(const QString& root)
{
    // Links to folders are not entered, but a link to a file counts as a file and yields the bytes
    // of its target. Folders leave no key, so an empty folder appearing or vanishing does not
    // change the result.
    QMap<QString, QByteArray> files;
    QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile file(path);
        // A file that cannot be opened is left out of the map without a message, so a missing key
        // can mean unreadable as well as absent.
        if (file.open(QIODevice::ReadOnly))
            files.insert(QDir(root).relativeFilePath(path), file.readAll());
    }
    return files;
}

// The function returns void because ASSERT_TRUE needs that. A failed assertion leaves only this
// function: the caller goes on unless it checks for the failure itself. Empty folders are not
// copied, since Snapshot does not list them.
void CopyTree(const QString& from, const QString& to)
{
    QDir().mkpath(to);
    const QMap<QString, QByteArray> files = Snapshot(from);
    for (auto it = files.begin(); it != files.end(); ++it) {
        const QString path = to + QLatin1Char('/') + it.key();
        // QFile creates a file but not the folders above it, so the parent has to exist before the
        // open.
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(it.value());
    }
}

// Gives the text of each element the XPath query selects. pugixml has no notion of namespaces and
// compares the name as written, so "//mv:GUID" works even where the prefix is never declared. The
// parse result is not checked: empty input simply gives an empty list, which callers catch by
// comparing sizes or contents.
QStringList Texts(const QByteArray& xml, const char* query)
{
    pugi::xml_document document;
    document.load_buffer(xml.constData(), size_t(xml.size()));
    QStringList texts;
    for (const pugi::xpath_node& node : document.select_nodes(query))
        texts.append(QString::fromUtf8(node.node().text().get()));
    return texts;
}

// Lower case only and anchored at both ends. The upper-case GUID that the ordinary test writes
// into the store, 3F2A9C10-..., would not match, so an identifier carried over from there
// unchanged is noticed.
const QRegularExpression kGuid(QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$"));

// Gives each test its own tree with the sample in Plant and Library, and runs the command line
// inside the test process. Tests pass "out" in the same tree as the package location, which is
// where Package looks.
class EndToEndTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Environment variables belong to the whole process, so they are set again for each test's
        // tree. They keep the run away from the real user's data and settings, and a child process
        // inherits them. The "data" folder is also where a test plants the viewer's markup store.
        qputenv("XDG_DATA_HOME", m_tree.Path(QStringLiteral("data")).toUtf8());
        qputenv("XDG_CONFIG_HOME", m_tree.Path(QStringLiteral("config")).toUtf8());
        qputenv("XDG_STATE_HOME", m_tree.Path(QStringLiteral("state")).toUtf8());
        CopyTree(QStringLiteral(FERROLO_EXAMPLES_DIR "/Plant"), m_tree.Path(QStringLiteral("Plant")));
        CopyTree(QStringLiteral(FERROLO_EXAMPLES_DIR "/Library"), m_tree.Path(QStringLiteral("Library")));
    }

    int Run(const QStringList& arguments)
    {
        // The input is an empty string, so a read ends at once instead of waiting for an answer.
        // Output and messages are appended to the members, which are not cleared here: a second
        // Run in one test adds to the text of the first.
        QString none;
        QTextStream input(&none);
        QTextStream output(&m_output);
        QTextStream errors(&m_errors);
        return RunFerrolo(arguments, TerminalState{}, input, output, errors);
    }

    // A package that a run made checks out sound with --verify.
    void ExpectVerifies(const QString& package)
    {
        // Local strings keep the text of the verify run out of m_output and m_errors, which still
        // belong to the run under test.
        QString none;
        QString output;
        QString errors;
        QTextStream input(&none);
        QTextStream out(&output);
        QTextStream err(&errors);
        EXPECT_EQ(RunFerrolo({QStringLiteral("--verify"), package}, TerminalState{}, input, out, err),
                  kExitPacked)
            << output.toStdString();
    }

    // Reads one file of an ordinary package. The path is relative to the "out" folder, so a test
    // must have packed to that location.
    QByteArray Package(const QString& relative) const
    {
        return m_tree.ReadFile(QStringLiteral("out/") + relative);
    }

    TempTree m_tree;
    QString m_output;
    QString m_errors;
};

TEST_F(EndToEndTest, OrdinaryPackageIsCompleteAndTheSourceUntouched)
{
    // The viewer on this computer keeps markup for Unit1's site.
    m_tree.WriteFile(QStringLiteral("data/Vantora/3F2A9C10-6B1D-4E8A-9C3B-0A1B2C3D4E5F.xml"),
                     "<?xml version=\"1.0\"?>\n<mv:Markups>\n"
                     "  <mv:GUID>3F2A9C10-6B1D-4E8A-9C3B-0A1B2C3D4E5F</mv:GUID>\n"
                     "  <mv:Markup><mv:Url>..\\Docs\\gate.jpg</mv:Url></mv:Markup>\n"
                     "</mv:Markups>\n");
    // Taken before the run and compared with a second snapshot after it. Map equality covers names
    // and bytes, so an added, removed or changed file in the source fails the test.
    const QMap<QString, QByteArray> sourceBefore = Snapshot(m_tree.Path(QStringLiteral("Plant")));

    ASSERT_EQ(Run({m_tree.Path(QStringLiteral("Plant")), m_tree.Path(QStringLiteral("out"))}),
              kExitPacked)
        << m_errors.toStdString();

    EXPECT_EQ(Snapshot(m_tree.Path(QStringLiteral("Plant"))), sourceBefore);
    EXPECT_FALSE(m_tree.Exists(QStringLiteral("out/PackLog.txt")));

    QStringList guids;
    for (const QString& site : {QStringLiteral("Unit1"), QStringLiteral("Unit2")}) {
        // The size check comes first because first() on an empty list is not allowed, and
        // ASSERT_EQ leaves the test before it is reached.
        const QStringList uids = Texts(Package(site + QStringLiteral("/CubeMapMeta.xml")), "//Qarn:Uid");
        ASSERT_EQ(uids.size(), 1);
        EXPECT_TRUE(kGuid.match(uids.first()).hasMatch()) << uids.first().toStdString();
        guids.append(uids.first());
        const QByteArray markup = Package(site + QStringLiteral("/markup.xml"));
        // Comparing whole lists demands exactly one GUID in the markup and that it equals the
        // site's Uid; a second element would fail even with the right value.
        EXPECT_EQ(Texts(markup, "//mv:GUID"), QStringList{uids.first()});
        // These three elements carry the links. Apart from web links to the sample's host, each
        // must have been redirected to the package's shared folder, one level above the site.
        for (const char* query : {"//mv:Url", "//mv:Link", "//mv:HREF"}) {
            for (const QString& link : Texts(markup, query)) {
                if (!link.contains(QLatin1String("brenlow.example"))) {
                    EXPECT_TRUE(link.startsWith(QStringLiteral("..\\SharedData\\"))) << link.toStdString();
                }
            }
        }
        // The match includes the line break on both sides, so the call must stand on a line of its
        // own, with this exact indent and with CR LF endings. A line ended by LF alone does not
        // match.
        EXPECT_TRUE(Package(site + QStringLiteral("/MorvathXUI.xslt"))
                        .contains("\r\n            MV_Control.LoadMarks(markupFilename, true)\r\n"));
    }
    // Both entries exist here: a site without exactly one Uid has already ended the test.
    EXPECT_NE(guids.at(0), guids.at(1));
    // Unit1's markup came from the store; its one link was gathered like the others.
    EXPECT_EQ(Texts(Package(QStringLiteral("Unit1/markup.xml")), "//mv:Url"),
              QStringList{QStringLiteral("..\\SharedData\\gate.jpg")});

    // Sorted again by character code, so that the expected order does not hang on how QDir
    // compares names. Capital V comes before the small letters, which puts the valve datasheet
    // ahead of gate.jpg and photo.jpg.
    QStringList shared = QDir(m_tree.Path(QStringLiteral("out/SharedData"))).entryList(QDir::Files);
    shared.sort();
    EXPECT_EQ(shared, (QStringList{QStringLiteral("Valve V-101 datasheet.txt"), QStringLiteral("gate.jpg"),
                                   QStringLiteral("photo.jpg")}));
    // The store's markup linked to ..\Docs\gate.jpg, seen from Unit1, which is
    // Plant/Docs/gate.jpg. The gathered copy must hold the same bytes.
    EXPECT_EQ(Package(QStringLiteral("SharedData/gate.jpg")), m_tree.ReadFile(QStringLiteral("Plant/Docs/gate.jpg")));
    ExpectVerifies(m_tree.Path(QStringLiteral("out")));
}

TEST_F(EndToEndTest, GlobalRunLeavesOnlyTheArchiveWithTheFilteredPackage)
{
    ASSERT_EQ(Run({QStringLiteral("--global"), m_tree.Path(QStringLiteral("Plant")),
                   m_tree.Path(QStringLiteral("out"))}),
              kExitPacked)
        << m_errors.toStdString();
    // The sample packs cleanly, so no pack log is left beside the archive.
    EXPECT_EQ(QDir(m_tree.Path(QStringLiteral("out"))).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
              QStringList{QStringLiteral("Archive")});
    // Neither of the two listings asks for hidden entries, so these comparisons speak for visible
    // names only.
    EXPECT_EQ(QDir(m_tree.Path(QStringLiteral("out/Archive"))).entryList(QDir::Files),
              QStringList{QStringLiteral("Plant.zpk")});

    QuaZip zip(m_tree.Path(QStringLiteral("out/Archive/Plant.zpk")));
    ASSERT_TRUE(zip.open(QuaZip::mdUnzip));
    QMap<QString, QByteArray> entries;
    // goToFirstFile returns false for an archive without entries. The map then stays empty and the
    // checks for kept names below fail.
    for (bool more = zip.goToFirstFile(); more; more = zip.goToNextFile()) {
        // QuaZipFile reads the entry the archive currently stands on. Declared inside the loop, it
        // is closed at the end of each pass, before goToNextFile moves on.
        QuaZipFile file(&zip);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        entries.insert(file.getActualFileName(), file.readAll());
    }
    for (auto it = entries.begin(); it != entries.end(); ++it) {
        const QString name = it.key();
        EXPECT_TRUE(name.startsWith(QStringLiteral("Plant/"))) << name.toStdString();
        // The end anchor belongs to the three extensions only; the other alternatives match
        // anywhere in the path. So tile_512.dat passes, while a name with _256. in it, or a file
        // below an images/ folder, fails.
        EXPECT_FALSE(name.contains(QRegularExpression(QStringLiteral("\\.(xslt|css|js)$|images/|rgb_|img_|_256\\."))))
            << name.toStdString();
    }
    // The name with a trailing slash is the entry of the folder itself, which the archive must
    // hold besides the files in it.
    for (const char* kept : {"Plant/SitesInfo.xml", "Plant/SWLocation.xml", "Plant/SharedData/",
                             "Plant/SharedData/gate.jpg", "Plant/Unit1/Cubes/pano_front.jpg",
                             "Plant/Unit1/Cubes/tile_512.dat"})
        EXPECT_TRUE(entries.contains(QString::fromUtf8(kept))) << kept;
    EXPECT_EQ(entries.value(QStringLiteral("Plant/SharedData/gate.jpg")),
              m_tree.ReadFile(QStringLiteral("Plant/Docs/gate.jpg")));
    // The local link now points to the shared folder while the web link keeps its address, and
    // both stay in document order.
    EXPECT_EQ(Texts(entries.value(QStringLiteral("Plant/GeoTags.xml")), "//GeoTag/Link"),
              (QStringList{QStringLiteral("..\\SharedData\\gate.jpg"),
                           QStringLiteral("http://www.brenlow.example/office")}));
    // The scan-world file was written into the source by design and packed from there.
    EXPECT_EQ(entries.value(QStringLiteral("Plant/SWLocation.xml")),
              m_tree.ReadFile(QStringLiteral("Plant/SWLocation.xml")));
    ExpectVerifies(m_tree.Path(QStringLiteral("out/Archive/Plant.zpk")));
}

#ifndef Q_OS_WIN
// Every entry below `root` as it lies on disk, links not followed, keyed by its relative path
// in the file system's bytes: a file's content, "<folder>", "-> target" for a link, "<other>".
QMap<QByteArray, QByteArray> RawSnapshot(const QString& root)
{
    namespace fs = std::filesystem;
    // Differs from Snapshot in that keys are raw bytes, so names that are not UTF-8 survive, and
    // in that folders have entries too, so an empty folder counts in a comparison.
    QMap<QByteArray, QByteArray> entries;
    std::error_code ec;
    const fs::path base = ToFsPath(root);
    // The iterator does not descend into linked folders, so a link back to a parent cannot make
    // the walk endless. If a step fails, the walk ends there and what was gathered so far is
    // returned.
    for (fs::recursive_directory_iterator it(base, ec), end; !ec && it != end; it.increment(ec)) {
        const QByteArray name = QByteArray::fromStdString(fs::relative(it->path(), base, ec).native());
        // Links are tested first because is_directory and is_regular_file look through a link at
        // its target. Only a regular file is read: opening a pipe that has no writer would block.
        QByteArray bytes;
        if (it->is_symlink(ec))
            bytes = "-> " + QByteArray::fromStdString(fs::read_symlink(it->path(), ec).native());
        else if (it->is_directory(ec))
            bytes = "<folder>";
        else if (!it->is_regular_file(ec) || !ReadWholeFile(FromFsPath(it->path()), bytes))
            bytes = "<other>";
        entries.insert(name, bytes);
    }
    return entries;
}

// A source that holds what real disks hold besides the sample: names that are not UTF-8, links
// to files (relative and absolute), a link to a folder, a loop, a link that points nowhere and
// a pipe.
class MixedSourceTest : public EndToEndTest {
protected:
    void SetUp() override
    {
        // The base set-up has to come first, because it copies the sample that the lines below add
        // to.
        EndToEndTest::SetUp();
        namespace fs = std::filesystem;
        const QString plant = m_tree.Path(QStringLiteral("Plant"));
        const fs::path unit1 = ToFsPath(plant + QStringLiteral("/Unit1"));
        m_tree.WriteFile(QStringLiteral("Plant/Unit1/notes.txt"), "notes");
        // PathFromNativeBytes supplies the odd name, and the content comes from a plainly named
        // file. The byte E9 followed by a dot is not valid UTF-8, since it would have to start a
        // longer sequence.
        ASSERT_TRUE(CopyFileTo(plant + QStringLiteral("/Unit1/notes.txt"),
                               plant + QStringLiteral("/Unit1/") + PathFromNativeBytes("caf\xE9.txt")));
        ASSERT_TRUE(fs::create_directory(ToFsPath(plant + QLatin1Char('/') + PathFromNativeBytes("Docs\xFF"))));
        // A whole site under a name that is not UTF-8.
        ASSERT_TRUE(CopyFileTo(plant + QStringLiteral("/Unit2"), plant + QLatin1Char('/') + PathFromNativeBytes("Unit\xE9")));
        // Lies beside Plant and not in it, so this seed file is not itself part of the source.
        m_tree.WriteFile(QStringLiteral("odd.txt"), "odd");
        ASSERT_TRUE(CopyFileTo(m_tree.Path(QStringLiteral("odd.txt")),
                               plant + QLatin1Char('/') + PathFromNativeBytes("Docs\xFF/n\xFE.txt")));
        // A relative target is resolved from the link's own folder, so this one reaches
        // Unit1/notes.txt. create_symlink without an error code throws on failure, which fails the
        // test.
        fs::create_symlink("notes.txt", unit1 / "relative.txt");
        fs::create_symlink(ToFsPath(plant + QStringLiteral("/Unit1/notes.txt")), unit1 / "absolute.txt");
        // Leads out of the source to a real folder. The tests expect its contents to be packed
        // below Unit1/Library.
        fs::create_symlink(ToFsPath(m_tree.Path(QStringLiteral("Library"))), unit1 / "Library");
        // From Unit1, ".." is Plant, which contains Unit1 again: followed blindly, the path would
        // grow as Unit1/loop/Unit1/loop and so on.
        fs::create_symlink("..", unit1 / "loop");
        fs::create_symlink("gone.txt", unit1 / "dangling.txt");
        // Nothing ever writes to this pipe, so a run that opened it for reading in the usual way
        // would hang instead of failing.
        ASSERT_EQ(::mkfifo((unit1 / "pipe").c_str(), 0600), 0);
        // Must stay the last step, so that the odd names, links and pipe are part of the state the
        // source is compared with.
        m_sourceBefore = RawSnapshot(plant);
    }

    // The pack log's warnings, as the log shows them.
    QStringList ExpectedWarnings() const
    {
        // The list has to be in sorted order, as SortedWarnings returns its lines sorted. The
        // paths name the entries in the source, not in the package.
        const QString unit1 = m_tree.Path(QStringLiteral("Plant/Unit1")) + QLatin1Char('/');
        return {QStringLiteral("Warning: left out ") + unit1
                    + QStringLiteral("dangling.txt: a link that points nowhere"),
                QStringLiteral("Warning: left out ") + unit1
                    + QStringLiteral("loop: a link that leads back into its own folder"),
                QStringLiteral("Warning: left out ") + unit1 + QStringLiteral("pipe: a pipe")};
    }

    static QStringList SortedWarnings(const QByteArray& log)
    {
        // Latin-1 gives every byte a character, so a name that is not UTF-8 cannot spoil the
        // decoding. Lines are split at CR LF, and sorting makes the result independent of the
        // order in which the run met the entries.
        QStringList warnings;
        for (const QString& line : QString::fromLatin1(log).split(QStringLiteral("\r\n"))) {
            if (line.startsWith(QStringLiteral("Warning: left out ")))
                warnings.append(line);
        }
        warnings.sort();
        return warnings;
    }

    QMap<QByteArray, QByteArray> m_sourceBefore;
};

TEST_F(MixedSourceTest, OrdinaryPackageHoldsEveryFileUnderItsOwnBytesAndNoLink)
{
    ASSERT_EQ(Run({m_tree.Path(QStringLiteral("Plant")), m_tree.Path(QStringLiteral("out"))}), kExitPacked)
        << m_errors.toStdString();

    // The raw form is needed here: it shows a link as a link, where Snapshot would read through it
    // and hide that it was packed as one.
    const QMap<QByteArray, QByteArray> package = RawSnapshot(m_tree.Path(QStringLiteral("out")));
    for (auto it = package.begin(); it != package.end(); ++it) {
        EXPECT_FALSE(it.value().startsWith("-> ")) << it.key().toStdString();
        EXPECT_NE(it.value(), QByteArray("<other>")) << it.key().toStdString();
    }
    // value() gives empty bytes for a missing key, so a file that was not packed fails here just
    // as one with wrong content does.
    EXPECT_EQ(package.value("Unit1/caf\xE9.txt"), QByteArray("notes"));
    EXPECT_EQ(package.value("Docs\xFF/n\xFE.txt"), QByteArray("odd"));
    // The site under its own bytes was found and prepared like the others: a new site GUID.
    const QStringList uids = Texts(package.value("Unit\xE9/CubeMapMeta.xml"), "//Qarn:Uid");
    ASSERT_EQ(uids.size(), 1);
    EXPECT_TRUE(kGuid.match(uids.first()).hasMatch()) << uids.first().toStdString();
    EXPECT_NE(uids, Texts(m_sourceBefore.value("Unit\xE9/CubeMapMeta.xml"), "//Qarn:Uid"));
    EXPECT_EQ(package.value("Unit1/relative.txt"), QByteArray("notes"));
    EXPECT_EQ(package.value("Unit1/absolute.txt"), QByteArray("notes"));
    // Read from the folder the link points to. Its subfolders have entries as well, so the package
    // must repeat the folder structure and not only the files.
    const QMap<QByteArray, QByteArray> library = RawSnapshot(m_tree.Path(QStringLiteral("Library")));
    for (auto it = library.begin(); it != library.end(); ++it)
        EXPECT_EQ(package.value("Unit1/Library/" + it.key()), it.value()) << it.key().toStdString();
    for (const char* leftOut : {"Unit1/loop", "Unit1/dangling.txt", "Unit1/pipe"})
        EXPECT_FALSE(package.contains(leftOut)) << leftOut;

    EXPECT_EQ(SortedWarnings(m_tree.ReadFile(QStringLiteral("out/PackLog.txt"))), ExpectedWarnings());
    // No exception is made for SWLocation.xml here; only the Global test sets that file aside.
    EXPECT_EQ(RawSnapshot(m_tree.Path(QStringLiteral("Plant"))), m_sourceBefore);
    ExpectVerifies(m_tree.Path(QStringLiteral("out")));
}

// The files of a zip archive by the stored bytes of their names, read by Python's zipfile.
QMap<QByteArray, QByteArray> ArchiveFiles(const QString& path)
{
    // Python decodes a stored name as UTF-8 if flag bit 0x800 is set and as cp437 otherwise.
    // Encoding it back the same way restores the stored bytes, since cp437 maps each byte to a
    // character of its own: E9 becomes a Greek theta and then E9 again. Name and content are
    // printed as hex, so spaces and line breaks in them cannot break the line format.
    static const char* const kScript =
        "import sys, zipfile\n"
        "with zipfile.ZipFile(sys.argv[1]) as z:\n"
        "    for i in z.infolist():\n"
        "        if i.is_dir(): continue\n"
        "        raw = i.filename.encode('utf-8' if i.flag_bits & 0x800 else 'cp437')\n"
        "        print(raw.hex(), z.read(i).hex())\n";
    QProcess python;
    python.start(QStringLiteral("python3"), {QStringLiteral("-c"), QString::fromLatin1(kScript), path});
    // If python3 is absent or takes over a minute, the map comes back empty or incomplete, and the
    // callers' checks for expected files fail.
    python.waitForFinished(60000);
    QMap<QByteArray, QByteArray> files;
    for (const QByteArray& line : python.readAllStandardOutput().split('\n')) {
        const QList<QByteArray> fields = line.split(' ');
        // An empty file still gives two fields, the second one empty, and is kept. The empty piece
        // after the last line break gives one field and is dropped.
        if (fields.size() == 2)
            files.insert(QByteArray::fromHex(fields.at(0)), QByteArray::fromHex(fields.at(1)));
    }
    return files;
}

TEST_F(MixedSourceTest, ArchiveHoldsEveryFileUnderItsOwnBytes)
{
    ASSERT_EQ(Run({QStringLiteral("--global"), m_tree.Path(QStringLiteral("Plant")),
                   m_tree.Path(QStringLiteral("out"))}),
              kExitPacked)
        << m_errors.toStdString();

    const QMap<QByteArray, QByteArray> archive = ArchiveFiles(m_tree.Path(QStringLiteral("out/Archive/Plant.zpk")));
    EXPECT_EQ(archive.value("Plant/Unit1/caf\xE9.txt"), QByteArray("notes"));
    EXPECT_EQ(archive.value("Plant/Docs\xFF/n\xFE.txt"), QByteArray("odd"));
    EXPECT_EQ(archive.value("Plant/Unit1/relative.txt"), QByteArray("notes"));
    EXPECT_EQ(archive.value("Plant/Unit1/absolute.txt"), QByteArray("notes"));
    EXPECT_TRUE(archive.contains("Plant/Unit\xE9/CubeMapMeta.xml"));
    const QMap<QByteArray, QByteArray> library = RawSnapshot(m_tree.Path(QStringLiteral("Library")));
    for (auto it = library.begin(); it != library.end(); ++it) {
        // ArchiveFiles skips folder entries, so folders of the library have nothing to be compared
        // with.
        if (it.value() != "<folder>") {
            EXPECT_EQ(archive.value("Plant/Unit1/Library/" + it.key()), it.value()) << it.key().toStdString();
        }
    }
    for (auto it = archive.begin(); it != archive.end(); ++it) {
        for (const char* leftOut : {"/loop", "/dangling.txt", "/pipe"})
            EXPECT_FALSE(it.key().contains(leftOut)) << it.key().toStdString();
    }

    // The log lies in the package location, beside the Archive folder and not inside the archive.
    EXPECT_EQ(SortedWarnings(m_tree.ReadFile(QStringLiteral("out/PackLog.txt"))), ExpectedWarnings());
    // The scan-world file is written into the source by design; nothing else changed.
    QMap<QByteArray, QByteArray> source = RawSnapshot(m_tree.Path(QStringLiteral("Plant")));
    // Removed from both sides, because the file may be new or rewritten. Removing a key that is
    // not there does nothing, so both cases work.
    source.remove("SWLocation.xml");
    QMap<QByteArray, QByteArray> before = m_sourceBefore;
    before.remove("SWLocation.xml");
    EXPECT_EQ(source, before);
    ExpectVerifies(m_tree.Path(QStringLiteral("out/Archive/Plant.zpk")));
}
// Roots whose names are not UTF-8: the source folder, the package location, or both, in both
// kinds of run, through the real program with its arguments as the shell passes them.
struct ByteRootRow {
    // Becomes part of the test's name, so it must be unique among the rows and use only characters
    // GoogleTest accepts there, such as letters and digits.
    const char* rowName;
    QByteArray source;    // the source folder's name, in the file system's bytes
    QByteArray location;  // the package location's name
    bool global;
};

class ByteRootTest : public EndToEndTest, public ::testing::WithParamInterface<ByteRootRow> {
protected:
    void SetUp() override
    {
        EndToEndTest::SetUp();
        // The sample is copied under its plain name first and then renamed, as CopyTree takes its
        // paths as text.
        ASSERT_TRUE(RenamePath(m_tree.Path(QStringLiteral("Plant")), NativePath::FromNative(Root(GetParam().source))));
    }

    QByteArray Root(const QByteArray& name) const
    {
        // Joins bytes without going through text, so a name such as loc\xFF reaches the program
        // unchanged. Source and location both lie directly in the test's tree.
        return NativePathBytes(m_tree.Path()) + '/' + name;
    }

    // Runs the program with `arguments` as they are, no text conversion on the way; its
    // output and messages land in m_rawOutput and m_rawErrors. The exit status, -1 when it
    // did not end by itself.
    int RunWithBytes(const std::vector<QByteArray>& arguments)
    {
        // Both files lie in the tree next to the source and the location, so they do not show up
        // in the listings the tests check.
        const QByteArray outputPath = NativePathBytes(m_tree.Path(QStringLiteral("stdout")));
        const QByteArray errorsPath = NativePathBytes(m_tree.Path(QStringLiteral("stderr")));
        // This vector owns the bytes that argv points into. It must be complete before the
        // pointers are taken and stay unchanged until the child has started, or they would dangle.
        std::vector<QByteArray> all{QByteArray(FERROLO_CLI_PATH)};
        all.insert(all.end(), arguments.begin(), arguments.end());
        std::vector<char*> argv;
        for (QByteArray& argument : all)
            argv.push_back(argument.data());
        // execv finds the end of the arguments by this null pointer.
        argv.push_back(nullptr);
        // The strings and the pointer array are built before the fork, so the child only has to
        // open files, redirect and start the program. If the start fails, _exit ends the child
        // with 127 at once; otherwise a second copy of the test program would carry on.
        const pid_t child = ::fork();
        if (child == 0) {
            const int input = ::open("/dev/null", O_RDONLY);
            // O_TRUNC empties the file on each call, so a second run in the same test does not see
            // the first one's output.
            const int output = ::open(outputPath.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            const int errors = ::open(errorsPath.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            ::dup2(input, 0);
            ::dup2(output, 1);
            ::dup2(errors, 2);
            ::execv(argv[0], argv.data());
            ::_exit(127);
        }
        int status = 0;
        if (child < 0 || ::waitpid(child, &status, 0) != child)
            return -1;
        // Read only after waitpid has returned, when the program has written all it will write.
        ReadWholeFile(PathFromNativeBytes(outputPath), m_rawOutput);
        ReadWholeFile(PathFromNativeBytes(errorsPath), m_rawErrors);
        // A program ended by a signal has no exit status of its own and is reported as -1, the
        // same as a failed fork or wait.
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    std::vector<QByteArray> Arguments() const
    {
        std::vector<QByteArray> arguments{"--yes"};
        if (GetParam().global)
            arguments.push_back("--global");
        arguments.push_back(Root(GetParam().source));
        arguments.push_back(Root(GetParam().location));
        return arguments;
    }

    QByteArray m_rawOutput;
    QByteArray m_rawErrors;
};

TEST_P(ByteRootTest, RunPacksUnderTheRootsOwnBytes)
{
    const ByteRootRow& row = GetParam();
    ASSERT_EQ(RunWithBytes(Arguments()), kExitPacked) << m_rawErrors.toStdString();
    // Qt writes a warning with this class name to the error output when a match is tried with an
    // invalid expression. The exit status alone would not reveal it.
    EXPECT_FALSE(m_rawErrors.contains("QRegularExpression")) << m_rawErrors.toStdString();
    const QByteArray location = Root(row.location);
    const QString locationPath = PathFromNativeBytes(location);
    // The bytes must survive the way to QString and back, as the checks below reach the location
    // through locationPath.
    EXPECT_EQ(NativePathBytes(PathFromNativeBytes(location)), location);
    if (!row.global) {
        // The package folder is the location itself, printed as its own bytes.
        EXPECT_EQ(m_rawOutput, location + '\n');
        for (const char* name : {"GeoTags.xml", "SharedData", "Unit1", "Unit2"})
            EXPECT_TRUE(FolderHasEntry(locationPath, QString::fromLatin1(name))) << name;
        ExpectVerifies(locationPath);
        return;
    }
    // The archive is named after the source folder, byte for byte: the GlobalBoth row expects
    // loc\xFF/Archive/Pl\xE4nt.zpk.
    const QByteArray archive = location + "/Archive/" + row.source + ".zpk";
    EXPECT_EQ(m_rawOutput, archive + '\n');
    EXPECT_EQ(ListEntryNames(locationPath + QStringLiteral("/Archive")),
              QStringList{PathFromNativeBytes(row.source + ".zpk")});
    // Read through a plain name: the readers take their path as text.
    const QString copy = m_tree.Path(QStringLiteral("check.zpk"));
    ASSERT_TRUE(CopyFileTo(PathFromNativeBytes(archive), copy));
    const QMap<QByteArray, QByteArray> files = ArchiveFiles(copy);
    // Without this check an archive that could not be read would pass the loop below, which has
    // nothing to test in an empty map.
    ASSERT_FALSE(files.isEmpty());
    for (auto it = files.begin(); it != files.end(); ++it)
        EXPECT_TRUE(it.key().startsWith(row.source + '/')) << it.key().toStdString();
    EXPECT_TRUE(files.contains(row.source + "/SitesInfo.xml"));
    EXPECT_TRUE(files.contains(row.source + "/SWLocation.xml"));
    ExpectVerifies(copy);
}

TEST_P(ByteRootTest, SecondRunIsRefusedWhileTheLocationIsLocked)
{
    const ByteRootRow& row = GetParam();
    // The folder a run locks: the Global location, or the package folder of an ordinary run,
    // which is the location itself.
    const QString locked = PathFromNativeBytes(Root(row.location));
    // The folder is made beforehand because the lock is taken on it before any run has created it.
    ASSERT_TRUE(std::filesystem::create_directory(ToFsPath(locked)));
    CFolderLock other;
    // Held by the test process while the program runs as a child, so the refusal shows that the
    // lock works between processes.
    ASSERT_EQ(other.Acquire(locked), CFolderLock::Result::Acquired);
    EXPECT_EQ(RunWithBytes(Arguments()), kExitRefused);
    EXPECT_TRUE(m_rawErrors.contains("is being packed by another run")) << m_rawErrors.toStdString();
    // The refused run must leave nothing behind in the folder, and the lock still held at this
    // point must not show as an entry either.
    EXPECT_EQ(ListEntryNames(locked), QStringList());
    // The same arguments must succeed once the lock is gone, which shows that the lock was the
    // reason for the refusal and that an existing empty location is accepted.
    other.Release();
    EXPECT_EQ(RunWithBytes(Arguments()), kExitPacked) << m_rawErrors.toStdString();
}

// Both tests run for each row. When adding names, mind that a \x escape takes in all hex digits
// that follow: in Pl\xE4nt the n ends it, but a letter from a to f would be read as part of the
// number.
INSTANTIATE_TEST_SUITE_P(
    Roots, ByteRootTest,
    ::testing::Values(ByteRootRow{"SourceLatin1", "Pl\xE4nt", "out", false},
                      ByteRootRow{"LocationInvalidByte", "Plant", "loc\xFF", false},
                      ByteRootRow{"GlobalSourceLatin1", "Pl\xE4nt", "out", true},
                      ByteRootRow{"GlobalLocationInvalidByte", "Plant", "loc\xFF", true},
                      ByteRootRow{"GlobalBoth", "Pl\xE4nt", "loc\xFF", true}),
    [](const ::testing::TestParamInfo<ByteRootRow>& info) { return std::string(info.param.rowName); });

#endif

} // namespace
