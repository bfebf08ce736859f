#include "support/WindowsNames.h"

#include "platform/PathRules.h"

#include <algorithm>
#include <cstring>
#include <iterator>

namespace {

// Device names Windows opens instead of a file, with or without an extension. The
// superscript digits count as digits there too.
bool IsDeviceName(const QByteArray& name)
{
    QByteArray base = name.left(name.indexOf('.') < 0 ? name.size() : name.indexOf('.')).toUpper();
    // "NUL .txt" is the device as well: Windows drops the spaces before the extension.
    while (base.endsWith(' '))
        base.chop(1);
    static const char* const kDevices[] = {"CON", "PRN", "AUX", "NUL"};
    if (std::any_of(std::begin(kDevices), std::end(kDevices),
                    [&base](const char* device) { return base == device; }))
        return true;
    if (!base.startsWith("COM") && !base.startsWith("LPT"))
        return false;
    const QByteArray number = base.mid(3);
    return (number.size() == 1 && number.at(0) >= '1' && number.at(0) <= '9')
           || number == "\xC2\xB9" || number == "\xC2\xB2" || number == "\xC2\xB3";
}

// Each UTF-16 character upper-cased on its own: a character that upper-cases into several
// (such as "ß") stays as it is, as it does in the upper-case table of NTFS.
QString UpperEachCharacter(const QString& name)
{
    QString upper = name;
    for (QChar& character : upper)
        character = character.toUpper();
    return upper;
}

} // namespace

bool IsWindowsName(const QByteArray& name)
{
    if (name.isEmpty() || name.endsWith('.') || name.endsWith(' '))
        return false;
    static const char kForbidden[] = "\\<>:\"|?*";
    for (const char byte : name) {
        const auto value = static_cast<unsigned char>(byte);
        if (value < 0x20 || std::memchr(kForbidden, byte, sizeof kForbidden - 1))
            return false;
    }
    return !IsDeviceName(name);
}

QString WindowsSameNameForm(const QString& name)
{
    return UpperEachCharacter(name.normalized(QString::NormalizationForm_C));
}

WindowsNameClash CompareAsWindows(const QString& a, const QString& b)
{
    if (a == b || WindowsSameNameForm(a) != WindowsSameNameForm(b))
        return WindowsNameClash::None;
    if (UpperEachCharacter(a) == UpperEachCharacter(b))
        return WindowsNameClash::LetterCase;
    if (a.normalized(QString::NormalizationForm_C) == b.normalized(QString::NormalizationForm_C))
        return WindowsNameClash::Normalisation;
    return WindowsNameClash::CaseAndNormalisation;
}

WindowsListedName::WindowsListedName(QString listed)
    : name(std::move(listed)), upper(UpperEachCharacter(name))
{
}

bool WindowsListedName::operator<(const WindowsListedName& other) const
{
    // A shorter name that upper-cases into the start of the other comes first; names Windows
    // takes for the same are ordered by their own characters, so the order is total.
    if (upper != other.upper)
        return upper < other.upper;
    return name < other.name;
}

bool ListedBeforeOnWindows(const QString& a, const QString& b)
{
    return WindowsListedName(a) < WindowsListedName(b);
}

void SortAsWindowsLists(QStringList& paths)
{
    std::vector<std::pair<WindowsListedName, QString>> named;
    named.reserve(size_t(paths.size()));
    for (QString& path : paths)
        named.emplace_back(WindowsListedName(LastPathComponent(path)), std::move(path));
    std::stable_sort(named.begin(), named.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    for (int i = 0; i < paths.size(); ++i)
        paths[i] = std::move(named[size_t(i)].second);
}
