#pragma once

// The parameter snapshot the engine works from: one plain copy of the host's parameters per block,
// already converted into engine units (fractions, stage counts, Hz).

namespace ph
{

struct Params
{
    int mode = 0;             // 0 Classic, 1 Dual, 2 Barber
    int stages = 8;           // all-pass stages per cascade
    double rate = 0.35;       // LFO rate in Hz (already tempo-synchronised when "sync" is on)
    int shape = 0;            // 0 Sine, 1 Triangle, 2 Analog, 3 Random, 4 Envelope
    float depth = 0.70f;      // sweep depth, fraction
    float center = 0.45f;     // sweep centre position, fraction
    float feedback = 0.45f;   // signed fraction
    float spread = 0.25f;     // stage spread, fraction
    float warmth = 0.30f;     // saturation amount, fraction
    float stereo = 90.0f;     // right LFO offset in degrees
    bool direction = false;   // barber-pole: false Up, true Down
    float tone = -0.2f;       // tilt, signed fraction (negative is dark)
    float duck = 0.0f;        // ducking amount, fraction
    float mix = 0.5f;         // wet proportion, fraction
    bool key = false;         // the envelope and the ducking follow the key input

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

enum Mode { classic = 0, dual = 1, barber = 2 };
enum Shape { sine = 0, triangle = 1, analog = 2, random = 3, envelope = 4 };

// "stages" choice index -> stages per cascade.
inline constexpr int kStageCounts[] = { 4, 6, 8, 12, 16, 24 };

// "div" choice index -> the division's length in quarter-note beats.
struct SyncDiv
{
    const char* label;
    double beats;
};

inline constexpr SyncDiv kSyncDivs[] = {
    { "4 bars", 16.0 }, { "2 bars", 8.0 },      { "1 bar", 4.0 },
    { "1/2", 2.0 },     { "1/4", 1.0 },         { "1/4T", 2.0 / 3.0 },
    { "1/8", 0.5 },     { "1/8T", 1.0 / 3.0 },  { "1/16", 0.25 },
};

inline constexpr int kNumStageCounts = int (sizeof (kStageCounts) / sizeof (kStageCounts[0]));
inline constexpr int kNumSyncDivs = int (sizeof (kSyncDivs) / sizeof (kSyncDivs[0]));

} // namespace ph
