#pragma once

#include "parameters/ParameterTable.h"

// The parameter snapshot the engine works from: one plain copy of the parameters per block, converted
// from the table's plain values into engine units (fractions, stage counts, Hz).

namespace ph
{

enum Mode { classic = 0, dual = 1, barber = 2 };
enum Shape { sine = 0, triangle = 1, analog = 2, random = 3, envelope = 4 };

// "stages" choice index -> stages per cascade.
inline constexpr int kStageCounts[] = { 4, 6, 8, 12, 16, 24 };

// "div" choice index -> the division's length in quarter-note beats.
inline constexpr double kSyncBeats[] = { 16.0, 8.0, 4.0, 2.0, 1.0, 2.0 / 3.0, 0.5, 1.0 / 3.0, 0.25 };

static_assert (sizeof (kStageCounts) / sizeof (int) == (size_t) params::kRows[params::stages].max + 1);
static_assert (sizeof (kSyncBeats) / sizeof (double) == (size_t) params::kRows[params::div].max + 1);

// What tempo a synchronised rate follows when no host tells one.
inline constexpr double kDefaultBpm = 120.0;

struct Params
{
    int mode;           // 0 Classic, 1 Dual, 2 Barber
    int stages;         // all-pass stages per cascade
    double rate;        // LFO rate in Hz (already tempo-synchronised when "sync" is on)
    int shape;          // 0 Sine, 1 Triangle, 2 Analog, 3 Random, 4 Envelope
    float depth;        // sweep depth, fraction
    float center;       // sweep centre position, fraction
    float feedback;     // signed fraction
    float spread;       // stage spread, fraction
    float warmth;       // saturation amount, fraction
    float stereo;       // right LFO offset in degrees
    bool direction;     // barber-pole: false Up, true Down
    float tone;         // tilt, signed fraction (negative is dark)
    float duck;         // ducking amount, fraction
    float mix;          // wet proportion, fraction
    bool key;           // the envelope and the ducking follow the key input

    // The parameters' plain values in engine units; bpm turns a synchronised rate into Hz. Choice
    // values are truncated and kept inside their lists.
    constexpr Params (const params::Values& plain, double bpm)
        : mode (params::choiceIndex (plain, params::mode))
        , stages (kStageCounts[params::choiceIndex (plain, params::stages)])
        , rate (params::isOn (plain, params::sync) ? bpm / 60.0 / kSyncBeats[params::choiceIndex (plain, params::div)]
                                                   : (double) plain[params::rate])
        , shape (params::choiceIndex (plain, params::shape))
        , depth (plain[params::depth] * 0.01f)
        , center (plain[params::center] * 0.01f)
        , feedback (plain[params::feedback] * 0.01f)
        , spread (plain[params::spread] * 0.01f)
        , warmth (plain[params::warmth] * 0.01f)
        , stereo (plain[params::stereo])
        , direction (params::isOn (plain, params::direction))
        , tone (plain[params::tone] * 0.01f)
        , duck (plain[params::duck] * 0.01f)
        , mix (plain[params::mix] * 0.01f)
        , key (params::isOn (plain, params::key))
    {
    }

    // The defaults.
    constexpr Params() : Params (params::defaults(), kDefaultBpm) {}

    // Exact: whether anything changed at all.
#if defined(__clang__)
 #pragma clang diagnostic push
 #pragma clang diagnostic ignored "-Wfloat-equal"
#endif
    bool operator== (const Params&) const = default;
#if defined(__clang__)
 #pragma clang diagnostic pop
#endif
};

} // namespace ph
