// Tells content worth deflating from content that deflate would hardly shrink (photos, packed
// tiles) by a fast deflate of its first bytes: deflate at the default level spent a quarter of
// a package archive's work on such content, only for it to be stored after all.
#pragma once

#include <QtGlobal>

#include <vector>

struct libdeflate_compressor;

class CCompressibilityProbe {
public:
    CCompressibilityProbe();
    ~CCompressibilityProbe();
    CCompressibilityProbe(const CCompressibilityProbe&) = delete;
    CCompressibilityProbe& operator=(const CCompressibilityProbe&) = delete;

    // False when the fastest deflate of the first bytes of `data` saves less than one part in
    // 32 of them; true for a few bytes, which cost nothing to try, and when no fast deflate
    // could be set up.
    bool WorthDeflating(const char* data, qint64 length);

private:
    libdeflate_compressor* m_compressor;
    std::vector<char> m_output;
};
