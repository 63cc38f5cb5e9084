#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <cmath>
#include <limits>

// What the abuse tests hold every output to. Random and extreme settings (+24 dB out, full treble,
// two resonant sections in series) legitimately reach the low thousands; a filter state that ran
// away would pass any bound.
constexpr float kRunawayBound = 1.0e4f;

// Largest magnitude in the first n samples of the first channels, or infinity if anything is not
// finite.
inline float worstSample (const juce::AudioBuffer<float>& b, int channels, int n)
{
    float worst = 0.0f;
    for (int ch = 0; ch < channels; ++ch)
        for (int i = 0; i < n; ++i)
        {
            const float y = b.getSample (ch, i);
            if (! std::isfinite (y))
                return std::numeric_limits<float>::infinity();
            worst = std::max (worst, std::abs (y));
        }
    return worst;
}

inline float worstSample (const juce::AudioBuffer<float>& b, int n)
{
    return worstSample (b, b.getNumChannels(), n);
}
