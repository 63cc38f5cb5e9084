#include "engine/Motion.h"

#include "engine/SampleLoop.h"

// Compiled once, for any processor: the updates give the same sweep whichever build of the sample
// loop calls them.

namespace ph
{

Sweep::Sweep (const Params& p, int stagesIn, double sampleRate, int controlPeriod)
    : mode (p.mode)
    , shape (p.shape)
    , stages (stagesIn)
    , spread (p.spread)
    , stereo ((double) p.stereo / 360.0)
    , down (p.direction)
    , increment (p.rate * controlPeriod / sampleRate)
    , centre (centreHz (p.center))
    , octaves (depthOctaves (p.depth))
    , pole (BarberPole::forSweep (centre, octaves))
{
}

// Every control period: advance the oscillators and retune the cascades the mode uses.
void updateControl (LoopState& s, const LoopConstants& k)
{
    auto& m = s.motion;
    const auto& sweep = k.sweep;

    const double previous = m.phase;
    advancePhase (m.phase, sweep.increment);

    if (m.phase < previous)
    {
        // A new random target per side at every wrap of the main phase.
        m.randPrev[0] = m.randNext[0];
        m.randPrev[1] = m.randNext[1];
        const auto a = nextRandom (m.rngState);
        const auto b = nextRandom (a);
        m.randNext[0] = randomLevel (a);
        m.randNext[1] = randomLevel (b);
        m.rngState = b;
    }

    advancePhase (m.phase2, 0.618 * sweep.increment);
    m.envSmooth += 0.35 * (s.env - m.envSmooth);

    const int ramp = m.restart ? 1 : k.controlPeriod;
    double fA[2], fB[2], weightA[2] = { 1.0, 1.0 }, weightB[2] = { 0.0, 0.0 };

    for (int side = 0; side < 2; ++side)
    {
        const double offset = side == 0 ? 0.0 : sweep.stereo;
        const double phi = frac (m.phase + offset);

        if (sweep.mode == barber)
        {
            // Two cascades half a cycle apart, each silent at the moment it jumps back.
            const double phi2 = frac (phi + 0.5);
            fA[side] = sweep.pole.hz (phi, sweep.down);
            fB[side] = sweep.pole.hz (phi2, sweep.down);
            weightA[side] = BarberPole::weight (phi);
            weightB[side] = BarberPole::weight (phi2);
        }
        else
        {
            const double lfo = lfoShape (sweep.shape, phi, m.randPrev[side], m.randNext[side], m.envSmooth);
            fA[side] = sweepHz (sweep.centre, sweep.octaves, lfo);
            fB[side] = fA[side];

            if (sweep.mode == dual)
            {
                const double phi2 = frac (m.phase2 + 0.5 * offset + 0.25);
                fB[side] = sweepHz (1.6 * sweep.centre, sweep.octaves * 0.8, secondShape (sweep.shape, phi2, lfo));
                weightB[side] = 1.0;
            }
        }
    }

    s.a.target (fA[0], fA[1], sweep.stages, sweep.spread, ramp);
    if (sweep.mode != classic)
        s.b.target (fB[0], fB[1], sweep.stages, sweep.spread, ramp);
    else
        s.b.hold();

    if (sweep.mode == barber)
    {
        s.barberTarget[0] = Vec2 { weightA[0], weightA[1] };
        s.barberTarget[1] = Vec2 { weightB[0], weightB[1] };
        if (m.restart)
        {
            s.barberWeight[0] = s.barberTarget[0];
            s.barberWeight[1] = s.barberTarget[1];
        }
    }

    // The left side stands for the sweep on the panel.
    m.position = { fA[0], fB[0], weightA[0], weightB[0] };
    m.restart = false;
}

} // namespace ph
