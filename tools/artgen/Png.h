#pragma once

#include "Canvas.h"

namespace artgen
{

// Encodes an 8-bit, non-interlaced PNG holding only IHDR, IDAT and IEND. We encode ourselves rather
// than through JUCE's writer: that one adds an sBIT chunk and stores premultiplied pixels, which
// loses the exact colour of faint pixels in the glow masks.
juce::MemoryBlock encodePng (const Artwork& art);

// Keeps only IHDR, IDAT and IEND of a PNG (chunks are self-contained, so the rest just drop out).
juce::MemoryBlock keepCriticalChunks (const juce::MemoryBlock& png);

bool writePng (const Artwork& art, const juce::File& file);

} // namespace artgen
