#pragma once

#include <cstdint>

#include "engine/Modulation.h"
#include "engine/Params.h"

// What moves the notches: the oscillators, the random shape's targets and the smoothed envelope,
// carried from one control update to the next and from block to block. The sample loop runs an update
// every control period (SampleLoop.h); between updates the cascades ramp to where it sent them.
// Another source of motion (a step pattern, an envelope a note triggers) is state here and a case of
// the update; an event at a sample offset (a note, the transport starting) reaches it between two
// runs of the loop, which the pipeline cuts at that sample, as it cuts long blocks.

namespace ph
{

// What an update reads from the block it runs in.
struct Sweep
{
    int mode, shape, stages;
    double spread;
    double stereo;     // the right side's offset, in cycles
    bool down;         // Barber falls
    double increment;  // of the main phase per update
    double centre, octaves;
    BarberPole pole;

    // For the parameters of a block, `stages` as the sections run them, updates every `controlPeriod`
    // samples at `sampleRate`.
    Sweep (const Params& p, int stages, double sampleRate, int controlPeriod);
};

// Where the sweep is now, on the left side: what the display and the lamps show.
struct SweepPosition
{
    double hzA = 500.0, hzB = 500.0, weightA = 1.0, weightB = 0.0;
};

struct Motion
{
    static constexpr std::uint32_t kSeed = 19088743u;  // the random shape's, fixed: the same draws every run

    double phase = 0.0;    // the main oscillator, in cycles
    double phase2 = 0.37;  // Dual's second oscillator
    double envSmooth = 0.0;
    double randPrev[2] = { 0.5, 0.5 }, randNext[2] = { 0.3, 0.7 };  // per side
    std::uint32_t rngState = kSeed;

    // The next update puts the cascades on their sweep at once instead of ramping there (after a
    // start, a change of rate or a state gone bad).
    bool restart = true;

    SweepPosition position;

    // Oscillators, draws and envelope back to where a run starts (the position stays as last shown).
    void reset()
    {
        const auto shown = position;
        *this = Motion {};
        position = shown;
    }

    // Locked to the song: the main phase where the host's position puts it, `beats` quarter notes
    // into a cycle of `beatsPerCycle`.
    void lockTo (double beats, double beatsPerCycle) { phase = frac (beats / beatsPerCycle); }
};

} // namespace ph
