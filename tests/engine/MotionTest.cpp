/*
 * Checks how the sweep moves over time, with the loop's state and constants driven directly.
 * updateControl is the step taken every 16 samples: it advances the phase, works out the sweep
 * position and sets new targets for the cascades. Most tests call it by hand, while one lets
 * runSampleLoop decide when it is due and cuts the same signal into different calls. The restart
 * flag links these steps: it makes the next update set the coefficients at once instead of ramping
 * to them.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "engine/Motion.h"
#include "engine/SampleLoop.h"
#include "support/SampleRate.h"

// The motion as the sample loop drives it: no processor, no host.
namespace
{
struct Loop
{
    ph::LoopState state;
    ph::LoopConstants constants;

    explicit Loop (const ph::Params& p = {}) : constants (ph::LoopConstants::make (p, fs, 1))
    {
        state.prepare (fs);
        state.reset();
        // The smoothed mix is set last, after prepare and reset, so that neither can overwrite it
        // and the run starts at its final mix without a fade.
        state.mixSmoothed = p.mix;
    }

    // n samples of the signal from `start`, in place, in calls of the given lengths (repeated).
    void run (std::vector<float>& left, std::vector<float>& right, std::initializer_list<int> calls)
    {
        const int n = (int) left.size();
        for (int start = 0, k = 0; start < n; ++k)
        {
            // The lengths are used in turn, and the last call is cut to what is left. They must be
            // above 0, or the loop would not end.
            const int count = std::min (n - start, *(calls.begin() + k % (int) calls.size()));
            ph::runSampleLoop (state, constants, left.data() + start, right.data() + start,
                               { left.data() + start, right.data() + start }, count);
            start += count;
        }
    }
};

std::vector<float> noise (int n, unsigned seed)
{
    // A fixed seed gives the same noise on each call, so equal arguments mean equal input.
    std::mt19937 rng (seed);
    std::uniform_real_distribution<float> d (-0.5f, 0.5f);
    std::vector<float> v ((size_t) n);
    for (auto& x : v)
        x = d (rng);
    return v;
}
} // namespace

TEST (Motion, AnUpdateAdvancesTheOscillatorAndMovesTheSweep)
{
    Loop loop;
    const auto& sweep = loop.constants.sweep;
    // The rate starts as a float, so the expected value widens 0.35f; a double 0.35 differs by
    // more than this comparison allows.
    EXPECT_DOUBLE_EQ (sweep.increment, (double) 0.35f * 16.0 / fs);

    for (int update = 1; update <= 3; ++update)
    {
        ph::updateControl (loop.state, loop.constants);
        const double phase = update * sweep.increment;
        EXPECT_NEAR (loop.state.motion.phase, phase, 1e-15);
        // The expected frequency uses the phase after the update, so the oscillator has to advance
        // before the position is worked out.
        EXPECT_DOUBLE_EQ (loop.state.motion.position.hzA,
                          ph::sweepHz (sweep.centre, sweep.octaves, ph::sineShape (loop.state.motion.phase)));
        EXPECT_EQ (loop.state.motion.position.weightA, 1.0);
        EXPECT_EQ (loop.state.motion.position.weightB, 0.0) << "Classic has one sweep";
    }
}

TEST (Motion, AStartOrACleanSlatePutsTheCascadesOnTheSweepAtOnce)
{
    Loop loop;
    auto ramping = [&] {
        // A ramp shows as a non-zero increment in either channel of any stage in use.
        for (int i = 0; i < loop.constants.sweep.stages; ++i)
            if (std::abs (loop.state.a.inc[i][0]) > 0.0 || std::abs (loop.state.a.inc[i][1]) > 0.0)
                return true;
        return false;
    };

    EXPECT_TRUE (loop.state.motion.restart);
    ph::updateControl (loop.state, loop.constants);
    EXPECT_FALSE (ramping()) << "the first update sets the coefficients";
    EXPECT_FALSE (loop.state.motion.restart);

    ph::updateControl (loop.state, loop.constants);
    EXPECT_TRUE (ramping()) << "the next ramps to them over 16 samples";

    // Without the restart flag the next update would ramp from the cleared coefficients up to the
    // sweep.
    loop.state.clear();
    EXPECT_TRUE (loop.state.motion.restart) << "a state gone bad starts clean";
    ph::updateControl (loop.state, loop.constants);
    EXPECT_FALSE (ramping());
}

// The loop keeps the control clock across its calls: however a block is cut, every 16th sample
// moves the sweep, and the sound is the same bit for bit.
TEST (Motion, TheLoopMovesTheSweepEvery16SamplesWhateverItsCalls)
{
    for (const int mode : { ph::classic, ph::dual, ph::barber })
    {
        auto p = ph::Params();
        p.mode = mode;
        // The random shape brings the generator into the comparison: a missed or extra draw would
        // change both its state and the sound.
        p.shape = ph::random;
        p.rate = 7.0;

        const auto input = noise (9000, 3);
        auto wholeL = input, wholeR = noise (9000, 4);
        // The copies have to be taken before the first run, which overwrites its buffers in place.
        auto cutL = wholeL, cutR = wholeR;

        Loop whole (p), cut (p);
        whole.run (wholeL, wholeR, { 9000 });
        // The lengths fall on and off the 16-sample grid: 1 and 15 together reach a boundary, 17
        // passes one, and 333 holds many.
        cut.run (cutL, cutR, { 1, 15, 16, 17, 333, 2 });

        EXPECT_EQ (std::memcmp (wholeL.data(), cutL.data(), wholeL.size() * sizeof (float)), 0) << mode;
        EXPECT_EQ (std::memcmp (wholeR.data(), cutR.data(), wholeR.size() * sizeof (float)), 0) << mode;
        EXPECT_EQ (whole.state.motion.phase, cut.state.motion.phase) << mode;
        EXPECT_EQ (whole.state.motion.rngState, cut.state.motion.rngState) << mode;

        // The first update falls on sample 0, so the count rounds up: 9000 / 16 = 562.5 gives 563.
        const int updates = (9000 + 15) / 16;
        EXPECT_NEAR (whole.state.motion.phase, std::fmod (updates * whole.constants.sweep.increment, 1.0), 1e-9) << mode;
    }
}

TEST (Motion, LockedToTheSongThePhaseIsWhereThePositionFallsInTheCycle)
{
    ph::Motion m;
    // 6 / 4 is 1.5 cycles, and only the fraction is the phase; position and cycle length share one
    // unit.
    m.lockTo (6.0, 4.0);
    EXPECT_DOUBLE_EQ (m.phase, 0.5);
    m.lockTo (0.25, 1.0 / 3.0);
    EXPECT_DOUBLE_EQ (m.phase, 0.75);
}

TEST (Motion, AResetStartsTheRunAgainAndKeepsWhatThePanelShows)
{
    Loop loop;
    // Enough updates to move the phase and the sweep away from their starting values, so that the
    // reset has something to undo.
    for (int i = 0; i < 1000; ++i)
        ph::updateControl (loop.state, loop.constants);
    const auto shown = loop.state.motion.position;

    loop.state.motion.reset();
    const ph::Motion fresh;
    EXPECT_EQ (loop.state.motion.phase, fresh.phase);
    EXPECT_EQ (loop.state.motion.phase2, fresh.phase2);
    EXPECT_EQ (loop.state.motion.rngState, ph::Motion::kSeed);
    EXPECT_TRUE (loop.state.motion.restart);
    EXPECT_EQ (loop.state.motion.position.hzA, shown.hzA);
}
