// Builds small real folder trees in a temporary folder for tests.
#pragma once

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

class TempTree {
public:
    TempTree();
    // Removes the tree by the system's bytes: QTemporaryDir alone leaves folders whose names
    // are not UTF-8 behind.
    ~TempTree();
    TempTree(const TempTree&) = delete;
    TempTree& operator=(const TempTree&) = delete;

    // Absolute path of `relative` inside the tree (the tree's root for an empty text),
    // with the native separator.
    QString Path(const QString& relative = QString()) const;

    // Writes a file (creating its folders) and returns its absolute path.
    QString WriteFile(const QString& relative, const QByteArray& content);
    // Creates a folder with its parents and returns its absolute path.
    QString MakeFolder(const QString& relative);
    // Reads a file whole; empty when it cannot be read.
    QByteArray ReadFile(const QString& relative) const;
    bool Exists(const QString& relative) const;

    // A site folder: Vantora.xml and a CubeMapMeta.xml holding `guid` in a Qarn:Uid element.
    QString WriteSite(const QString& relative, const QString& guid);

private:
    QTemporaryDir m_dir;
};
