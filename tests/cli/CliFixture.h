// A fixture for the command-line tests: a copy of the bundled sample (examples/Plant and the
// Library folder its markup links to) in a temporary folder that also holds the markup store
// and the settings folder, a way to run the program in-process or as the real binary, and a
// picture of the whole tree to show that nothing changed.
#pragma once

#include "cli/CommandLine.h"
#include "common/TempTree.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

class CliFixture : public ::testing::Test {
protected:
    void SetUp() override;

    // Runs the program in-process; standard output and error collect in m_output and m_errors,
    // and `typed` is what the user types (read only where `terminal` has a terminal input).
    int Run(const QStringList& arguments, TerminalState terminal = {},
            const QString& typed = QString());
    // Runs the real binary with pipes for all three streams.
    int RunBinary(const QStringList& arguments);

    // m_output as a JSON object; fails the test when it is not one JSON document.
    QJsonObject OutputJson() const;
    // m_output as a JSON array; fails the test when it is not one JSON array.
    QJsonArray OutputJsonList() const;
    // The problems of a check's JSON report in m_output, as "path|text" lines.
    QStringList OutputProblemLines() const;

    QString Sample() const { return m_tree.Path(QStringLiteral("Plant")); }
    QString Out() const { return m_tree.Path(QStringLiteral("out")); }

    TempTree m_tree;
    QString m_output;
    QString m_errors;
};
