#pragma once

#include <juce_core/juce_core.h>

// The parameter IDs in host order, and the texts hosts show for the float parameters.
namespace params
{

enum Index
{
    mode,
    stages,
    rate,
    sync,
    div,
    shape,
    depth,
    center,
    feedback,
    spread,
    warmth,
    stereo,
    direction,
    tone,
    duck,
    mix,
    output,
    gainMatch,
    compare,
    quality,
    key,
    count
};

inline constexpr const char* kIds[count] = {
    "mode",   "stages",   "rate",   "sync",       "div",     "shape",     "depth",
    "center", "feedback", "spread", "warmth",     "stereo",  "direction", "tone",
    "duck",   "mix",      "output", "gain_match", "compare", "quality",   "key",
};

// A choice index from a raw float: truncated toward zero and kept inside [0, last] (NaN gives 0, so
// a corrupt value can never index outside a table).
inline int choiceIndex (float raw, int last)
{
    if (! (raw >= 0.0f))
        return 0;
    return raw >= (float) last ? last : (int) raw;
}

// Value-to-text functions (plain value, host's maximum length which is ignored).
juce::String percentText (float value, int maximumLength);
juce::String rateText (float value, int maximumLength);
juce::String centerText (float value, int maximumLength);
juce::String signedPercentText (float value, int maximumLength);
juce::String degreesText (float value, int maximumLength);
juce::String toneText (float value, int maximumLength);
juce::String decibelText (float value, int maximumLength);

} // namespace params
