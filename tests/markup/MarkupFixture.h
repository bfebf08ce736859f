// Shared set-up of the markup tests: a run context over a real temporary source folder,
// package folder and shared data folder, with the markup store ($XDG_DATA_HOME) pointed into
// the same temporary tree; plus small readers for the XML the steps write.
#pragma once

#include "pack/FerroloDlg.h"
#include "common/ScriptedHost.h"
#include "common/TempTree.h"
#include "common/Unchangeable.h"
#include "platform/PathRules.h"

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>
#include <pugixml.hpp>

class MarkupTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_hadDataHome = qEnvironmentVariableIsSet("XDG_DATA_HOME");
        m_oldDataHome = qgetenv("XDG_DATA_HOME");
        qputenv("XDG_DATA_HOME", QFile::encodeName(tree.MakeFolder(QStringLiteral("appdata"))));

        run.m_strSourceFolder = tree.MakeFolder(QStringLiteral("Source"));
        run.m_strPackageFolder = tree.MakeFolder(QStringLiteral("Package"));
        run.m_strSharedDataName = QStringLiteral("SharedData");
        run.m_strSharedDataFolder = tree.MakeFolder(QStringLiteral("Package/SharedData"));
    }

    void TearDown() override
    {
        if (m_hadDataHome)
            qputenv("XDG_DATA_HOME", m_oldDataHome);
        else
            qunsetenv("XDG_DATA_HOME");
    }

    // A packaged site Package/<name> with metadata holding `guid`, listed in the run.
    QString AddPackagedSite(const QString& name, const QString& guid = QStringLiteral("old-guid"))
    {
        const QString folder = tree.WriteSite(QStringLiteral("Package/") + name, guid);
        run.m_arrSiteFolders.append(folder);
        return folder;
    }

    // The markup that the viewer keeps on this computer for `guid`.
    QString WriteStoredMarkup(const QString& guid, const QByteArray& content)
    {
        return tree.WriteFile(QStringLiteral("appdata/Vantora/") + guid + QStringLiteral(".xml"),
                              content);
    }

    QString StorePath(const QString& guid) const
    {
        return tree.Path(QStringLiteral("appdata/Vantora/") + guid + QStringLiteral(".xml"));
    }

    // A markup.xml with `body` inside its root and a GUID element.
    static QByteArray MarkupXml(const QByteArray& body, const QByteArray& guid = "old-guid")
    {
        return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
               "<mv:Markup xmlns:mv=\"urn:vantora:markup\">\n"
               "  <mv:GUID>" + guid + "</mv:GUID>\n" + body + "</mv:Markup>\n";
    }

    // A link element of the given name whose text is `link`.
    static QByteArray LinkXml(const char* element, const QString& link)
    {
        return QByteArray("  <mv:Mark><") + element + ">" + link.toUtf8() + "</" + element
               + "></mv:Mark>\n";
    }

    // The texts of the elements that `xpath` selects in the file, in document order.
    static QStringList TextsOf(const QString& path, const char* xpath)
    {
        QStringList texts;
        pugi::xml_document document;
        if (!document.load_file(QFile::encodeName(path).constData()))
            return {QStringLiteral("<not loadable>")};
        for (const pugi::xpath_node& node : document.select_nodes(xpath))
            texts.append(QString::fromUtf8(node.node().text().get()));
        return texts;
    }

    static QString SharedLink(const QString& storedName)
    {
        return QStringLiteral("..\\SharedData\\") + storedName;
    }

    // True when `lines` is the one line `line` followed by the reason an unchangeable folder
    // gives, in the system's words (the immutable flag refuses as "Operation not permitted",
    // missing permissions as "Permission denied").
    static ::testing::AssertionResult IsRefusedLine(const QStringList& lines, const QString& line)
    {
        for (const char* reason : {": Operation not permitted", ": Permission denied"}) {
            if (lines == QStringList{line + QLatin1String(reason)})
                return ::testing::AssertionSuccess();
        }
        return ::testing::AssertionFailure() << "expected " << line.toStdString()
                                             << ": <reason>, got "
                                             << lines.join(QLatin1Char('|')).toStdString();
    }

    TempTree tree;
    ScriptedHost host;
    CFerroloDlg run{host};

private:
    bool m_hadDataHome = false;
    QByteArray m_oldDataHome;
};
