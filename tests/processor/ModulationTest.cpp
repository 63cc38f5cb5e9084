/*
 * Checks the modulation through the sweep values the processor publishes in its feed, not through
 * its internals. A test sets parameters, calls prepareToPlay, runs a signal whose length decides
 * how many control updates take place, then compares the feed with the ph:: functions evaluated at
 * a phase worked out by hand. Updates fall on samples 0, 16, 32 and so on, and the phase moves on
 * before it is used, so the first update already shows one increment. Processor state carries over
 * between successive runs.
 */
#include <gtest/gtest.h>

#include "engine/Modulation.h"
#include "support/FakePlayHead.h"
#include "support/Harness.h"
#include "support/SampleRate.h"

// The control update as the host sees it: the published sweep of the left side.
namespace
{
// The sweep frequency the defaults (centre 45 %, depth 70 %) give for an oscillator value.
double defaultSweep (double lfo)
{
    // The casts widen the float values the parameters hold; a plain double 0.45 would be a
    // slightly different number.
    return ph::sweepHz (ph::centreHz ((double) 0.45f), ph::depthOctaves ((double) 0.70f), lfo);
}

// Runs `samples` samples of a quiet signal.
void run (PhaserProcessor& p, int samples, int blockSize = 512)
{
    auto b = harness::sine (2, samples, 220.0, fs, 0.1f);
    harness::process (p, b, blockSize);
}

} // namespace

TEST (ControlUpdate, MainPhaseAdvancesByRateTimes16OverFs)
{
    const double increment = (double) 0.35f * 16.0 / fs;
    for (int updates : { 1, 2, 100, 1000 })
    {
        PhaserProcessor q;
        harness::set (q, "shape", ph::triangle);
        q.prepareToPlay (fs, 512);
        // This length gives exactly `updates` updates: for 2 it is 17 samples, with updates at 0
        // and 16. One sample fewer would miss the last one.
        run (q, (updates - 1) * 16 + 1);
        EXPECT_NEAR (q.feed().sweepHzA.load(), defaultSweep (ph::triangleShape (updates * increment)), 1e-3) << updates;
    }

    // It wraps after 1 / increment updates, about every 2.86 s, and carries on from the remainder.
    const int perCycle = (int) std::ceil (1.0 / increment);
    PhaserProcessor q;
    harness::set (q, "shape", ph::triangle);
    q.prepareToPlay (fs, 512);
    run (q, (perCycle - 2) * 16 + 1);  // perCycle - 1 updates, counting the one at sample 0
    // Reaches update number perCycle, the first past the wrap. At 48 kHz a cycle is about 8571.4
    // updates, so perCycle is 8572 and about 0.57 of an increment is left over.
    run (q, 16);
    EXPECT_NEAR (q.feed().sweepHzA.load(), defaultSweep (ph::triangleShape (perCycle * increment - 1.0)), 1e-3);

    // Heard over seconds: the bottoms of the sweep come 1 / 0.35 Hz = 2.857 s apart.
    PhaserProcessor r;
    harness::set (r, "shape", ph::triangle);
    r.prepareToPlay (fs, 480);
    std::vector<double> bottoms;
    float older = 0.0f, old = 0.0f;
    for (int block = 0; block < 700; ++block)  // 10 ms each
    {
        run (r, 480, 480);
        const float now = r.feed().sweepHzA.load();
        // The previous reading is a bottom if it lies below the one before and not above the
        // current one; with one side strict, two equal lows count once. Blocks 0 and 1 are skipped
        // because the older readings are still the initial zeros. 700 blocks last 7 s, room for
        // the bottoms near 2.86 and 5.71 s but not for a third.
        if (block >= 2 && old < older && old <= now)
            bottoms.push_back ((block - 1) * 480 / fs);
        older = old;
        old = now;
    }
    ASSERT_EQ (bottoms.size(), 2u);
    EXPECT_NEAR (bottoms[1] - bottoms[0], 1.0 / 0.35, 0.011);
    EXPECT_NEAR (bottoms[0], 1.0 / 0.35, 0.011) << "from the bottom at the start";
}

TEST (ControlUpdate, RandomGlidesFromItsSeededValuesAndDrawsAtEachWrap)
{
    PhaserProcessor p;
    harness::set (p, "shape", ph::random);
    harness::set (p, "rate", 10.0f);
    p.prepareToPlay (fs, 512);
    const double increment = (double) harness::get (p, "rate") * 16.0 / fs;

    // First cycle: 0.5 -> 0.3 on the left.
    run (p, 1);
    EXPECT_NEAR (p.feed().sweepHzA.load(), defaultSweep (ph::randomShape (increment, 0.5, 0.3)), 1e-3);

    const int perCycle = (int) std::ceil (1.0 / increment);
    // One sample has been played, so this ends just after sample (perCycle - 1) * 16, where update
    // number perCycle runs. The old target 0.3 becomes the new start.
    run (p, (perCycle - 1) * 16);  // the update that wraps
    const double phase = perCycle * increment - 1.0;
    const double drawn = ph::randomLevel (ph::nextRandom (19088743u));
    EXPECT_NEAR (p.feed().sweepHzA.load(), defaultSweep (ph::randomShape (phase, 0.3, drawn)), 1e-3)
        << "after the wrap the glide starts at 0.3 towards the first draw";
}

TEST (ControlUpdate, EnvelopeShapeFollowsTheInputLevel)
{
    PhaserProcessor p;
    harness::set (p, "shape", ph::envelope);
    p.prepareToPlay (fs, 512);

    auto silence = harness::makeBuffer (2, 4800, [] (int, int) { return 0.0f; });
    harness::process (p, silence, 512);
    EXPECT_NEAR (p.feed().sweepHzA.load(), defaultSweep (0.0), 1e-3) << "silence: the bottom of the sweep";

    // The sign flips on each sample but the magnitude stays 0.5, so the level to follow is
    // constant. The 48000 samples give the envelope time to settle from the silence before.
    auto loud = harness::makeBuffer (2, 48000, [] (int, int i) { return i % 2 == 0 ? 0.5f : -0.5f; });
    harness::process (p, loud, 512);
    EXPECT_NEAR (p.feed().sweepHzA.load(), defaultSweep (ph::envelopeShape (0.5)), 0.01) << "-6 dBFS: the top of the sweep";
    EXPECT_GT (ph::envelopeShape (0.5), 0.999);
}

TEST (ControlUpdate, DualSecondOscillatorRunsAtTheGoldenRatio)
{
    // With the Random shape, B sweeps with a sine.
    const double increment = (double) 0.35f * 16.0 / fs;
    for (int updates : { 1, 500, 3000 })
    {
        PhaserProcessor q;
        harness::set (q, "mode", ph::dual);
        harness::set (q, "shape", ph::random);
        q.prepareToPlay (fs, 512);
        run (q, (updates - 1) * 16 + 1);

        // B starts at 0.37, with a fixed 0.25 added when it is read. After 3000 updates at 48 kHz
        // it has moved by about 0.216, which gives a phase of about 0.836.
        const double phi2 = ph::frac (0.37 + updates * 0.618 * increment + 0.25);
        const double expected = ph::sweepHz (1.6 * ph::centreHz ((double) 0.45f), 0.8 * ph::depthOctaves ((double) 0.70f),
                                             ph::sineShape (phi2));
        EXPECT_NEAR (q.feed().sweepHzB.load(), expected, 1e-2) << updates;
        EXPECT_EQ (q.feed().sweepWeightA.load(), 1.0f);
        EXPECT_EQ (q.feed().sweepWeightB.load(), 1.0f);
    }
}

TEST (ControlUpdate, ClassicPublishesOneSweep)
{
    PhaserProcessor p;
    p.prepareToPlay (fs, 512);
    run (p, 1000);
    // With one sweep, B repeats A's frequency and only its zero weight tells the two apart.
    EXPECT_EQ (p.feed().sweepHzA.load(), p.feed().sweepHzB.load());
    EXPECT_EQ (p.feed().sweepWeightA.load(), 1.0f);
    EXPECT_EQ (p.feed().sweepWeightB.load(), 0.0f);
}

TEST (ControlUpdate, BarberCrossfadesAndRisesOrFalls)
{
    for (bool down : { false, true })
    {
        PhaserProcessor p;
        harness::set (p, "mode", ph::barber);
        harness::set (p, "direction", down ? 1.0f : 0.0f);
        p.prepareToPlay (fs, 512);

        run (p, 1);
        EXPECT_NEAR (p.feed().sweepWeightA.load(), 0.0, 1e-6) << "A is silent at its jump";
        EXPECT_NEAR (p.feed().sweepWeightB.load(), 1.0, 1e-6);

        float previous = p.feed().sweepHzA.load();
        // Twenty steps of 4800 samples are 2 s at 48 kHz, less than the 2.86 s one cycle takes at
        // the default rate. A longer loop could reach A's next jump, where the steady rise or fall
        // breaks off.
        for (int step = 0; step < 20; ++step)
        {
            run (p, 4800);
            EXPECT_NEAR (p.feed().sweepWeightA.load() + p.feed().sweepWeightB.load(), 1.0f, 1e-6f);
            const float now = p.feed().sweepHzA.load();
            if (down)
                EXPECT_LT (now, previous) << step;
            else
                EXPECT_GT (now, previous) << step;
            previous = now;
        }
    }
}

TEST (ControlUpdate, BarberSweepsAtLeastTwoOctavesAtZeroDepth)
{
    PhaserProcessor p;
    harness::set (p, "mode", ph::barber);
    harness::set (p, "depth", 0.0f);
    harness::set (p, "rate", 10.0f);
    p.prepareToPlay (fs, 512);

    float low = 1e9f, high = 0.0f;
    for (int i = 0; i < 400; ++i)
    {
        // One update per call, so no value between the extremes is skipped. At 10 Hz and 48 kHz a
        // cycle is about 300 updates, and 400 cover it whole.
        run (p, 16);
        low = std::min (low, p.feed().sweepHzA.load());
        high = std::max (high, p.feed().sweepHzA.load());
    }
    EXPECT_NEAR (std::log2 (high / low), 2.0, 0.05);
}

TEST (ControlUpdate, LocksThePhaseToTheHostPosition)
{
    struct Case
    {
        int div;
        double ppq, phase;
    };

    // The phase is the fraction of ppq divided by the beats per cycle: 2.25 / 4 = 0.5625 for div
    // 2, and 10.1 / 0.25 = 40.4 gives 0.4 for div 8. Before the song start it still wraps upwards:
    // -1 / 16 gives 0.9375.
    for (const auto& c : { Case { 4, 2.25, 0.25 }, Case { 2, 2.25, 0.5625 }, Case { 8, 10.1, 0.4 }, Case { 0, -1.0, 0.9375 } })
    {
        PhaserProcessor p;
        harness::set (p, "shape", ph::triangle);
        harness::set (p, "sync", 1.0f);
        harness::set (p, "div", (float) c.div);
        auto head = FakePlayHead::at (100.0, true, c.ppq);
        p.setPlayHead (&head);
        p.prepareToPlay (fs, 512);
        run (p, 1);

        const double rate = 100.0 / 60.0 / ph::kSyncBeats[c.div];
        EXPECT_NEAR (p.feed().sweepHzA.load(), defaultSweep (ph::triangleShape (c.phase + rate * 16.0 / fs)), 1e-2)
            << "div " << c.div << " at " << c.ppq;
        EXPECT_EQ (p.feed().hostBpm.load(), 100.0f);
    }
}

TEST (ControlUpdate, StoppedTransportOrNoPlayHeadRunsFree)
{
    auto sweepAfterOneUpdate = [] (juce::AudioPlayHead* head) {
        PhaserProcessor p;
        harness::set (p, "shape", ph::triangle);
        harness::set (p, "sync", 1.0f);
        harness::set (p, "div", 4.0f);  // 1/4
        p.setPlayHead (head);
        p.prepareToPlay (fs, 512);
        run (p, 1);
        return std::make_pair (p.feed().sweepHzA.load(), p.feed().hostBpm.load());
    };

    // 120 bpm and a free phase from 0: the first update is at 2 Hz x 16 / fs.
    const double free = defaultSweep (ph::triangleShape (2.0 * 16.0 / fs));
    // Position 3.5 would put a one-beat cycle at phase 0.5, far from the free phase near 0, so a
    // lock to a stopped transport would show.
    auto stopped = FakePlayHead::at (120.0, false, 3.5);
    auto noPosition = FakePlayHead {};

    for (auto* head : { (juce::AudioPlayHead*) nullptr, (juce::AudioPlayHead*) &stopped, (juce::AudioPlayHead*) &noPosition })
    {
        const auto [sweep, bpm] = sweepAfterOneUpdate (head);
        EXPECT_NEAR (sweep, free, 1e-3);
        EXPECT_EQ (bpm, 120.0f);
    }
}

TEST (ControlUpdate, RunsOnEvery16thSampleAcrossBlocks)
{
    PhaserProcessor p;
    harness::set (p, "shape", ph::triangle);
    harness::set (p, "rate", 10.0f);
    p.prepareToPlay (fs, 1);

    auto signal = harness::sine (2, 200, 440.0, fs, 0.2f);
    juce::MidiBuffer midi;
    float previous = p.feed().sweepHzA.load();

    for (int i = 0; i < 200; ++i)
    {
        // A one-sample view into the signal's own memory. The count to the next update must
        // survive from block to block, or each of these blocks would run one.
        juce::AudioBuffer<float> one (signal.getArrayOfWritePointers(), 2, i, 1);
        p.processBlock (one, midi);
        const bool changed = ! juce::exactlyEqual (p.feed().sweepHzA.load(), previous);
        EXPECT_EQ (changed, i % 16 == 0) << "sample " << i;
        previous = p.feed().sweepHzA.load();
    }
}
