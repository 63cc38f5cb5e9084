/*
 * Turns an Artwork's 8-bit samples into PNG bytes in memory, and can also reduce a finished PNG to
 * three kinds of chunk. Encoding filters the rows, packs them into one zlib stream and wraps
 * header and data in chunks with their length in front and a CRC behind. Stripping works on
 * encoded bytes alone and shares nothing with the encoder except that layout. Nothing carries over
 * between calls apart from a CRC table built on first use.
 */
#include "Png.h"

#include <array>

namespace artgen
{

static uint32_t crc32 (const uint8_t* data, size_t size, uint32_t crc = 0)
{
    static const auto table = []
    {
        std::array<uint32_t, 256> t {};
        for (uint32_t n = 0; n < 256; ++n)
        {
            uint32_t c = n;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xedb88320U ^ (c >> 1) : c >> 1;
            t[n] = c;
        }
        return t;
    }();

    // The inversions here and at the return cancel when a previous result is passed back in as
    // crc, so a checksum can be continued over several buffers; the default 0 starts from all
    // ones, as PNG requires.
    crc = ~crc;
    for (size_t i = 0; i < size; ++i)
        crc = table[(crc ^ data[i]) & 0xff] ^ (crc >> 8);
    return ~crc;
}

static void writeBigEndian (juce::MemoryOutputStream& out, uint32_t v)
{
    const uint8_t b[4] { (uint8_t) (v >> 24), (uint8_t) (v >> 16), (uint8_t) (v >> 8), (uint8_t) v };
    out.write (b, 4);
}

static void writeChunk (juce::MemoryOutputStream& out, const char* type, const uint8_t* data, size_t size)
{
    // The CRC covers the type and the data but not the length, hence the joint buffer; the length
    // field in turn counts the data alone, so IEND writes 0 there.
    std::vector<uint8_t> body (4 + size);
    std::memcpy (body.data(), type, 4);
    // IEND passes a null pointer, which memcpy must not be given even for zero bytes.
    if (size > 0)
        std::memcpy (body.data() + 4, data, size);

    writeBigEndian (out, (uint32_t) size);
    out.write (body.data(), body.size());
    writeBigEndian (out, crc32 (body.data(), body.size()));
}

// Picks the neighbour closest to a + b - c: 50, 60, 52 gives 58, with distances 8, 2 and 6, so b
// wins. Ties must go to a, then b, because the decoder repeats the same choice.
static int paeth (int a, int b, int c)
{
    const int p = a + b - c;
    const int pa = std::abs (p - a), pb = std::abs (p - b), pc = std::abs (p - c);
    if (pa <= pb && pa <= pc)
        return a;
    return pb <= pc ? b : c;
}

// Each row gets whichever of the five filters leaves the smallest sum of residuals, the usual
// heuristic; it keeps the big noise textures a good deal smaller than no filtering would.
static std::vector<uint8_t> filterRows (const Artwork& art)
{
    const size_t bpp = (size_t) art.channels;
    const size_t rowBytes = (size_t) art.width * bpp;
    std::vector<uint8_t> out;
    out.reserve ((rowBytes + 1) * (size_t) art.height);

    std::vector<uint8_t> zero (rowBytes, 0), candidate (rowBytes), best (rowBytes);

    for (int y = 0; y < art.height; ++y)
    {
        const uint8_t* row = art.pixel (0, y);
        const uint8_t* prev = y > 0 ? art.pixel (0, y - 1) : zero.data();
        long bestScore = -1;
        uint8_t bestType = 0;

        for (uint8_t type = 0; type < 5; ++type)
        {
            long score = 0;
            for (size_t i = 0; i < rowBytes; ++i)
            {
                const int a = i >= bpp ? row[i - bpp] : 0;
                const int b = prev[i];
                const int c = i >= bpp ? prev[i - bpp] : 0;
                int predicted = 0;
                switch (type)
                {
                    case 1: predicted = a; break;
                    case 2: predicted = b; break;
                    case 3: predicted = (a + b) / 2; break;
                    case 4: predicted = paeth (a, b, c); break;
                    default: break;
                }
                // Wraps modulo 256, which the decoder undoes: 3 predicted as 5 is stored as 254
                // and scores 2 below.
                const auto r = (uint8_t) (row[i] - predicted);
                candidate[i] = r;
                score += r < 128 ? r : 256 - r;
            }
            if (bestScore < 0 || score < bestScore)
            {
                bestScore = score;
                bestType = type;
                best.swap (candidate);
            }
        }

        out.push_back (bestType);
        out.insert (out.end(), best.begin(), best.end());
    }
    return out;
}

juce::MemoryBlock encodePng (const Artwork& art)
{
    jassert (art.channels == 3 || art.channels == 4);
    jassert (art.bytes.size() == (size_t) (art.width * art.height * art.channels));

    const auto filtered = filterRows (art);

    juce::MemoryOutputStream compressed;
    {
        juce::GZIPCompressorOutputStream zlib (compressed, 9); // zlib framing (default window bits)
        zlib.write (filtered.data(), filtered.size());
        // Flushing this kind of stream finishes it, so all rows must have been written by now.
        zlib.flush();
    }

    juce::MemoryOutputStream out;
    const uint8_t signature[8] { 0x89, 'P', 'N', 'G', 0x0d, 0x0a, 0x1a, 0x0a };
    out.write (signature, 8);

    uint8_t ihdr[13] {};
    for (int i = 0; i < 4; ++i)
    {
        ihdr[i] = (uint8_t) ((uint32_t) art.width >> (24 - 8 * i));
        ihdr[4 + i] = (uint8_t) ((uint32_t) art.height >> (24 - 8 * i));
    }
    ihdr[8] = 8;                                 // bits per channel
    ihdr[9] = art.channels == 4 ? 6 : 2;         // RGBA or RGB
    ihdr[10] = ihdr[11] = ihdr[12] = 0;          // deflate, adaptive filtering, not interlaced
    writeChunk (out, "IHDR", ihdr, sizeof (ihdr));

    const auto* data = static_cast<const uint8_t*> (compressed.getData());
    const size_t size = compressed.getDataSize();
    // The zlib stream may be cut anywhere, since a decoder joins the IDAT data again: 600000 bytes
    // become chunks of 262144, 262144 and 75712.
    constexpr size_t idatLimit = 1 << 18;
    for (size_t offset = 0; offset < size; offset += idatLimit)
        writeChunk (out, "IDAT", data + offset, std::min (idatLimit, size - offset));

    writeChunk (out, "IEND", nullptr, 0);
    return out.getMemoryBlock();
}

juce::MemoryBlock keepCriticalChunks (const juce::MemoryBlock& png)
{
    const auto* data = static_cast<const uint8_t*> (png.getData());
    const size_t size = png.getSize();
    juce::MemoryBlock kept;
    if (size < 8)
        return kept;
    kept.append (data, 8);

    size_t pos = 8;
    // 12 is the size of a chunk without data: length, type and CRC, 4 bytes each.
    while (pos + 12 <= size)
    {
        const uint32_t length = (uint32_t) data[pos] << 24 | (uint32_t) data[pos + 1] << 16
                                | (uint32_t) data[pos + 2] << 8 | (uint32_t) data[pos + 3];
        const size_t total = 12 + (size_t) length;
        // A chunk that claims more bytes than remain ends the walk, and what was kept so far is
        // returned.
        if (pos + total > size)
            break;
        const juce::String type (reinterpret_cast<const char*> (data + pos + 4), 4);
        if (type == "IHDR" || type == "IDAT" || type == "IEND")
            kept.append (data + pos, total);
        pos += total;
    }
    return kept;
}

bool writePng (const Artwork& art, const juce::File& file)
{
    const auto png = encodePng (art);
    return file.replaceWithData (png.getData(), png.getSize());
}

} // namespace artgen
