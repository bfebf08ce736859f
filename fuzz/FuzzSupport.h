// What every fuzz target shares: a scratch folder that lives as long as the process, small file
// helpers, and the check that turns a broken invariant into a crash the fuzzer keeps.
#pragma once

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>

// The folder in which a target may write; emptied of nothing between inputs, so a target
// writes the files it needs anew each time.
const QString& ScratchFolder();

// A fresh empty folder `name` inside the scratch folder (what an earlier input left is gone).
QString FreshFolder(const QString& name);

// Writes `bytes` to `path` (folders made as needed); aborts when it cannot, since the target
// would otherwise test nothing.
void WriteBytes(const QString& path, const QByteArray& bytes);
// The whole file; an empty array when it cannot be read.
QByteArray ReadBytes(const QString& path);

// The fuzz input as a byte array (a deep copy: the input must not be written).
QByteArray InputBytes(const uint8_t* data, size_t size);

// Prints `what` and aborts when `holds` is false: the fuzzer saves the input that did it.
void Require(bool holds, const char* what);
