// A file the run writes that the disk does not take gets a pack-log line that says why: every
// kind of such line, with a write made to fail as on a full disk, keeps its start as it always
// read and ends with the system's reason.
#include "MarkupFixture.h"

#include "common/FileSizeLimit.h"

#include <QFile>

#include <functional>
#include <ostream>
#include <string>

namespace {

// Writes past this many bytes fail as on a full disk: each row's file is larger, the report
// of a row smaller.
constexpr std::uint64_t kWritableBytes = 2048;

// Text that makes a written file larger than the disk takes.
const QByteArray kFiller(4 * kWritableBytes, 'x');

// What a row expects: the line as it read before it said why, and the file whose write failed.
struct FailedWrite {
    // Ends just before ": cannot write ", which the test adds along with the path and the system's
    // reason.
    QString start;
    // Can differ from the path named in start: switching the viewer page fails on _tmp.xslt, while
    // the line begins with the page itself.
    QString writtenPath;
    // Not derivable from the first word of start: the viewer page's line begins with "Warning:"
    // and still counts as an error.
    bool countedAsError = true;
};

// The row lambdas are not members of the fixture, so the using-declarations make public the
// inherited names they need.
class WriteFailureLinesTest : public MarkupTest {
public:
    using MarkupTest::AddPackagedSite;
    using MarkupTest::MarkupXml;
    using MarkupTest::run;
    using MarkupTest::tree;
    using MarkupTest::WriteStoredMarkup;

    QString SiteFile(const QString& name) const
    {
        return tree.Path(QStringLiteral("Package/Unit1/") + name);
    }

    // Shared by two rows. Which write fails depends on the file that arrange made large: the
    // metadata stops the save, the stored markup stops the copy after it. The result and the GUID
    // are dropped because the rows check the log.
    void PrepareTheSite()
    {
        QString newGuid;
        run.PrepareSiteMarkup(tree.Path(QStringLiteral("Package/Unit1")), newGuid);
    }
};

// The work is split in two because arrange must run without the size limit, as it writes files
// above it, and act must run under it.
struct WriteFailureRow {
    const char* rowName;
    // Writes what the step reads and tells what the step's line must be.
    std::function<FailedWrite(WriteFailureLinesTest&)> arrange;
    // The step whose write fails.
    std::function<void(WriteFailureLinesTest&)> act;
};

// The row's name, for gtest's report of a failed row.
void PrintTo(const WriteFailureRow& row, std::ostream* out)
{
    *out << row.rowName;
}

class WriteFailureLineTest : public WriteFailureLinesTest,
                             public ::testing::WithParamInterface<WriteFailureRow> {};

// The step runs under the limit and its log goes out through report.txt, which is read back after
// the limit no longer applies. For the markup row, the text must be "Error: failed to save
// <markup>: cannot write <markup>: File too large", followed by "1 error(s), 0 warning(s)".
TEST_P(WriteFailureLineTest, EndsWithTheReason)
{
    // Has to stay outside the limited call: the 8192 filler bytes would not fit into 2048.
    const FailedWrite expected = GetParam().arrange(*this);
    const QString report = tree.Path(QStringLiteral("report.txt"));

    const int result = RunWithFileSizeLimit(kWritableBytes, [&] {
        GetParam().act(*this);
        // Taken after the step has run, so that the counters include its line.
        const QString counts = QStringLiteral("%1 error(s), %2 warning(s)")
                                   .arg(run.m_log.ErrorCount())
                                   .arg(run.m_log.WarningCount());
        // The report is written under the same limit, so the log lines and the counts together
        // must stay within 2048 bytes.
        QFile file(report);
        const QByteArray text = (run.m_log.Lines() + QStringList{counts}).join(QLatin1Char('\n')).toUtf8();
        return file.open(QIODevice::WriteOnly) && file.write(text) == text.size() ? 0 : 12;
    });
    if (result == -1)
        GTEST_SKIP() << "no file-size limit here";
    ASSERT_EQ(result, 0);  // 12: the report could not be written

    // "File too large" is the system's text for EFBIG, the error a write past the file-size limit
    // gives; a disk that is really full would give another reason.
    const QString line = expected.start + QStringLiteral(": cannot write ") + expected.writtenPath
                         + QStringLiteral(": File too large");
    const QString counts = expected.countedAsError ? QStringLiteral("1 error(s), 0 warning(s)")
                                                   : QStringLiteral("0 error(s), 1 warning(s)");
    // Comparing the whole text also rules out a second log line, which would stand between the
    // expected one and the counts.
    EXPECT_EQ(QString::fromUtf8(tree.ReadFile(QStringLiteral("report.txt"))),
              line + QLatin1Char('\n') + counts);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, WriteFailureLineTest,
    ::testing::Values(
        WriteFailureRow{"linked_file_copy",
                        [](WriteFailureLinesTest& test) {
                            // The copy is as large as the linked file, 8192 bytes, so it fails in
                            // the shared data folder while the original stays readable.
                            const QString linked = test.tree.WriteFile(QStringLiteral("Docs/scan.pdf"), kFiller);
                            const QString destination =
                                JoinPath(test.run.m_strSharedDataFolder, QStringLiteral("scan.pdf"));
                            return FailedWrite{QStringLiteral("Error: failed to copy ") + linked
                                                   + QStringLiteral(" to ") + destination,
                                               destination};
                        },
                        [](WriteFailureLinesTest& test) {
                            QString storedName;
                            test.run.CopyLinkedFile(test.tree.Path(QStringLiteral("Docs/scan.pdf")), storedName);
                        }},
        WriteFailureRow{"markup_save",
                        [](WriteFailureLinesTest& test) {
                            test.AddPackagedSite(QStringLiteral("Unit1"));
                            // The filler sits in an XML comment, which leaves the markup valid and
                            // is kept through loading and saving, so the rewritten file is still
                            // above the limit.
                            test.tree.WriteFile(QStringLiteral("Package/Unit1/markup.xml"),
                                                WriteFailureLinesTest::MarkupXml("<!--" + kFiller + "-->\n"));
                            const QString markup = test.SiteFile(QStringLiteral("markup.xml"));
                            return FailedWrite{QStringLiteral("Error: failed to save ") + markup, markup};
                        },
                        [](WriteFailureLinesTest& test) {
                            test.run.RewriteMarkupLinks(test.SiteFile(QStringLiteral("markup.xml")),
                                                        QStringLiteral("new-guid"));
                        }},
        WriteFailureRow{"site_metadata_save",
                        [](WriteFailureLinesTest& test) {
                            test.AddPackagedSite(QStringLiteral("Unit1"));
                            // The one Uid lets the preparation get as far as saving; the filler
                            // after it makes that save the write that fails.
                            test.tree.WriteFile(QStringLiteral("Package/Unit1/CubeMapMeta.xml"),
                                                "<Qarn:CubeMapMeta><Qarn:Uid>g1</Qarn:Uid><!--" + kFiller
                                                    + "--></Qarn:CubeMapMeta>");
                            const QString meta = test.SiteFile(QStringLiteral("CubeMapMeta.xml"));
                            return FailedWrite{QStringLiteral("Error: failed to save ") + meta, meta};
                        },
                        [](WriteFailureLinesTest& test) { test.PrepareTheSite(); }},
        WriteFailureRow{"stored_markup_copy",
                        [](WriteFailureLinesTest& test) {
                            test.AddPackagedSite(QStringLiteral("Unit1"), QStringLiteral("g1"));
                            // The store is large and the metadata small, so the metadata save
                            // earlier in the same call fits and the copy is the first write to
                            // fail.
                            const QString store = test.WriteStoredMarkup(
                                QStringLiteral("g1"), WriteFailureLinesTest::MarkupXml("<!--" + kFiller + "-->\n"));
                            const QString markup = test.SiteFile(QStringLiteral("markup.xml"));
                            return FailedWrite{QStringLiteral("Warning: failed to copy ") + store
                                                   + QStringLiteral(" to ") + markup,
                                               markup, false};
                        },
                        [](WriteFailureLinesTest& test) { test.PrepareTheSite(); }},
        WriteFailureRow{"geotags_save",
                        [](WriteFailureLinesTest& test) {
                            // The Link gives the rewrite something to work on, and the filler
                            // comment carries the saved file past the limit.
                            const QString geoTags = test.tree.WriteFile(
                                QStringLiteral("Package/GeoTags.xml"),
                                "<GeoTags><GeoTag><Link>http://example/x</Link></GeoTag><!--" + kFiller
                                    + "--></GeoTags>");
                            return FailedWrite{QStringLiteral("Error: failed to save ") + geoTags, geoTags};
                        },
                        [](WriteFailureLinesTest& test) { test.run.RewriteGeoTagLinks(); }},
        WriteFailureRow{"viewer_page_switch",
                        [](WriteFailureLinesTest& test) {
                            // The LoadMarks call stands on a line of its own after the filler and
                            // says false, so asking for true means that the whole page has to be
                            // written anew.
                            const QString page = test.tree.WriteFile(
                                QStringLiteral("Package/Unit1/MorvathXUI.xslt"),
                                "<!--" + kFiller + "-->\r\n    MV_Control.LoadMarks(markupFilename, false);\r\n");
                            // The page is switched in a file beside it, which takes its place.
                            return FailedWrite{QStringLiteral("Warning: failed to set the LoadMarks flag in ") + page,
                                               test.SiteFile(QStringLiteral("_tmp.xslt"))};
                        },
                        [](WriteFailureLinesTest& test) {
                            test.run.SetLoadMarksFlag(test.SiteFile(QStringLiteral("MorvathXUI.xslt")), true);
                        }},
        WriteFailureRow{"site_map_index_save",
                        [](WriteFailureLinesTest& test) {
                            QByteArray page;
                            // Each line is 25 bytes, so 81 lines make 2025 and the loop adds one
                            // more, stopping at 82 lines and 2050 bytes. The cast keeps the
                            // comparison signed.
                            while (page.size() <= int(kWritableBytes))
                                page += "<img src=\"SiteMap.png\">\r\n";
                            test.tree.WriteFile(QStringLiteral("Package/SiteMap.htm"), page);
                            const QString index = test.tree.Path(QStringLiteral("Package/SitesInfo.xml"));
                            return FailedWrite{QStringLiteral("Error: failed to save ") + index, index};
                        },
                        [](WriteFailureLinesTest& test) { test.run.WriteSitesInfo(); }},
        WriteFailureRow{"scan_world_save_in_the_source",
                        [](WriteFailureLinesTest& test) {
                            test.tree.WriteFile(QStringLiteral("Source/Unit1/Vantora.xml"), "<Vantora/>");
                            // The filler is a scan name and not a comment here, because the file
                            // that must grow too large is SWLocation.xml, built from values read
                            // out of this metadata.
                            test.tree.WriteFile(
                                QStringLiteral("Source/Unit1/CubeMapMeta.xml"),
                                "<Qarn:CubeMapMeta><Qarn:ScanMeta><Qarn:scanName>" + kFiller
                                    + "</Qarn:scanName></Qarn:ScanMeta><Qarn:CoordinateSystem>"
                                      "<Qarn:centerPointX>1</Qarn:centerPointX><Qarn:centerPointY>2"
                                      "</Qarn:centerPointY><Qarn:centerPointZ>3</Qarn:centerPointZ>"
                                      "</Qarn:CoordinateSystem></Qarn:CubeMapMeta>");
                            const QString locations = test.tree.Path(QStringLiteral("Source/SWLocation.xml"));
                            // The source that cannot take it costs a warning: the package gets it.
                            return FailedWrite{QStringLiteral("Warning: failed to save ") + locations,
                                               locations, false};
                        },
                        [](WriteFailureLinesTest& test) { test.run.WriteScanWorldLocations(); }},
        WriteFailureRow{"scan_world_save_in_the_package",
                        [](WriteFailureLinesTest& test) {
                            // Sets the unsaved text directly, as if the save in the source had
                            // already failed, so this row tests the package write alone. There is
                            // no further place to fall back to, and the line counts as an error.
                            test.run.m_unsavedScanWorldLocations = kFiller;
                            const QString locations = test.tree.Path(QStringLiteral("Package/SWLocation.xml"));
                            return FailedWrite{QStringLiteral("Error: failed to save ") + locations, locations};
                        },
                        [](WriteFailureLinesTest& test) { test.run.KeepScanWorldLocationsInPackage(); }}),
    [](const ::testing::TestParamInfo<WriteFailureRow>& info) { return std::string(info.param.rowName); });

} // namespace
