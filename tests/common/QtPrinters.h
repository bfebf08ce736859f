// How GoogleTest shows Qt's text types in a failed assertion: as the text, not as a byte dump.
// Every test file gets this header through the compiler's forced include (tests/CMakeLists.txt).
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <ostream>

inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

inline void PrintTo(const QByteArray& bytes, std::ostream* out)
{
    *out << '"' << bytes.toStdString() << '"';
}

inline void PrintTo(const QStringList& texts, std::ostream* out)
{
    *out << '{';
    for (int i = 0; i < texts.size(); ++i)
        *out << (i == 0 ? "" : ", ") << '"' << texts[i].toStdString() << '"';
    *out << '}';
}
