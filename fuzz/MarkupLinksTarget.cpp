// Arbitrary link texts in a site's markup, gathered and rewritten in a scratch tree: the run
// writes only into the shared data folder, changes nothing of the source, and every link it
// rewrites reads "..\<shared data name>\<stored name>" with a plain name of a file it made,
// and that file holds the bytes of the file the link named.
#include "FuzzSupport.h"

#include "markup/LinkedFiles.h"
#include "markup/MarkupSteps.h"
#include "support/ErrorRecord.h"
#include "support/PackLog.h"
#include "support/StopToken.h"
#include "support/XmlDocument.h"
#include "support/XmlElementTexts.h"

#include <QDirIterator>
#include <QFileInfo>
#include <QMap>

#include <pugixml.hpp>

#include <cstddef>
#include <set>
#include <vector>

namespace {

// Serves both as the name of the folder in the package and as the middle part of the expected
// links, so the two cannot drift apart.
const QString kSharedDataName = QStringLiteral("SharedData");

// Every file and folder below `root` with its size, "/" for a folder.
QMap<QString, QString> TreeOf(const QString& root)
{
    QMap<QString, QString> tree;
    // Hidden and system entries are asked for too; otherwise a dotfile or a broken link left by
    // the run would go unnoticed.
    QDirIterator entries(root, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                         QDirIterator::Subdirectories);
    while (entries.hasNext()) {
        const QFileInfo entry(entries.next());
        // Sizes are kept as text, so "/" can never equal one, and a file that turned into a folder
        // shows as a change.
        tree.insert(entry.filePath(), entry.isDir() ? QStringLiteral("/")
                                                    : QString::number(entry.size()));
    }
    return tree;
}

// The link texts of the input: one per line, at most eight.
QStringList LinkTexts(const QByteArray& input)
{
    // Empty input still gives one text, the empty one, so there is always at least one link
    // element.
    QStringList texts = QString::fromUtf8(input).split(QLatin1Char('\n'));
    while (texts.size() > 8)
        texts.removeLast();
    return texts;
}

// Puts each text into an element of its own. False means the document could not be saved.
bool WriteMarkup(const QString& path, const QStringList& texts)
{
    pugi::xml_document document;
    pugi::xml_node markups = document.append_child("mv:Markups");
    markups.append_attribute("xmlns:mv") = "urn:brenlow:vantora:markup";
    static const char* const kElements[] = {"mv:Url", "mv:HREF"};
    int element = 0;
    for (const QString& text : texts) {
        pugi::xml_node markup = markups.append_child("mv:Markup");
        // The two element names take turns: texts 0, 2 and 4 go into mv:Url, texts 1, 3 and 5 into
        // mv:HREF. The text is passed as a C string, so it ends at its first NUL byte.
        markup.append_child(kElements[element++ % 2]).text().set(text.toUtf8().constData());
    }
    return document.save_file(path.toUtf8().constData());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString root = FreshFolder(QStringLiteral("links"));
    const QString source = root + QStringLiteral("/source");
    const QString package = root + QStringLiteral("/package");
    const QString sharedData = package + QLatin1Char('/') + kSharedDataName;
    // The two files below Docs are there for links to name; their contents differ, so storing one
    // in place of the other would show in the byte comparison below.
    WriteBytes(source + QStringLiteral("/Docs/notes.txt"), "notes");
    WriteBytes(source + QStringLiteral("/Docs/photo.jpg"), "photo");
    WriteBytes(source + QStringLiteral("/Site/Vantora.xml"), "<Vantora/>");
    WriteBytes(package + QStringLiteral("/Site/Vantora.xml"), "<Vantora/>");
    const QString markupPath = package + QStringLiteral("/Site/markup.xml");
    const QStringList texts = LinkTexts(InputBytes(data, size));
    if (!WriteMarkup(markupPath, texts))
        return 0;

    CXmlElementTexts written;
    if (!written.LoadFile(markupPath, MarkupElementNames()))
        return 0;  // a text that XML cannot hold: nothing to gather
    // The texts are read back from the saved file instead of being taken from `texts`, because
    // writing and parsing XML may alter them. They are what the rewritten links are compared with.
    const std::vector<std::size_t> before = MarkupLinkElements(written);
    QStringList textsBefore;
    for (const std::size_t element : before)
        textsBefore << written.Text(element);

    // Taken after all the files of the setup are written and just before the run, so that a
    // difference can only come from the run.
    const QMap<QString, QString> treeBefore = TreeOf(root);
    CPackLog log;
    CLinkedFileRecord pairs;
    ErrorRecord storageFailure;
    MarkupRun run{log, CStopToken::Never(), nullptr, source, kSharedDataName, sharedData, pairs,
                  false, storageFailure};
    RewriteMarkupLinks(run, markupPath, QString());

    const QMap<QString, QString> treeAfter = TreeOf(root);
    for (auto entry = treeAfter.cbegin(); entry != treeAfter.cend(); ++entry) {
        // The markup itself may change its size, and new files may appear in the shared data
        // folder; everything else must stay as it was.
        if (entry.key() == markupPath || entry.key().startsWith(sharedData))
            continue;
        // For a path that was not there before, value() gives a null string, which equals neither
        // "/" nor a size. One comparison thus catches new files as well as changed ones.
        Require(treeBefore.value(entry.key()) == entry.value(),
                "a file outside the shared data folder was made or changed");
    }
    // The loop above sees only what still exists, so removals need this pass in the other
    // direction. Here the markup file is not exempt.
    for (auto entry = treeBefore.cbegin(); entry != treeBefore.cend(); ++entry)
        Require(treeAfter.contains(entry.key()), "a file of the scratch tree went away");

    std::set<QString> storedNames;
    for (std::size_t i = 0; i < pairs.size(); ++i) {
        const tagStringPair& pair = pairs[i];
        Require(IsPlainFileName(pair.strStoredName) && !pair.strStoredName.isEmpty(),
                "a stored name is not a plain file name");
        // insert() reports false in `second` for a name already present. Two records sharing a
        // name would mean that one file had taken the other's place.
        Require(storedNames.insert(pair.strStoredName).second, "two files got one stored name");
        const QString stored = sharedData + QLatin1Char('/') + pair.strStoredName;
        // Must come before the comparison: ReadBytes gives an empty array for a missing file,
        // which would pass as a copy of an empty one.
        Require(QFileInfo(stored).isFile(), "a stored name has no file in the shared data folder");
        Require(ReadBytes(stored) == ReadBytes(pair.strSourcePath),
                "a gathered file does not hold the linked file's bytes");
    }

    CXmlElementTexts rewritten;
    Require(rewritten.LoadFile(markupPath, MarkupElementNames()),
            "the rewritten markup does not load");
    // The file has to load through this second reader too, not only through the one that gathers
    // the element texts.
    Require(CXmlDocumentWrapper().LoadFile(markupPath), "the rewritten markup has no tree");
    const std::vector<std::size_t> after = MarkupLinkElements(rewritten);
    // With equal counts, position i stands for the same link before and after, which the loop
    // below relies on.
    Require(after.size() == before.size(), "the markup lost or gained link elements");
    const QString linkPrefix = QStringLiteral("..\\") + kSharedDataName + QLatin1Char('\\');
    for (size_t i = 0; i < after.size(); ++i) {
        const QString text = rewritten.Text(after[i]);
        // A link that the run left alone need not have the shared data form.
        if (text == textsBefore[static_cast<int>(i)])
            continue;
        Require(text.startsWith(linkPrefix), "a rewritten link is not of the viewer's form");
        // "..\SharedData\photo.jpg" leaves "photo.jpg" after the 14 characters of the prefix. The
        // rest must match a recorded name exactly, so a further folder in the link fails here,
        // since recorded names are plain.
        Require(storedNames.count(text.mid(linkPrefix.size())) == 1,
                "a rewritten link names no file that the run stored");
    }
    return 0;
}
