// ferrolo --verify of what a hostile or careless sender could send: the folder of a run that was
// killed, links out of the package (also named in its checksum list), pipes, a link given for
// the package, a folder without a checksum list, and a site the sender's own run warned about.
#include "CliFixture.h"

#include "cli/Reports.h"
#include "common/Fifo.h"
#include "common/FileLinks.h"
#include "common/ScriptedHost.h"
#include "pack/FerroloDlg.h"
#include "platform/NativePath.h"

#include <QCryptographicHash>
#include <QFile>
#include <QJsonArray>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <ostream>

#ifndef Q_OS_WIN

namespace {

const QString kTile = QStringLiteral("Unit1/Cubes/img_0.png");

struct Expected {
    const char* path;
    const char* text;  // a part of the problem's text
};

// The problems of the last JSON report.
QList<QJsonObject> Problems(const QJsonObject& report)
{
    QList<QJsonObject> problems;
    for (const QJsonValue& problem : report.value(QStringLiteral("problems")).toArray())
        problems.append(problem.toObject());
    return problems;
}

QString Joined(const QList<QJsonObject>& problems)
{
    QStringList lines;
    for (const QJsonObject& problem : problems)
        lines.append(problem.value(QStringLiteral("severity")).toString() + QLatin1Char(' ')
                     + problem.value(QStringLiteral("path")).toString() + QStringLiteral(": ")
                     + problem.value(QStringLiteral("text")).toString());
    return lines.join(QLatin1Char('\n'));
}

class VerifyReceivedTest : public CliFixture {
public:
    // For the damage of the table's rows.
    using CliFixture::m_tree;
    using CliFixture::Out;

    // Names that are not UTF-8 too.
    void RemoveOut()
    {
        std::error_code error;
        std::filesystem::remove_all(ToFsPath(Out()), error);
    }

    // A package of the sample in Out(), made afresh.
    QString MakePackage(bool checksums)
    {
        RemoveOut();
        QStringList arguments{Sample(), Out()};
        if (checksums)
            arguments.prepend(QStringLiteral("--checksums"));
        EXPECT_EQ(Run(arguments), kExitPacked) << m_errors.toStdString();
        return Out();
    }

    // --verify --json of `path`: its exit status, the report in `m_report`.
    int Verify(const QString& path)
    {
        const int status = Run({QStringLiteral("--verify"), QStringLiteral("--json"), path});
        m_report = OutputJson();
        return status;
    }

    // The problem at `path` whose text holds `text`, or an empty object.
    QJsonObject Find(const Expected& expected) const
    {
        for (const QJsonObject& problem : Problems(m_report)) {
            if (problem.value(QStringLiteral("path")).toString() == QString::fromUtf8(expected.path)
                && problem.value(QStringLiteral("text")).toString().contains(
                    QString::fromUtf8(expected.text)))
                return problem;
        }
        return QJsonObject();
    }

    // Gives `path` in the package's list the digest of `content`.
    void ReplaceListLine(const QString& path, const QByteArray& content)
    {
        const QByteArray digest =
            QCryptographicHash::hash(content, QCryptographicHash::Sha256).toHex();
        QByteArray list = m_tree.ReadFile(QStringLiteral("out/SHA256SUMS"));
        const QByteArray name = "  " + path.toUtf8() + '\n';
        const int at = list.indexOf(name);
        ASSERT_GE(at, 64);
        list.replace(at - 64, 64, digest);
        m_tree.WriteFile(QStringLiteral("out/SHA256SUMS"), list);
    }

protected:
    QJsonObject m_report;
};

struct HostileRow {
    const char* name;
    bool checksums;  // the package was made with --checksums
    std::function<void(VerifyReceivedTest&)> damage;
    std::vector<Expected> expected;  // the first is also the first problem said
    const char* neverNamed;          // no problem's path begins with it (what lies outside)
};

void PrintTo(const HostileRow& row, std::ostream* out)
{
    *out << row.name;
}

class VerifyHostileFolderTest : public VerifyReceivedTest,
                                public ::testing::WithParamInterface<HostileRow> {};

TEST_P(VerifyHostileFolderTest, IsDamageNamingTheFile)
{
    MakePackage(GetParam().checksums);
    GetParam().damage(*this);
    EXPECT_EQ(Verify(Out()), kExitPackedWithErrors) << m_output.toStdString();
    EXPECT_EQ(m_report.value(QStringLiteral("outcome")).toString(), QStringLiteral("problems"));
    const QList<QJsonObject> problems = Problems(m_report);
    ASSERT_FALSE(problems.isEmpty());
    EXPECT_EQ(problems.first().value(QStringLiteral("path")).toString(),
              QString::fromUtf8(GetParam().expected.front().path));
    for (const Expected& expected : GetParam().expected) {
        const QJsonObject found = Find(expected);
        EXPECT_EQ(found.value(QStringLiteral("severity")).toString(), QStringLiteral("error"))
            << expected.path << ": " << expected.text << "\n" << Joined(problems).toStdString();
    }
    if (*GetParam().neverNamed) {
        for (const QJsonObject& problem : problems)
            EXPECT_FALSE(problem.value(QStringLiteral("path")).toString().startsWith(
                QString::fromUtf8(GetParam().neverNamed)))
                << Joined(problems).toStdString();
    }
}

// What the run writes into a folder before it copies anything, found where a killed run left it.
void LeaveAKilledRun(VerifyReceivedTest& test)
{
    ScriptedHost host;
    CFerroloDlg run(host);
    run.m_strPackageFolder = test.Out();
    ASSERT_TRUE(run.MarkPackageFolder());
    QFile tile(test.Out() + QLatin1Char('/') + kTile);
    ASSERT_TRUE(tile.resize(tile.size() / 2));
    ASSERT_TRUE(QFile::remove(test.Out() + QStringLiteral("/Unit2/Vantora.xml")));
}

INSTANTIATE_TEST_SUITE_P(
    Folders, VerifyHostileFolderTest,
    ::testing::Values(
        HostileRow{"KilledRunLeftTheUnfinishedMarker", false, LeaveAKilledRun,
                   {{"PackLog.txt", "unfinished package"}}, ""},
        HostileRow{"ListedFileIsALinkOutWithTheDigestOfItsTarget", true,
                   [](VerifyReceivedTest& test) {
                       const QByteArray secret = "the recipient's own secret\n";
                       const QString target = test.m_tree.WriteFile(QStringLiteral("secret.txt"),
                                                                    secret);
                       const QString photo = test.Out() + QStringLiteral("/Docs/photo.jpg");
                       ASSERT_TRUE(QFile::remove(photo));
                       ASSERT_TRUE(MakeLink(target, photo));
                       test.ReplaceListLine(QStringLiteral("Docs/photo.jpg"), secret);
                   },
                   {{"Docs/photo.jpg", "a link out of the package"},
                    {"Docs/photo.jpg", "listed in SHA256SUMS, but leads out of the package"}},
                   ""},
        HostileRow{"FolderLinkOutIsNotWalked", true,
                   [](VerifyReceivedTest& test) {
                       test.m_tree.WriteFile(QStringLiteral("outside/a.txt"), "a");
                       test.m_tree.WriteFile(QStringLiteral("outside/deep/b.txt"), "b");
                       ASSERT_TRUE(MakeLink(test.m_tree.Path(QStringLiteral("outside")),
                                            test.Out() + QStringLiteral("/SharedData/docs")));
                   },
                   {{"SharedData/docs", "a link out of the package"}}, "SharedData/docs/"},
        HostileRow{"SiteFolderLinkedOutIsNotRead", false,
                   [](VerifyReceivedTest& test) {
                       test.m_tree.WriteSite(QStringLiteral("outside/Unit3"), QStringLiteral("x"));
                       test.m_tree.WriteFile(QStringLiteral("outside/Unit3/Vantora.xml"), "<no");
                       ASSERT_TRUE(MakeLink(test.m_tree.Path(QStringLiteral("outside/Unit3")),
                                            test.Out() + QStringLiteral("/Unit3")));
                   },
                   {{"Unit3", "a link out of the package"}}, "Unit3/"},
        HostileRow{"RelativeLinkClimbingOut", false,
                   [](VerifyReceivedTest& test) {
                       ASSERT_TRUE(MakeLink(QStringLiteral("../../Library"),
                                            test.Out() + QStringLiteral("/Docs/more")));
                   },
                   {{"Docs/more", "a link out of the package"}}, "Docs/more/"},
        HostileRow{"LinkThatLeadsNowhere", true,
                   [](VerifyReceivedTest& test) {
                       ASSERT_TRUE(MakeLink(QStringLiteral("gone.jpg"),
                                            test.Out() + QStringLiteral("/Docs/gone-link.jpg")));
                   },
                   {{"Docs/gone-link.jpg", "a link that leads nowhere"}}, ""},
        HostileRow{"PipeInThePackage", false,
                   [](VerifyReceivedTest& test) {
                       ASSERT_TRUE(MakeFifo(test.Out() + QStringLiteral("/Unit1/pipe")));
                   },
                   {{"Unit1/pipe", "a pipe"}}, ""},
        HostileRow{"ListedFileBecameAPipe", true,
                   [](VerifyReceivedTest& test) {
                       const QString css = test.Out() + QStringLiteral("/Unit1/viewer.css");
                       ASSERT_TRUE(QFile::remove(css));
                       ASSERT_TRUE(MakeFifo(css));
                   },
                   {{"Unit1/viewer.css", "a pipe"},
                    {"Unit1/viewer.css", "listed in SHA256SUMS, but is no file"}},
                   ""}),
    [](const ::testing::TestParamInfo<HostileRow>& info) { return std::string(info.param.name); });

// A link within the package is said, and the list is checked through it, as sha256sum does.
TEST_F(VerifyReceivedTest, LinkInsideThePackageIsAWarningAndIsCheckedThrough)
{
    MakePackage(true);
    const QString photo = Out() + QStringLiteral("/Docs/photo.jpg");
    const QByteArray content = m_tree.ReadFile(QStringLiteral("out/Docs/photo.jpg"));
    m_tree.WriteFile(QStringLiteral("out/Docs/photo-original.jpg"), content);
    ASSERT_TRUE(QFile::remove(photo));
    ASSERT_TRUE(MakeLink(QStringLiteral("photo-original.jpg"), photo));
    // Listed under the link's name only: its target counts as checked.
    EXPECT_EQ(Verify(Out()), kExitPacked) << m_output.toStdString();
    EXPECT_EQ(Find({"Docs/photo.jpg", "inside the package"}).value(QStringLiteral("severity")),
              QStringLiteral("warning"));
    EXPECT_EQ(m_report.value(QStringLiteral("errors")).toInt(), 0) << m_output.toStdString();

    m_tree.WriteFile(QStringLiteral("out/Docs/photo-original.jpg"), "changed");
    EXPECT_EQ(Verify(Out()), kExitPackedWithErrors);
    EXPECT_FALSE(Find({"Docs/photo.jpg", "changed"}).isEmpty()) << m_output.toStdString();
}

// The listed files are read side by side: each changed one is still said under its own name,
// in the order of the list, and the unchanged ones in between are not.
TEST_F(VerifyReceivedTest, EveryChangedFileIsSaidInTheOrderOfTheList)
{
    MakePackage(true);
    QStringList changed;
    const QList<QByteArray> lines = m_tree.ReadFile(QStringLiteral("out/SHA256SUMS")).split('\n');
    for (int i = 0; i < lines.size(); ++i) {
        const QString path = QString::fromUtf8(lines[i].mid(66));
        if (i % 2 == 0 && !path.isEmpty() && path != QStringLiteral("PackLog.txt")) {
            m_tree.WriteFile(QStringLiteral("out/") + path, "changed " + path.toUtf8());
            changed.append(path);
        }
    }
    ASSERT_GE(changed.size(), 3) << "the sample has too few files to show an order";

    EXPECT_EQ(Verify(Out()), kExitPackedWithErrors);
    QStringList said;
    for (const QJsonObject& problem : Problems(m_report)) {
        if (problem.value(QStringLiteral("text")).toString().startsWith(QStringLiteral("changed")))
            said.append(problem.value(QStringLiteral("path")).toString());
    }
    EXPECT_EQ(said, changed) << Joined(Problems(m_report)).toStdString();
}

// Without a checksum list a flipped byte cannot be seen: the verdict says what was not checked.
TEST_F(VerifyReceivedTest, FolderWithoutAListSaysItsContentsWereNotChecked)
{
    for (const bool checksums : {false, true}) {
        MakePackage(checksums);
        QFile tile(Out() + QLatin1Char('/') + kTile);
        ASSERT_TRUE(tile.open(QIODevice::ReadWrite));
        QByteArray bytes = tile.readAll();
        bytes[bytes.size() / 2] = char(~bytes.at(bytes.size() / 2));
        tile.seek(0);
        tile.write(bytes);
        tile.close();

        EXPECT_EQ(Verify(Out()), checksums ? kExitPackedWithErrors : kExitPacked);
        EXPECT_EQ(m_report.value(QStringLiteral("contentsChecked")).toBool(), checksums);
        EXPECT_EQ(Run({QStringLiteral("--verify"), Out()}),
                  checksums ? kExitPackedWithErrors : kExitPacked);
        EXPECT_EQ(m_output.contains(QStringLiteral("its files' contents were not checked (no "
                                                   "SHA256SUMS)")),
                  !checksums)
            << m_output.toStdString();
    }
    RemoveOut();
    ASSERT_EQ(Run({QStringLiteral("--global"), Sample(), Out()}), kExitPacked);
    const QString archive = Out() + QStringLiteral("/Archive/Plant.zpk");
    EXPECT_EQ(Verify(archive), kExitPacked);
    EXPECT_TRUE(m_report.value(QStringLiteral("contentsChecked")).toBool());
    // An archive without its directory has no entry read; its errors say why, not a list.
    QFile cut(archive);
    ASSERT_TRUE(cut.resize(cut.size() / 2));
    EXPECT_EQ(Verify(archive), kExitPackedWithErrors);
    EXPECT_FALSE(m_report.value(QStringLiteral("contentsChecked")).toBool());
    EXPECT_EQ(Run({QStringLiteral("--verify"), archive}), kExitPackedWithErrors);
    EXPECT_FALSE(m_output.contains(QStringLiteral("SHA256SUMS"))) << m_output.toStdString();
}

// A SWLocation.xml of the user's own that does not load is kept by the Global run for its
// location entries; the check of the archive says so and calls it no damage.
TEST_F(VerifyReceivedTest, LocationsTheRunKeptAsTheyAreAreNoDamage)
{
    m_tree.WriteFile(QStringLiteral("Plant/SWLocation.xml"),
                     "<ScanWorlds>\r\n  <ScanWorld name=\"Pump & Co\" dir=\"Unit1\"/>\r\n"
                     "</ScanWorlds>\r\n");
    ASSERT_LE(Run({QStringLiteral("--global"), Sample(), Out()}), kExitPackedWithErrors)
        << m_errors.toStdString();

    EXPECT_EQ(Verify(Out() + QStringLiteral("/Archive/Plant.zpk")), kExitPacked);
    EXPECT_FALSE(Find({"Plant/SWLocation.xml", "kept as it is"}).isEmpty()) << m_output.toStdString();
}

// A received name that holds a line feed is one line of the report, never a forged second one.
TEST_F(VerifyReceivedTest, NameWithALineFeedIsOneLineOfTheReport)
{
    MakePackage(true);
    m_tree.WriteFile(QStringLiteral("out/Unit1/evil\nError: forged"), "x");

    EXPECT_EQ(Run({QStringLiteral("--verify"), Out()}), kExitPackedWithErrors);
    const QStringList lines = m_output.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    EXPECT_FALSE(std::any_of(lines.begin(), lines.end(), [](const QString& line) {
        return line.startsWith(QStringLiteral("Error: forged"));
    })) << m_output.toStdString();
    EXPECT_TRUE(m_output.contains(QStringLiteral("evil\\nError: forged"))) << m_output.toStdString();
}

// The path given may be a link: what it leads to is checked, and the verdict says it is a link.
TEST_F(VerifyReceivedTest, LinkGivenForThePackageIsCheckedAsWhatItLeadsTo)
{
    MakePackage(true);
    const QString link = m_tree.Path(QStringLiteral("link"));
    ASSERT_TRUE(MakeLink(Out(), link));
    EXPECT_EQ(Verify(link), kExitPacked) << m_output.toStdString();
    EXPECT_EQ(m_report.value(QStringLiteral("package")).toString(), link);
    EXPECT_EQ(m_report.value(QStringLiteral("linkTarget")).toString(), Out());

    QFile tile(Out() + QLatin1Char('/') + kTile);
    ASSERT_TRUE(tile.resize(tile.size() - 1));
    EXPECT_EQ(Verify(link), kExitPackedWithErrors);
    EXPECT_FALSE(Find({kTile.toUtf8().constData(), "changed"}).isEmpty()) << m_output.toStdString();
    EXPECT_EQ(Run({QStringLiteral("--verify"), link}), kExitPackedWithErrors);
    EXPECT_TRUE(m_output.trimmed().endsWith(link + QStringLiteral(" (a link to ") + Out()
                                            + QLatin1Char(')')))
        << m_output.toStdString();

    const QString nowhere = m_tree.Path(QStringLiteral("nowhere"));
    ASSERT_TRUE(MakeLink(m_tree.Path(QStringLiteral("gone")), nowhere));
    EXPECT_EQ(Verify(nowhere), kExitRefused);
    EXPECT_EQ(m_report.value(QStringLiteral("outcome")).toString(), QStringLiteral("unreadable"));
}

TEST_F(VerifyReceivedTest, LinkGivenForAnArchiveIsSaid)
{
    ASSERT_EQ(Run({QStringLiteral("--global"), Sample(), Out()}), kExitPacked);
    const QString archive = Out() + QStringLiteral("/Archive/Plant.zpk");
    const QString link = m_tree.Path(QStringLiteral("Plant.zpk"));
    ASSERT_TRUE(MakeLink(archive, link));
    EXPECT_EQ(Verify(link), kExitPacked) << m_output.toStdString();
    EXPECT_EQ(m_report.value(QStringLiteral("kind")).toString(), QStringLiteral("archive"));
    EXPECT_EQ(m_report.value(QStringLiteral("linkTarget")).toString(), archive);
}

// Names that are not UTF-8 verify sound, with and without the list.
TEST_F(VerifyReceivedTest, PackageWithNamesThatAreNotUtf8IsSound)
{
    namespace fs = std::filesystem;
    for (const char* name : {"/Docs/caf\xE9.txt", "/d\xE9j\xE0/x.txt"}) {
        const fs::path path((QFile::encodeName(Sample()) + name).toStdString());
        std::error_code error;
        fs::create_directories(path.parent_path(), error);
        std::ofstream(path) << "x";
        ASSERT_TRUE(fs::is_regular_file(path));
    }
    for (const bool checksums : {false, true}) {
        MakePackage(checksums);
        EXPECT_EQ(Verify(Out()), kExitPacked) << m_output.toStdString();
        EXPECT_EQ(m_report.value(QStringLiteral("errors")).toInt(), 0) << m_output.toStdString();
        EXPECT_EQ(m_report.value(QStringLiteral("contentsChecked")).toBool(), checksums);
    }
}

// A site whose metadata the run could not read: the sender's run warned about it, and --verify
// says the same cause in the run's words, as a warning with the log's line; when the package's
// log does not hold that line, the same words are damage.
struct RunCauseRow {
    const char* name;
    QByteArray metadata;  // Unit2's CubeMapMeta.xml in the source
    const char* runLine;  // how the run's line begins
    const char* words;    // the cause as --verify says it
};

void PrintTo(const RunCauseRow& row, std::ostream* out)
{
    *out << row.name;
}

class VerifyRunCauseTest : public VerifyReceivedTest,
                           public ::testing::WithParamInterface<RunCauseRow> {};

TEST_P(VerifyRunCauseTest, SaysWhatTheSendersRunLogged)
{
    m_tree.WriteFile(QStringLiteral("Plant/Unit2/CubeMapMeta.xml"), GetParam().metadata);
    ASSERT_LE(Run({Sample(), Out()}), kExitPackedWithErrors) << m_errors.toStdString();
    const QByteArray log = m_tree.ReadFile(QStringLiteral("out/PackLog.txt"));
    ASSERT_TRUE(log.contains(GetParam().runLine)) << log.toStdString();

    EXPECT_EQ(Verify(Out()), kExitPacked) << m_output.toStdString();
    const QJsonObject cause = Find({"Unit2/CubeMapMeta.xml", GetParam().words});
    EXPECT_EQ(cause.value(QStringLiteral("severity")).toString(), QStringLiteral("warning"))
        << m_output.toStdString();
    const QString line = cause.value(QStringLiteral("packLogLine")).toString();
    EXPECT_TRUE(line.startsWith(QString::fromLatin1(GetParam().runLine))) << line.toStdString();
    EXPECT_TRUE(log.contains(line.toLatin1() + "\r\n"));
    // The viewer page the run therefore left alone is no damage either.
    EXPECT_EQ(Find({"Unit2/MorvathXUI.xslt", "does not load the site's markup"})
                  .value(QStringLiteral("severity")),
              QStringLiteral("warning"));

    // A log that does not hold the line: the file changed after the run.
    m_tree.WriteFile(QStringLiteral("out/PackLog.txt"), "\r\n========== Vantora Ferrolo - 0 "
                                                        "error(s), 0 warning(s) ==========\r\n");
    EXPECT_EQ(Verify(Out()), kExitPackedWithErrors);
    const QJsonObject damage = Find({"Unit2/CubeMapMeta.xml", GetParam().words});
    EXPECT_EQ(damage.value(QStringLiteral("severity")).toString(), QStringLiteral("error"))
        << m_output.toStdString();
    EXPECT_TRUE(damage.value(QStringLiteral("text")).toString().contains(
        QStringLiteral("the sender's run did not log")));
    EXPECT_TRUE(damage.value(QStringLiteral("packLogLine")).isNull());
}

INSTANTIATE_TEST_SUITE_P(
    Metadata, VerifyRunCauseTest,
    ::testing::Values(
        RunCauseRow{"NotWellFormed", "<Qarn:CubeMapMeta", "Warning: failed to open ",
                    "failed to open"},
        RunCauseRow{"WithoutAGuid",
                    "<Qarn:CubeMapMeta xmlns:Qarn=\"urn:brenlow:qarn\"/>",
                    "Warning: failed to extract the GUID in ", "failed to extract the GUID"}),
    [](const ::testing::TestParamInfo<RunCauseRow>& info) { return std::string(info.param.name); });

} // namespace

#endif
