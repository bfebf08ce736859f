/*
 * Keeps the copied files in a vector and answers look-ups from two hashes of indexes into it,
 * which each added record updates in step. Choosing a name reserves nothing: it counts as taken
 * only once the caller has added the record.
 */
#include "markup/LinkedFileRecord.h"

#include <algorithm>

namespace {

// "stem (n).extension"; a name without a point has an empty stem and is all extension.
QString NumberedName(const QString& fileName, int number)
{
    // The last point splits the name: "a.tar.gz" with 1 gives "a.tar (1).gz".
    const int point = fileName.lastIndexOf(QLatin1Char('.'));
    const QString stem = point < 0 ? QString() : fileName.left(point);
    const QString extension = point < 0 ? fileName : fileName.mid(point + 1);
    return stem + QStringLiteral(" (") + QString::number(number) + QStringLiteral(").")
           + extension;
}

} // namespace

void CLinkedFileRecord::push_back(const tagStringPair& pair)
{
    const int index = static_cast<int>(m_pairs.size());
    m_pairs.push_back(pair);
    // Inserting would overwrite the index, so the check keeps the first one; the name hash below
    // relies on that overwriting.
    if (!m_firstBySource.contains(pair.strSourcePath))
        m_firstBySource.insert(pair.strSourcePath, index);
    m_latestByName.insert(pair.strStoredName, index);
}

// The numbers to try go too, so numbering restarts at 1.
void CLinkedFileRecord::clear()
{
    *this = CLinkedFileRecord();
}

std::size_t CLinkedFileRecord::size() const
{
    return m_pairs.size();
}

bool CLinkedFileRecord::empty() const
{
    return m_pairs.empty();
}

const tagStringPair& CLinkedFileRecord::operator[](std::size_t index) const
{
    return m_pairs[index];
}

const tagStringPair& CLinkedFileRecord::back() const
{
    return m_pairs.back();
}

int CLinkedFileRecord::FindSource(const QString& path) const
{
    return m_firstBySource.value(path, -1);
}

bool CLinkedFileRecord::IsNameTaken(const QString& name) const
{
    return m_latestByName.contains(name);
}

QString CLinkedFileRecord::EarlierSourceOf(const QString& storedName) const
{
    const int index = m_latestByName.value(storedName, -1);
    return index < 0 ? QString() : m_pairs[static_cast<std::size_t>(index)].strSourcePath;
}

QString CLinkedFileRecord::StoredNameFor(const QString& fileName, bool global) const
{
    // Global packages keep every file's own name; a later file of that name replaces the
    // earlier one.
    if (global || !IsNameTaken(fileName))
        return fileName;
    // A reference, so the number reached stays in the hash for the next call.
    int& number = m_firstNumberToTry[fileName];
    number = std::max(number, 1);
    QString storedName = NumberedName(fileName, number);
    // With "a.jpg" and "a (1).jpg" taken, 1 fails and 2 gives "a (2).jpg".
    while (IsNameTaken(storedName))
        storedName = NumberedName(fileName, ++number);
    return storedName;
}
