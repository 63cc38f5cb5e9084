#pragma once

#include <algorithm>
#include <cmath>

// Levels as the panel reads them: -100 dB stands for silence.
namespace decibels
{
inline float ofGain (float gain) { return gain > 0.0f ? std::max (20.0f * std::log10 (gain), -100.0f) : -100.0f; }

inline float toGain (float dB) { return dB > -100.0f ? std::pow (10.0f, dB / 20.0f) : 0.0f; }
} // namespace decibels
