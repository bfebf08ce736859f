// The zip format's fixed numbers as the archive reader and writer both hold them: record
// signatures, the fixed part of each record, the marks that send a reader to the Zip64
// records, the methods and the flags; and the reading of a record's little-endian fields.
#pragma once

#include <QtGlobal>

constexpr quint32 kLocalHeaderSignature = 0x04034b50;
constexpr quint32 kCentralHeaderSignature = 0x02014b50;
constexpr quint32 kEndSignature = 0x06054b50;
constexpr quint32 kZip64EndSignature = 0x06064b50;
constexpr quint32 kZip64LocatorSignature = 0x07064b50;
constexpr quint32 kDataDescriptorSignature = 0x08074b50;

// The fixed part of each record, before its names, extra fields and comments.
constexpr int kLocalHeaderSize = 30;
constexpr int kCentralHeaderSize = 46;
constexpr int kEndRecordSize = 22;
constexpr int kZip64LocatorSize = 20;
constexpr int kZip64EndSize = 56;

// A 16- or 32-bit field holding its largest value: the true value is in the Zip64 record.
constexpr quint64 kMax16 = 0xFFFF;
constexpr quint64 kMax32 = 0xFFFFFFFF;

constexpr quint16 kMethodStored = 0;
constexpr quint16 kMethodDeflated = 8;

constexpr quint16 kFlagEncrypted = 0x0001;
constexpr quint16 kFlagDataDescriptor = 0x0008;
constexpr quint16 kUtf8Flag = 0x0800;

constexpr quint16 kZip64ExtraId = 0x0001;

// The 16-, 32- and 64-bit little-endian field at `p`.
inline quint16 Le16(const char* p)
{
    const auto* b = reinterpret_cast<const unsigned char*>(p);
    return quint16(b[0] | (b[1] << 8));
}

inline quint32 Le32(const char* p)
{
    return quint32(Le16(p)) | (quint32(Le16(p + 2)) << 16);
}

inline quint64 Le64(const char* p)
{
    return quint64(Le32(p)) | (quint64(Le32(p + 4)) << 32);
}
