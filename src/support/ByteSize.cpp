/*
 * Turns byte amounts and counts into English text for display.
 */
#include "support/ByteSize.h"

#include <QLocale>

QString FormatBytes(quint64 bytes)
{
    static const char* const kUnits[] = {"KiB", "MiB", "GiB", "TiB", "PiB"};
    if (bytes < 1024)
        return QString::number(bytes) + QStringLiteral(" B");
    double value = double(bytes) / 1024.0;
    int unit = 0;
    // 1572864 bytes are 1536.0 KiB, then 1.5 MiB. The limit of 4 keeps `unit` inside the table, so
    // the largest amount reads "16384.0 PiB".
    while (value >= 1024.0 && unit < 4) {
        value /= 1024.0;
        ++unit;
    }
    return QString::number(value, 'f', 1) + QLatin1Char(' ') + QLatin1String(kUnits[unit]);
}

QString FormatCount(quint64 count)
{
    return QLocale(QLocale::English, QLocale::UnitedStates).toString(qulonglong(count));
}

QString FormatCounted(quint64 count, const char* one, const char* many)
{
    // Zero takes the plural word.
    return FormatCount(count) + QLatin1Char(' ') + QLatin1String(count == 1 ? one : many);
}
