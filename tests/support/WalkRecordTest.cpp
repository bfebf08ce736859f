// The record of a source walk, which the copy works from instead of walking again: a replay
// tells the visitor what the walk told it, in the same order, also once the record has moved
// to its file; the decisions' notes and passed entries come in their places; and what changed
// in the source between the walk and the copy is never taken as something it is not.
#include "support/ErrorRecord.h"
#include "support/FolderMeasure.h"
#include "support/TreeCopy.h"
#include "support/TreeWalk.h"
#include "support/WalkRecord.h"

#include "common/FileLinks.h"
#include "common/TempTree.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <tuple>

namespace {

// Every call a walk or a replay makes, one line each.
class EventLog : public ITreeVisitor {
public:
    // Kept in call order, so comparing two logs checks the sequence as well as the content.
    QStringList events;

    // Holds only the number of entries directly in the root, as in "root 3" for two files and one
    // folder.
    void RootListed(int count) override { events.append(QStringLiteral("root %1").arg(count)); }
    WalkStep EnterFolder(const TreeEntry& folder) override { return Add("enter", folder); }
    WalkStep LeaveFolder(const TreeEntry& folder) override { return Add("leave", folder); }
    // The line carries size and identity node after the path, as in "file a.txt 1 4711", so two
    // logs are equal only if a replay hands back the recorded identity too, not just the name.
    WalkStep VisitFile(const TreeEntry& file) override
    {
        return Add("file", file, QStringLiteral(" %1 %2").arg(file.size).arg(file.identity.node));
    }
    // The reason goes in as its enum number, so an entry left out for a different reason makes the
    // logs differ.
    WalkStep LeftOut(const TreeEntry& entry) override
    {
        return Add("left out", entry, QStringLiteral(" %1").arg(int(entry.reason)));
    }

    // Shared by the four entry callbacks. It answers Go each time, so the log itself never prunes
    // a folder or ends a walk early, and a difference between two logs comes from the walk or the
    // replay.
    WalkStep Add(const char* what, const TreeEntry& entry, const QString& more = QString())
    {
        events.append(QLatin1String(what) + QLatin1Char(' ')
                      + QString::fromUtf8(entry.relativePath) + more);
        return WalkStep::Go;
    }
};

// Name order makes the event sequence repeatable. The plain walk and the recording must both use
// these options, or their logs could differ merely because the folder listing came in another
// order.
WalkOptions Sorted()
{
    WalkOptions options;
    options.sortByName = true;
    return options;
}

// Takes no stop token, so a test that wants to stop the measuring has to call MeasureAndRecord
// itself. The warnings for left-out entries go to lines when a list is given; with the default
// null they are not collected.
bool Record(const QString& root, const std::function<EntryDecision(const TreeEntry&)>& decide,
            CWalkRecord& record, SourceMeasure& measured, QStringList* lines = nullptr)
{
    return MeasureAndRecord(root, Sorted(), decide, record, measured, lines);
}

// The default decision takes the entry and adds no notes, so a record made with it replays just
// what the walk reported.
EntryDecision TakeAll(const TreeEntry&)
{
    return EntryDecision();
}

TEST(WalkRecordTest, ReplaysWhatTheWalkToldInItsOrderAlsoFromItsFile)
{
    TempTree tree;
    // Enough entries for the record to move from memory to its file.
    for (int folder = 0; folder < 6; ++folder) {
        for (int file = 0; file < 1000; ++file)
            tree.WriteFile(QStringLiteral("src/f%1/file-%2.dat").arg(folder).arg(file), "x");
    }
    tree.WriteFile(QStringLiteral("src/top.txt"), "top");
    // The folder src/f0 exists by now because the loop wrote files into it. This target does not
    // exist, so the walk has to report the link as left out.
    ASSERT_TRUE(MakeLink(QStringLiteral("nowhere"), tree.Path(QStringLiteral("src/f0/gone"))));
    // The target is relative to the folder holding the link, so from src/f0 it leads to src/f1, a
    // folder inside the source.
    ASSERT_TRUE(MakeLink(QStringLiteral("../f1"), tree.Path(QStringLiteral("src/f0/linked"))));
    const QString source = tree.Path(QStringLiteral("src"));

    EventLog walked;
    // This direct walk is the reference. It has to see the same unchanged tree as the recording
    // below, so nothing may be written between the two.
    ASSERT_EQ(WalkTree(source, walked, Sorted()), WalkEnd::Walked);
    CWalkRecord record;
    SourceMeasure measured;
    QStringList lines;
    ASSERT_TRUE(Record(source, TakeAll, record, measured, &lines));
    EventLog replayed;
    // The empty listener has no callbacks set, so the replay must work without anyone taking notes
    // or passed entries.
    ASSERT_EQ(record.Replay(source, replayed, {}), WalkEnd::Walked);

    EXPECT_EQ(replayed.events, walked.events);
    // The link to f1 brings its files in once more.
    EXPECT_EQ(record.FileCount(), 7001u);
    // 6 folders of 1000 files, 1 top.txt and another 1000 through the link make 7001. In bytes
    // that is 7000 files of one byte plus the 3 of "top", so 7003. The link that leads nowhere
    // adds to neither.
    EXPECT_EQ(measured.files, 7001u);
    EXPECT_EQ(measured.bytes, 7003u);
    // The list must hold exactly this one warning: the link leading nowhere is reported once, with
    // its full native path, and the followed link gives no line.
    EXPECT_EQ(lines, QStringList{LeftOutWarning(
                                  QDir::toNativeSeparators(tree.Path(QStringLiteral("src/f0/gone"))),
                                  LeftOutEntry(TreeEntry(), LeftOutReason::LinkNowhere))});
}

TEST(WalkRecordTest, KeepsNotesAndPassedTopEntriesInTheirPlaceAndNothingBelowADroppedFolder)
{
    TempTree tree;
    tree.WriteFile(QStringLiteral("src/a.txt"), "a");
    tree.WriteFile(QStringLiteral("src/b.drop"), "bb");
    tree.WriteFile(QStringLiteral("src/c/inner.txt"), "ccc");
    tree.WriteFile(QStringLiteral("src/c/skip.drop/deep.txt"), "dddd");
    const QString source = tree.Path(QStringLiteral("src"));
    // Drops by the end of the name, for files and folders alike, and leaves a note for each entry
    // it is asked about. The notes therefore show which entries were put to the decision at all.
    const auto decide = [](const TreeEntry& entry) {
        const bool dropped = entry.name.endsWith(".drop");
        EntryDecision decision;
        decision.take = !dropped;
        decision.notes.append(QStringLiteral("decided ") + QString::fromUtf8(entry.relativePath));
        return decision;
    };
    CWalkRecord record;
    SourceMeasure measured;
    ASSERT_TRUE(Record(source, decide, record, measured));

    EventLog replayed;
    CWalkRecord::Listener listener;
    // Both callbacks write into the visitor's own log, which puts notes, passed entries and visits
    // into one sequence whose interleaving can be checked.
    listener.noted = [&](const QString& line) { replayed.events.append(line); };
    listener.passedTop = [&](const TreeEntry& entry) {
        replayed.events.append(QStringLiteral("passed ") + QString::fromUtf8(entry.relativePath));
    };
    ASSERT_EQ(record.Replay(source, replayed, listener), WalkEnd::Walked);

    // Each note comes just before the event of its entry. The root count of 3 includes the dropped
    // b.drop. Only b.drop gives a "passed" line, since c/skip.drop is not at the top; and there is
    // no note for deep.txt, because nothing below a dropped folder is put to the decision.
    const QStringList expected{QStringLiteral("root 3"),
                               QStringLiteral("decided a.txt"),
                               QStringLiteral("file a.txt 1"),
                               QStringLiteral("decided b.drop"),
                               QStringLiteral("passed b.drop"),
                               QStringLiteral("decided c"),
                               QStringLiteral("enter c"),
                               QStringLiteral("decided c/inner.txt"),
                               QStringLiteral("file c/inner.txt 3"),
                               QStringLiteral("decided c/skip.drop"),
                               QStringLiteral("leave c")};
    QStringList events;
    // The identities differ from tree to tree; the sizes say enough here.
    for (QString event : replayed.events) {
        // Keeps the fields 0 to 2, so "file a.txt 1 4711" becomes "file a.txt 1". This relies on
        // the names in this tree having no spaces.
        if (event.startsWith(QLatin1String("file ")))
            event = event.section(QLatin1Char(' '), 0, 2);
        events.append(event);
    }
    EXPECT_EQ(events, expected);
    // The measure counts what is dropped too: it is the data set.
    EXPECT_EQ(measured.files, 4u);
    // The four files hold 1 + 2 + 3 + 4 bytes, including deep.txt inside the dropped folder.
    EXPECT_EQ(measured.bytes, 10u);
    // Only a.txt and c/inner.txt were taken, with 1 + 3 bytes, so the record's own totals describe
    // what a copy would write rather than the whole source.
    EXPECT_EQ(record.FileCount(), 2u);
    EXPECT_EQ(record.ByteCount(), 4u);
}

// Between the walk and the copy another program changes the source.
struct ChangeRow {
    const char* name;
    // Returns whether the change really took place, so that a removal or link that failed ends the
    // test instead of letting it run on an unchanged source.
    std::function<bool(TempTree& tree)> change;
    // The copy's warnings, by the path below the source and the reason's text.
    QStringList leftOut;
    QStringList copied;  // besides a.txt and z.txt, which are always copied
};

// GoogleTest finds this overload through the type's namespace and prints the row's name when a
// case fails, instead of its raw bytes.
void PrintTo(const ChangeRow& row, std::ostream* out)
{
    *out << row.name;
}

// A replaced entry carries the "changed" text while one that is gone gives its bare path. A folder
// is reported once, under its own path, and not again for the x.txt in it. An added file gives no
// warning, as the record does not know it.
const ChangeRow kChangeRows[] = {
    {"FileReplacedByALinkOutside",
     [](TempTree& tree) {
         return QFile::remove(tree.Path(QStringLiteral("src/doc.txt")))
                && MakeLink(tree.Path(QStringLiteral("outside/secret.txt")), tree.Path(QStringLiteral("src/doc.txt")));
     },
     {QStringLiteral("doc.txt: changed while it was read")},
     {QStringLiteral("sub/x.txt")}},
    {"FileRemoved",
     [](TempTree& tree) { return QFile::remove(tree.Path(QStringLiteral("src/doc.txt"))); },
     {QStringLiteral("doc.txt")},
     {QStringLiteral("sub/x.txt")}},
    {"FolderReplacedByALinkOutside",
     [](TempTree& tree) {
         // The folder outside also has an x.txt, so a copy that followed the new link would find a
         // file at the recorded path sub/x.txt and bring in foreign content.
         return QDir(tree.Path(QStringLiteral("src/sub"))).removeRecursively()
                && MakeLink(tree.Path(QStringLiteral("outside")), tree.Path(QStringLiteral("src/sub")));
     },
     {QStringLiteral("sub: changed while it was read")},
     {QStringLiteral("doc.txt")}},
    {"FolderRemoved",
     [](TempTree& tree) { return QDir(tree.Path(QStringLiteral("src/sub"))).removeRecursively(); },
     {QStringLiteral("sub")},
     {QStringLiteral("doc.txt")}},
    {"FileAdded",
     [](TempTree& tree) {
         tree.WriteFile(QStringLiteral("src/sub/new.txt"), "new");
         return true;
     },
     {},
     {QStringLiteral("doc.txt"), QStringLiteral("sub/x.txt")}},
};

// The number in the tuple is the worker count for the copy.
class RecordedCopyTest : public ::testing::TestWithParam<std::tuple<ChangeRow, int>> {};

TEST_P(RecordedCopyTest, TakesOnlyWhatTheWalkSawAndIsStillThere)
{
#ifdef Q_OS_WIN
    GTEST_SKIP() << "the walk tells no file identity on Windows";
#endif
    const ChangeRow& row = std::get<0>(GetParam());
    TempTree tree;
    tree.WriteFile(QStringLiteral("outside/secret.txt"), "outside content");
    tree.WriteFile(QStringLiteral("outside/x.txt"), "outside x");
    tree.WriteFile(QStringLiteral("src/a.txt"), "a");
    tree.WriteFile(QStringLiteral("src/doc.txt"), "the walk saw this");
    tree.WriteFile(QStringLiteral("src/sub/x.txt"), "x");
    tree.WriteFile(QStringLiteral("src/z.txt"), "z");
    const QString source = tree.Path(QStringLiteral("src"));
    const QString copy = tree.MakeFolder(QStringLiteral("copy"));
    CWalkRecord record;
    SourceMeasure measured;
    // The order matters: the record has to be complete before the change is made, so that the copy
    // works from a state the source no longer has.
    ASSERT_TRUE(Record(source, TakeAll, record, measured));
    ASSERT_TRUE(row.change(tree));

    TreeCopyRules rules;
    rules.workers = std::get<1>(GetParam());
    QStringList leftOut;
    // Only the Replaced reason gets a suffix; the other reasons leave the path alone. A row
    // expects at most one line, so the exact comparison below does not depend on the order in
    // which workers finish.
    rules.leftOut = [&](const TreeEntry& entry) {
        QString line = QString::fromUtf8(entry.relativePath);
        if (entry.reason == LeftOutReason::Replaced)
            line += QStringLiteral(": changed while it was read");
        leftOut.append(line);
    };
    ErrorRecord failure;
    // A vanished or replaced entry is left out and the copy still ends as Copied; it does not
    // count as a failure of the whole.
    ASSERT_EQ(CopyRecordedTree(record, source, copy, rules, CStopToken::Never(), nullptr, &failure),
              TreeCopyEnd::Copied)
        << failure.Text().toStdString();

    EXPECT_EQ(leftOut, row.leftOut);
    // In name order a.txt comes before the changed entries and z.txt after them, so z.txt shows
    // that the copy carried on past the gap. Comparing with the source after the change is sound
    // because no row lists a changed path as copied.
    for (const QString& path : QStringList{QStringLiteral("a.txt"), QStringLiteral("z.txt")} + row.copied)
        EXPECT_EQ(tree.ReadFile(QStringLiteral("copy/") + path), tree.ReadFile(QStringLiteral("src/") + path)) << path.toStdString();
    for (const QString& path : {QStringLiteral("doc.txt"), QStringLiteral("sub/x.txt"), QStringLiteral("sub/new.txt")}) {
        // No row lists sub/new.txt as copied, so its absence is checked every time; the other two
        // are checked where the row changed them.
        if (!row.copied.contains(path)) {
            EXPECT_FALSE(QFileInfo::exists(tree.Path(QStringLiteral("copy/") + path))) << path.toStdString();
        }
    }
}

// Each of the five changes runs with 1 and with 4 workers, ten cases in all, named like
// FileRemoved_WalkingThread and FileRemoved_Pool.
INSTANTIATE_TEST_SUITE_P(Changes, RecordedCopyTest,
                         ::testing::Combine(::testing::ValuesIn(kChangeRows), ::testing::Values(1, 4)),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).name)
                                    + (std::get<1>(info.param) > 1 ? "_Pool" : "_WalkingThread");
                         });

TEST(RecordedCopyStopTest, EndsStoppedWithNothingCopiedWhenAskedBeforeItBegins)
{
    TempTree tree;
    tree.WriteFile(QStringLiteral("src/a.txt"), "a");
    tree.WriteFile(QStringLiteral("src/sub/b.txt"), "b");
    const QString source = tree.Path(QStringLiteral("src"));
    const QString copy = tree.MakeFolder(QStringLiteral("copy"));
    CWalkRecord record;
    SourceMeasure measured;
    ASSERT_TRUE(Record(source, TakeAll, record, measured));
    CStopToken stop;
    // Requested only after recording succeeded, so the stop can affect nothing but the copy.
    stop.Request();

    EXPECT_EQ(CopyRecordedTree(record, source, copy, TreeCopyRules(), stop), TreeCopyEnd::Stopped);
    EXPECT_FALSE(QFileInfo::exists(tree.Path(QStringLiteral("copy/sub/b.txt"))));
}

TEST(RecordedCopyStopTest, MeasureStopsWhenAsked)
{
    TempTree tree;
    tree.WriteFile(QStringLiteral("src/a.txt"), "a");
    CWalkRecord record;
    SourceMeasure measured;
    CStopToken stop;
    stop.Request();

    // False here means stopped, although the folder is readable and TakeAll refuses nothing. A
    // caller must not copy from a record after this result.
    EXPECT_FALSE(MeasureAndRecord(tree.Path(QStringLiteral("src")), Sorted(), TakeAll, record,
                                  measured, nullptr, stop));
}

} // namespace
