// The dry run counts what the run then takes: the same sites, files, bytes, pack-log lines and
// questions, on sources with links (inside and outside the source, to files, folders and
// sites), names that are not UTF-8 or that Windows cannot take, and entries the copy leaves out
// (pipes, links that point nowhere or back up, also inside a folder the Global package drops
// and at the top), and on what the run decides where it writes and about what it gathers.
#include "CliFixture.h"

#include "common/Fifo.h"
#include "common/FileLinks.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonObject>

#include <quazip/quazip.h>

#include <functional>

namespace {

struct SourceCase {
    const char* name;
    std::function<bool(TempTree&)> prepare;  // false: the system cannot make this source
};

class DryRunMatchesRunTest : public CliFixture,
                             public ::testing::WithParamInterface<std::tuple<SourceCase, bool>> {};

// The lines of a pack log, without its summary; none when there is no log.
QStringList PackLogLines(const QString& path)
{
    QFile file(path);
    if (path.isEmpty() || !file.open(QIODevice::ReadOnly))
        return {};
    QStringList lines = QString::fromLatin1(file.readAll()).split(QStringLiteral("\r\n"));
    // An empty line, the summary and the line end after it close the log.
    return lines.mid(0, std::max(0, int(lines.size()) - 3));
}

QStringList Sorted(QStringList lines)
{
    lines.sort();
    return lines;
}

QStringList Strings(const QJsonValue& array)
{
    QStringList strings;
    for (const QJsonValue& value : array.toArray())
        strings.append(value.toString());
    return strings;
}

TEST_P(DryRunMatchesRunTest, CountsWhatTheRunTakes)
{
    const SourceCase& source = std::get<0>(GetParam());
    const bool global = std::get<1>(GetParam());
    if (!source.prepare(m_tree))
        GTEST_SKIP() << "this system cannot make the source";
    QStringList options{QStringLiteral("--json"), QStringLiteral("--yes")};
    if (global)
        options << QStringLiteral("--global");

    const int dryStatus = Run(QStringList(options) << QStringLiteral("--dry-run") << Sample() << Out());
    ASSERT_TRUE(dryStatus == kExitPacked || dryStatus == kExitPackedWithErrors) << m_output.toStdString();
    const QJsonObject report = OutputJson();
    const QJsonObject foreseen = report.value(QStringLiteral("copy")).toObject();

    const int status = Run(QStringList(options) << Sample() << Out());
    ASSERT_EQ(status, dryStatus) << m_output.toStdString() << m_errors.toStdString();
    const QJsonObject result = OutputJson();
    const QJsonObject counts = result.value(QStringLiteral("counts")).toObject();

    EXPECT_EQ(report.value(QStringLiteral("sites")).toArray().size(),
              counts.value(QStringLiteral("sites")).toInt());
    EXPECT_EQ(foreseen.value(QStringLiteral("files")).toDouble(),
              counts.value(QStringLiteral("files")).toDouble());
    EXPECT_EQ(foreseen.value(QStringLiteral("bytes")).toDouble(),
              counts.value(QStringLiteral("bytes")).toDouble());
    // The entries the copy leaves out are the warnings both foresee and log.
    EXPECT_EQ(report.value(QStringLiteral("warnings")).toArray().size(),
              counts.value(QStringLiteral("warnings")).toInt());
    // Line for line, whichever step logs them.
    const QStringList foreseenLines = Strings(report.value(QStringLiteral("errors")))
                                      + Strings(report.value(QStringLiteral("warnings")));
    EXPECT_EQ(Sorted(foreseenLines),
              Sorted(PackLogLines(result.value(QStringLiteral("log")).toString())));
    // The questions it foresees are the ones the run asks, word for word.
    const QJsonArray questions = report.value(QStringLiteral("questions")).toArray();
    EXPECT_EQ(m_errors.count(QStringLiteral(" [y/N] ")), questions.size()) << m_errors.toStdString();
    for (const QJsonValue& question : questions) {
        const QString asked = question.toObject().value(QStringLiteral("text")).toString();
        EXPECT_TRUE(m_errors.contains(QStringLiteral(": ") + asked + QStringLiteral(" [y/N] y\n")))
            << asked.toStdString() << "\n" << m_errors.toStdString();
    }
}

bool WriteIn(TempTree& tree, const char* path, const QByteArray& content)
{
    tree.WriteFile(QString::fromUtf8(path), content);
    return true;
}

// Unit1's markup with the sample's GUID and one mv:Url element for each of `links`.
bool LinkFromUnit1(TempTree& tree, const QStringList& links)
{
    QByteArray markup = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                        "<mv:Markups xmlns:mv=\"urn:brenlow:vantora:markup\">\n"
                        "  <mv:GUID>3F2A9C10-6B1D-4E8A-9C3B-0A1B2C3D4E5F</mv:GUID>\n";
    for (const QString& link : links)
        markup += "  <mv:Markup><mv:Url>" + link.toUtf8() + "</mv:Url></mv:Markup>\n";
    markup += "</mv:Markups>\n";
    return WriteIn(tree, "Plant/Unit1/markup.xml", markup);
}

// Unit1's metadata with `guid` as its site GUID.
bool GiveUnit1Guid(TempTree& tree, const char* guid)
{
    return WriteIn(tree, "Plant/Unit1/CubeMapMeta.xml",
                   QByteArray("<?xml version=\"1.0\"?>\n<Qarn:CubeMapMeta xmlns:Qarn=\"urn:brenlow:qarn\">"
                              "<Qarn:Uid>") + guid + "</Qarn:Uid></Qarn:CubeMapMeta>\n");
}

const SourceCase kSources[] = {
    {"sample", [](TempTree&) { return true; }},
    {"link_to_a_folder_inside",
     [](TempTree& tree) { return MakeLink(QStringLiteral("Docs"), tree.Path(QStringLiteral("Plant/DocsAgain"))); }},
    {"link_to_a_site_folder",
     [](TempTree& tree) { return MakeLink(QStringLiteral("Unit1"), tree.Path(QStringLiteral("Plant/Unit3"))); }},
    {"link_to_a_file",
     [](TempTree& tree) {
         return MakeLink(QStringLiteral("Unit1/Vantora.xml"), tree.Path(QStringLiteral("Plant/Unit1.xml")));
     }},
    {"link_to_a_folder_outside",
     [](TempTree& tree) { return MakeLink(tree.Path(QStringLiteral("Library")), tree.Path(QStringLiteral("Plant/Library"))); }},
    {"link_into_an_image_folder",
     [](TempTree& tree) {
         return WriteIn(tree, "Plant/Stock/a.png", "png")
                && MakeLink(QStringLiteral("../Stock"), tree.Path(QStringLiteral("Plant/Unit1/moreimages")));
     }},
    {"names_that_are_not_utf8",
     [](TempTree& tree) {
         return WriteIn(tree, "Plant/Docs/x.txt", "12345")
                && RenamePath(tree.Path(QStringLiteral("Plant/Docs/x.txt")),
                              tree.Path(QStringLiteral("Plant/Docs/")) + PathFromNativeBytes("caf\xe9.txt"));
     }},
    {"link_to_a_file_outside",
     [](TempTree& tree) {
         tree.WriteFile(QStringLiteral("Private/key.pem"), "secret");
         return MakeLink(tree.Path(QStringLiteral("Private/key.pem")), tree.Path(QStringLiteral("Plant/Unit1/key.pem")));
     }},
    {"names_windows_cannot_take",
     [](TempTree& tree) {
         return WriteIn(tree, "Plant/Docs/..\\..\\evil.bat", "bat") && WriteIn(tree, "Plant/Docs/CON/a.txt", "a")
                && WriteIn(tree, "Plant/Docs/Readme.txt", "1") && WriteIn(tree, "Plant/Docs/README.TXT", "2")
                && WriteIn(tree, ("Plant/Docs/" + std::string(250, 'd') + "/notes.txt").c_str(), "long");
     }},
    {"location_file_a_killed_run_left",
     [](TempTree& tree) { return WriteIn(tree, "Plant/SWLocation.xml.ferrolo-0123456789ab", "<?xml version="); }},
    // The store file beside the store, which the GUID climbs to, is never read: the site
    // keeps its own markup, whose links are gathered.
    {"guid_that_climbs_out_of_the_store",
     [](TempTree& tree) {
         return GiveUnit1Guid(tree, "../evil")
                && WriteIn(tree, "data/evil.xml",
                           "<mv:Markups xmlns:mv=\"m\"><mv:Url>/nowhere/evil.pdf</mv:Url></mv:Markups>");
     }},
    {"stored_markup_that_is_a_pipe",
     [](TempTree& tree) {
         return tree.MakeFolder(QStringLiteral("data/Vantora")).size() > 0
                && MakeFifo(tree.Path(QStringLiteral("data/Vantora/3f2a9c10-6b1d-4e8a-9c3b-0a1b2c3d4e5f.xml")))
                && GiveUnit1Guid(tree, "3f2a9c10-6b1d-4e8a-9c3b-0a1b2c3d4e5f");
     }},
    {"stored_markup_that_is_a_folder",
     [](TempTree& tree) {
         return tree.MakeFolder(QStringLiteral("data/Vantora/3F2A9C10-6B1D-4E8A-9C3B-0A1B2C3D4E5F.xml")).size() > 0;
     }},
    {"site_metadata_that_does_not_load",
     [](TempTree& tree) { return WriteIn(tree, "Plant/Unit1/CubeMapMeta.xml", "<Qarn:CubeMapMeta"); }},
    {"site_metadata_without_a_guid",
     [](TempTree& tree) { return WriteIn(tree, "Plant/Unit1/CubeMapMeta.xml", "<CubeMapMeta/>"); }},
    {"markup_that_does_not_load",
     [](TempTree& tree) { return WriteIn(tree, "Plant/Unit1/markup.xml", "<mv:Markups"); }},
    {"links_into_system_folders",
     [](TempTree& tree) {
         return QFile::exists(QStringLiteral("/proc/version"))
                && LinkFromUnit1(tree, {QStringLiteral("/proc/version"), QStringLiteral("/dev/zero"),
                                        QStringLiteral("/proc/self/environ")});
     }},
    {"link_through_a_link_into_a_system_folder",
     [](TempTree& tree) {
         return MakeLink(QStringLiteral("/dev/zero"), tree.Path(QStringLiteral("Library/zero.bin")))
                && LinkFromUnit1(tree, {QStringLiteral("..\\..\\Library\\zero.bin")});
     }},
    {"link_to_a_pipe_a_folder_and_a_link_to_nothing",
     [](TempTree& tree) {
         return MakeFifo(tree.Path(QStringLiteral("Library/pipe.txt")))
                && MakeLink(QStringLiteral("missing.pdf"), tree.Path(QStringLiteral("Library/gone.pdf")))
                && LinkFromUnit1(tree, {QStringLiteral("..\\..\\Library\\pipe.txt"),
                                        QStringLiteral("..\\..\\Library\\gone.pdf"),
                                        QStringLiteral("..\\Docs")});
     }},
    // A '?' is a character of the name: the link finds no file, not ab.txt.
    {"link_whose_name_holds_a_question_mark",
     [](TempTree& tree) {
         return WriteIn(tree, "Plant/Docs/ab.txt", "ab")
                && LinkFromUnit1(tree, {QStringLiteral("..\\Docs\\a?.txt"), QStringLiteral("..\\Docs\\a*")});
     }},
    {"names_with_a_colon_or_a_device_name",
     [](TempTree& tree) { return WriteIn(tree, "Plant/Docs/a:b.txt", "ab") && WriteIn(tree, "Plant/Docs/CON.txt", "con"); }},
    // What the Global package drops with its folder says nothing there; an ordinary one warns.
    {"pipe_and_link_nowhere_in_an_image_folder",
     [](TempTree& tree) {
         return tree.MakeFolder(QStringLiteral("Plant/Unit1/moreimages")).size() > 0
                && MakeFifo(tree.Path(QStringLiteral("Plant/Unit1/moreimages/pipe")))
                && MakeLink(QStringLiteral("missing.png"), tree.Path(QStringLiteral("Plant/Unit1/moreimages/gone.png")));
     }},
    {"pipe_link_nowhere_and_style_sheet_at_the_top",
     [](TempTree& tree) {
         return MakeFifo(tree.Path(QStringLiteral("Plant/pipe")))
                && MakeLink(QStringLiteral("missing.pdf"), tree.Path(QStringLiteral("Plant/gone.pdf")))
                && WriteIn(tree, "Plant/viewer.css", "css");
     }},
    {"pipe_and_links_nowhere_or_back_up",
     [](TempTree& tree) {
         return MakeFifo(tree.Path(QStringLiteral("Plant/Docs/pipe")))
                && MakeLink(QStringLiteral("missing.pdf"), tree.Path(QStringLiteral("Plant/Docs/gone.pdf")))
                && MakeLink(QStringLiteral(".."), tree.Path(QStringLiteral("Plant/Docs/up")));
     }},
};

INSTANTIATE_TEST_SUITE_P(
    Sources, DryRunMatchesRunTest,
    ::testing::Combine(::testing::ValuesIn(kSources), ::testing::Bool()),
    [](const ::testing::TestParamInfo<std::tuple<SourceCase, bool>>& info) {
        return std::string(std::get<0>(info.param).name)
               + (std::get<1>(info.param) ? "_global" : "_ordinary");
    });

// The sample's GeoTags.xml replaced by one geotag for each of `links`.
bool WriteGeoTags(TempTree& tree, const QStringList& links)
{
    QByteArray geoTags = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<GeoTags>\n";
    for (const QString& link : links)
        geoTags += "  <GeoTag><Name>tag</Name><Link>" + link.toUtf8() + "</Link></GeoTag>\n";
    geoTags += "</GeoTags>\n";
    return WriteIn(tree, "Plant/GeoTags.xml", geoTags);
}

// What a run decides about what it finds where it writes and about what it gathers: the
// questions before it empties the package folder or replaces an archive, the sites it walks,
// the site map's sites, the stored markup, the geotag links and the names of gathered files.
const SourceCase kRunDecisions[] = {
    {"package_folder_with_an_earlier_run",
     [](TempTree& tree) { return WriteIn(tree, "out/old.txt", "earlier work") && WriteIn(tree, "out/Sub/a.txt", "a"); }},
    {"archive_no_run_made",
     [](TempTree& tree) { return WriteIn(tree, "out/Archive/Plant.zpk", "somebody's archive"); }},
    {"site_without_metadata",
     [](TempTree& tree) { return WriteIn(tree, "Plant/Unit3/Vantora.xml", "<Vantora/>"); }},
    {"site_metadata_that_is_a_pipe",
     [](TempTree& tree) {
         return QFile::remove(tree.Path(QStringLiteral("Plant/Unit1/CubeMapMeta.xml")))
                && MakeFifo(tree.Path(QStringLiteral("Plant/Unit1/CubeMapMeta.xml")));
     }},
    {"site_metadata_that_points_nowhere",
     [](TempTree& tree) {
         return QFile::remove(tree.Path(QStringLiteral("Plant/Unit1/CubeMapMeta.xml")))
                && MakeLink(QStringLiteral("missing.xml"), tree.Path(QStringLiteral("Plant/Unit1/CubeMapMeta.xml")));
     }},
    {"linked_file_names_windows_cannot_hold",
     [](TempTree& tree) {
         return WriteIn(tree, "Library/CON.pdf", "con") && WriteIn(tree, "Library/a:b.txt", "colon")
                && WriteIn(tree, "Library/ends in a dot.", "dot")
                && LinkFromUnit1(tree, {QStringLiteral("..\\..\\Library\\CON.pdf"),
                                        QStringLiteral("..\\..\\Library\\a:b.txt"),
                                        QStringLiteral("..\\..\\Library\\ends in a dot.")});
     }},
    {"geotag_links",
     [](TempTree& tree) {
         return WriteIn(tree, "Library/CON.pdf", "con")
                && WriteGeoTags(tree, {QStringLiteral("..\\Docs\\gate.jpg"), QStringLiteral("..\\Docs\\gone.jpg"),
                                       QStringLiteral("..\\..\\Library\\Pump P-7.jpg"),
                                       QStringLiteral("..\\..\\Library\\CON.pdf"), QStringLiteral("/proc/version"),
                                       QStringLiteral("http://www.brenlow.example/office")});
     }},
    {"stored_markup_that_does_not_load",
     [](TempTree& tree) { return WriteIn(tree, "data/Vantora/3F2A9C10-6B1D-4E8A-9C3B-0A1B2C3D4E5F.xml", "<mv:Markups"); }},
    {"stored_markup_that_points_nowhere",
     [](TempTree& tree) {
         return tree.MakeFolder(QStringLiteral("data/Vantora")).size() > 0
                && MakeLink(QStringLiteral("missing.xml"),
                            tree.Path(QStringLiteral("data/Vantora/3F2A9C10-6B1D-4E8A-9C3B-0A1B2C3D4E5F.xml")));
     }},
    // One file under two paths, and another file of the same name.
    {"links_to_one_name_by_other_paths",
     [](TempTree& tree) {
         return WriteIn(tree, "Library/Docs/Pump manual.txt", "another manual")
                && MakeLink(QStringLiteral("Pump manual.txt"), tree.Path(QStringLiteral("Library/manual.txt")))
                && LinkFromUnit1(tree, {QStringLiteral("../../Library/Pump manual.txt"),
                                        QStringLiteral("..\\..\\Library\\manual.txt"),
                                        QStringLiteral("..\\..\\Library\\Docs\\Pump manual.txt")});
     }},
    {"geotags_that_do_not_load",
     [](TempTree& tree) { return WriteIn(tree, "Plant/GeoTags.xml", "<GeoTags"); }},
};

INSTANTIATE_TEST_SUITE_P(
    RunDecisions, DryRunMatchesRunTest,
    ::testing::Combine(::testing::ValuesIn(kRunDecisions), ::testing::Bool()),
    [](const ::testing::TestParamInfo<std::tuple<SourceCase, bool>>& info) {
        return std::string(std::get<0>(info.param).name)
               + (std::get<1>(info.param) ? "_global" : "_ordinary");
    });

// What a killed Global run left of its SWLocation.xml write, beside the sites: the dry run
// leaves it where it is and makes no Archive folder; the run removes it and archives none of it.
class LeftOverLocationFileTest : public CliFixture, public ::testing::WithParamInterface<bool> {};

TEST_P(LeftOverLocationFileTest, IsNeverArchivedAndGoesWithTheNextRun)
{
    const bool dryRun = GetParam();
    const QString leftOver = QStringLiteral("Plant/SWLocation.xml.ferrolo-0123456789ab");
    m_tree.WriteFile(leftOver, "<?xml version=");
    QStringList arguments{QStringLiteral("--yes"), QStringLiteral("--global")};
    if (dryRun)
        arguments << QStringLiteral("--dry-run");

    const int status = Run(arguments << Sample() << Out());

    ASSERT_TRUE(status == kExitPacked || status == kExitPackedWithErrors) << m_output.toStdString();
    EXPECT_EQ(m_tree.Exists(leftOver), dryRun);
    const QString archive = m_tree.Path(QStringLiteral("out/Archive/Plant.zpk"));
    if (dryRun) {
        EXPECT_FALSE(m_tree.Exists(QStringLiteral("out/Archive")));
        return;
    }
    QuaZip zip(archive);
    ASSERT_TRUE(zip.open(QuaZip::mdUnzip));
    const QStringList names = zip.getFileNameList();
    EXPECT_TRUE(names.contains(QStringLiteral("Plant/Unit1/Vantora.xml"))) << names.join('\n').toStdString();
    for (const QString& name : names)
        EXPECT_FALSE(name.contains(QStringLiteral(".ferrolo-"))) << name.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Runs, LeftOverLocationFileTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "dry_run" : "run");
                         });

} // namespace
