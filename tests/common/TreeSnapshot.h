// Every file of a folder tree with its bytes, so a test can show that a run left the user's
// source exactly as it was.
#pragma once

#include <QByteArray>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QMap>
#include <QString>

using TreeSnapshot = QMap<QString, QByteArray>;

// The tree below `folder`: relative paths of its files, folders and links with their content
// (a folder as "<folder>", a link as "-> target"). Pipes and devices are named, never read.
inline TreeSnapshot SnapshotOf(const QString& folder)
{
    TreeSnapshot snapshot;
    const QDir root(folder);
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        const QFileInfo info = it.fileInfo();
        const QString name = root.relativeFilePath(info.filePath());
        if (info.isSymLink()) {
            snapshot.insert(name, "-> " + info.symLinkTarget().toUtf8());
        } else if (info.isDir()) {
            snapshot.insert(name, "<folder>");
        } else if (!info.isFile()) {
            snapshot.insert(name, "<special>");
        } else {
            QFile file(info.filePath());
            snapshot.insert(name, file.open(QIODevice::ReadOnly) ? file.readAll() : "<unreadable>");
        }
    }
    return snapshot;
}
