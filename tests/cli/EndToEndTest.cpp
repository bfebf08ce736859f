// Both commands end to end on a copy of the bundled sample (examples/Plant and the Library
// folder its markup links to), run as a user would run them: through the command-line program.
#include "cli/CommandLine.h"
#include "common/TempTree.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QMap>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <pugixml.hpp>
#include <quazip/quazip.h>
#include <quazip/quazipfile.h>

namespace {

// Every file below `root` with its bytes, keyed by the path relative to `root`.
QMap<QString, QByteArray> Snapshot(const QString& root)
{
    QMap<QString, QByteArray> files;
    QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile file(path);
        if (file.open(QIODevice::ReadOnly))
            files.insert(QDir(root).relativeFilePath(path), file.readAll());
    }
    return files;
}

void CopyTree(const QString& from, const QString& to)
{
    QDir().mkpath(to);
    const QMap<QString, QByteArray> files = Snapshot(from);
    for (auto it = files.begin(); it != files.end(); ++it) {
        const QString path = to + QLatin1Char('/') + it.key();
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(it.value());
    }
}

QStringList Texts(const QByteArray& xml, const char* query)
{
    pugi::xml_document document;
    document.load_buffer(xml.constData(), size_t(xml.size()));
    QStringList texts;
    for (const pugi::xpath_node& node : document.select_nodes(query))
        texts.append(QString::fromUtf8(node.node().text().get()));
    return texts;
}

const QRegularExpression kGuid(QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$"));

class EndToEndTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        qputenv("XDG_DATA_HOME", m_tree.Path(QStringLiteral("data")).toUtf8());
        qputenv("XDG_CONFIG_HOME", m_tree.Path(QStringLiteral("config")).toUtf8());
        CopyTree(QStringLiteral(FERROLO_EXAMPLES_DIR "/Plant"), m_tree.Path(QStringLiteral("Plant")));
        CopyTree(QStringLiteral(FERROLO_EXAMPLES_DIR "/Library"), m_tree.Path(QStringLiteral("Library")));
    }

    int Run(const QStringList& arguments)
    {
        QString none;
        QTextStream input(&none);
        QTextStream output(&m_output);
        QTextStream errors(&m_errors);
        return RunFerrolo(arguments, TerminalState{}, input, output, errors);
    }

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
    const QMap<QString, QByteArray> sourceBefore = Snapshot(m_tree.Path(QStringLiteral("Plant")));

    ASSERT_EQ(Run({m_tree.Path(QStringLiteral("Plant")), m_tree.Path(QStringLiteral("out"))}),
              kExitPacked)
        << m_errors.toStdString();

    EXPECT_EQ(Snapshot(m_tree.Path(QStringLiteral("Plant"))), sourceBefore);
    EXPECT_FALSE(m_tree.Exists(QStringLiteral("out/PackLog.txt")));

    QStringList guids;
    for (const QString& site : {QStringLiteral("Unit1"), QStringLiteral("Unit2")}) {
        const QStringList uids = Texts(Package(site + QStringLiteral("/CubeMapMeta.xml")), "//Qarn:Uid");
        ASSERT_EQ(uids.size(), 1);
        EXPECT_TRUE(kGuid.match(uids.first()).hasMatch()) << uids.first().toStdString();
        guids.append(uids.first());
        const QByteArray markup = Package(site + QStringLiteral("/markup.xml"));
        EXPECT_EQ(Texts(markup, "//mv:GUID"), QStringList{uids.first()});
        for (const char* query : {"//mv:Url", "//mv:Link", "//mv:HREF"}) {
            for (const QString& link : Texts(markup, query)) {
                if (!link.contains(QLatin1String("brenlow.example"))) {
                    EXPECT_TRUE(link.startsWith(QStringLiteral("..\\SharedData\\"))) << link.toStdString();
                }
            }
        }
        EXPECT_TRUE(Package(site + QStringLiteral("/MorvathXUI.xslt"))
                        .contains("\r\n            MV_Control.LoadMarks(markupFilename, true)\r\n"));
    }
    EXPECT_NE(guids.at(0), guids.at(1));
    // Unit1's markup came from the store; its one link was gathered like the others.
    EXPECT_EQ(Texts(Package(QStringLiteral("Unit1/markup.xml")), "//mv:Url"),
              QStringList{QStringLiteral("..\\SharedData\\gate.jpg")});

    QStringList shared = QDir(m_tree.Path(QStringLiteral("out/SharedData"))).entryList(QDir::Files);
    shared.sort();
    EXPECT_EQ(shared, (QStringList{QStringLiteral("Valve V-101 datasheet.txt"), QStringLiteral("gate.jpg"),
                                   QStringLiteral("photo.jpg")}));
    EXPECT_EQ(Package(QStringLiteral("SharedData/gate.jpg")), m_tree.ReadFile(QStringLiteral("Plant/Docs/gate.jpg")));
}

TEST_F(EndToEndTest, GlobalRunLeavesOnlyTheArchiveWithTheFilteredPackage)
{
    ASSERT_EQ(Run({QStringLiteral("--global"), m_tree.Path(QStringLiteral("Plant")),
                   m_tree.Path(QStringLiteral("out"))}),
              kExitPacked)
        << m_errors.toStdString();
    // The sample links two different photo.jpg; the Global package keeps one of them and the
    // pack log says which replaced which.
    EXPECT_EQ(QDir(m_tree.Path(QStringLiteral("out"))).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
              (QStringList{QStringLiteral("Archive"), QStringLiteral("PackLog.txt")}));
    EXPECT_TRUE(m_tree.ReadFile(QStringLiteral("out/PackLog.txt")).contains("photo.jpg replaced "));
    EXPECT_EQ(QDir(m_tree.Path(QStringLiteral("out/Archive"))).entryList(QDir::Files),
              QStringList{QStringLiteral("Plant.zpk")});

    QuaZip zip(m_tree.Path(QStringLiteral("out/Archive/Plant.zpk")));
    ASSERT_TRUE(zip.open(QuaZip::mdUnzip));
    QMap<QString, QByteArray> entries;
    for (bool more = zip.goToFirstFile(); more; more = zip.goToNextFile()) {
        QuaZipFile file(&zip);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        entries.insert(file.getActualFileName(), file.readAll());
    }
    for (auto it = entries.begin(); it != entries.end(); ++it) {
        const QString name = it.key();
        EXPECT_TRUE(name.startsWith(QStringLiteral("Plant/"))) << name.toStdString();
        EXPECT_FALSE(name.contains(QRegularExpression(QStringLiteral("\\.(xslt|css|js)$|images/|rgb_|img_|_256\\."))))
            << name.toStdString();
    }
    for (const char* kept : {"Plant/SitesInfo.xml", "Plant/SWLocation.xml", "Plant/SharedData/",
                             "Plant/SharedData/gate.jpg", "Plant/Unit1/Cubes/pano_front.jpg",
                             "Plant/Unit1/Cubes/tile_512.dat"})
        EXPECT_TRUE(entries.contains(QString::fromUtf8(kept))) << kept;
    EXPECT_EQ(Texts(entries.value(QStringLiteral("Plant/GeoTags.xml")), "//GeoTag/Link"),
              (QStringList{QStringLiteral("..\\SharedData\\gate.jpg"),
                           QStringLiteral("http://www.brenlow.example/office")}));
    // The scan-world file was written into the source by design and packed from there.
    EXPECT_EQ(entries.value(QStringLiteral("Plant/SWLocation.xml")),
              m_tree.ReadFile(QStringLiteral("Plant/SWLocation.xml")));
}

} // namespace
