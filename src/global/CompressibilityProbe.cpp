#include "global/CompressibilityProbe.h"

#include <libdeflate.h>

#include <algorithm>

namespace {

// Enough for deflate's window to find what repeats, little beside the block it is taken from.
constexpr qint64 kSampleSize = 64 * 1024;
// Below this the probe would cost about what deflate itself costs.
constexpr qint64 kSmallestProbed = 512;

} // namespace

CCompressibilityProbe::CCompressibilityProbe() : m_compressor(libdeflate_alloc_compressor(1))
{
    if (m_compressor)
        m_output.resize(libdeflate_deflate_compress_bound(m_compressor, size_t(kSampleSize)));
}

CCompressibilityProbe::~CCompressibilityProbe()
{
    libdeflate_free_compressor(m_compressor);
}

bool CCompressibilityProbe::WorthDeflating(const char* data, qint64 length)
{
    if (!m_compressor || length < kSmallestProbed)
        return true;
    const size_t sample = size_t(std::min(length, kSampleSize));
    // Nothing written means the output would have grown past the sample's own size.
    const size_t deflated =
        libdeflate_deflate_compress(m_compressor, data, sample, m_output.data(), m_output.size());
    return deflated != 0 && deflated < sample - sample / 32;
}
