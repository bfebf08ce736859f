// Shared set-up of the packing tests: a run context on a scripted host over a real temporary
// folder tree, and readable checks of the messages it showed.
#pragma once

#include "pack/FerroloDlg.h"
#include "common/ScriptedHost.h"
#include "common/TempTree.h"
#include "support/Messages.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>

// Bytes as a string, so that a failed comparison shows the text with its CR and LF.
inline std::string Bytes(const QByteArray& bytes)
{
    return bytes.toStdString();
}

class PackTest : public ::testing::Test {
protected:
    // The two fields as the user typed them: every step exchanges them into the run context.
    void SetFields(const QString& source, const QString& package)
    {
        host.sourceField = source;
        host.packageField = package;
    }

    // A source folder `name` with the sites `sites` (each with both marker files).
    QString WriteSource(const QString& name, const QStringList& sites)
    {
        tree.MakeFolder(name);
        for (const QString& site : sites)
            tree.WriteSite(name + QLatin1Char('/') + site, QStringLiteral("guid-") + site);
        return tree.Path(name);
    }

    // The texts of the messages shown, in order.
    QStringList Texts() const { return host.MessageTexts(); }

    static QString Text(unsigned id) { return LoadResourceString(id); }

    TempTree tree;
    ScriptedHost host;
    CFerroloDlg dlg{host};
};

