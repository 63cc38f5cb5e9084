/*
 * Drives a Pipeline with plain float channels and checks the sound it writes in place, the
 * readings it publishes in its feed and the notices it sends as messages. A Stereo holds
 * repeatable noise and hands a stretch of it to process, together with the parameter values and
 * the song position a host would give. The readings can be checked right after a block, but wakes
 * and latency notices arrive once the test lets messages run.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "pipeline/Pipeline.h"
#include "support/AllocationCounter.h"
#include "support/MessageLoop.h"
#include "support/SampleRate.h"

// The road of one block without a host: plain channels in and out.
namespace
{
struct Stereo
{
    std::vector<float> left, right;

    // The fixed default seed makes two signals of the same length identical, so two pipelines can
    // be given equal input and their outputs compared.
    explicit Stereo (int n, unsigned seed = 1) : left ((size_t) n), right ((size_t) n)
    {
        std::mt19937 rng (seed);
        std::uniform_real_distribution<float> d (-0.5f, 0.5f);
        for (auto* side : { &left, &right })
            for (auto& x : *side)
                x = d (rng);
    }

    int size() const { return (int) left.size(); }

    // `n` samples from `start`, processed in place as a host hands them over.
    void process (Pipeline& p, int start, int n, const params::Values& values, const Transport& t)
    {
        float* channels[2] = { left.data() + start, right.data() + start };
        HostAudio audio;
        audio.input = channels;
        audio.inputChannels = 2;
        audio.output = channels;
        audio.outputChannels = 2;
        audio.samples = n;
        p.process (audio, values, t);
    }

    bool operator== (const Stereo& o) const
    {
        // Compares bits, not values: 0 and -0 count as different. The byte counts come from this
        // object, so both signals must have the same length.
        return std::memcmp (left.data(), o.left.data(), left.size() * sizeof (float)) == 0
               && std::memcmp (right.data(), o.right.data(), right.size() * sizeof (float)) == 0;
    }
};

// Picks settings whose result depends on where a block begins, so a long block cut at the wrong
// places, or given the wrong song position, would sound different from its pieces.
params::Values settings()
{
    auto values = params::defaults();
    values[params::gainMatch] = 1.0f;  // follows the level once per block
    values[params::sync] = 1.0f;       // locks to the song at each block's start
    values[params::mix] = 80.0f;
    return values;
}
} // namespace

TEST (Pipeline, PlaysWithoutAHostAndTellsThePanel)
{
    Pipeline pipeline ([] (int) {});
    pipeline.prepare (fs, 512, params::defaults());
    Stereo signal (512);
    // Processing overwrites the signal in place, so the peak for the expected input level has to
    // come from this copy. A peak of 0.5 would read about -6.02 dB.
    const Stereo input = signal;
    signal.process (pipeline, 0, 512, params::defaults(), {});

    EXPECT_FALSE (signal == input) << "phased";
    float peak = 0.0f;
    for (int i = 0; i < 512; ++i)
    {
        ASSERT_TRUE (std::isfinite (signal.left[(size_t) i]) && std::isfinite (signal.right[(size_t) i]));
        peak = std::max ({ peak, std::abs (input.left[(size_t) i]), std::abs (input.right[(size_t) i]) });
    }
    EXPECT_FLOAT_EQ (pipeline.feed.inputDb.load(), 20.0f * std::log10 (peak));
    EXPECT_GT (pipeline.feed.outputDb.load(), -40.0f);
    EXPECT_EQ (pipeline.feed.blocksDone.load(), 1u);
    EXPECT_NE (pipeline.feed.sweepHzA.load(), 500.0f) << "the sweep moved";
    EXPECT_EQ (pipeline.feed.sampleRate.load(), fs);
}

// A block longer than the buffers plays as the host would have played its pieces (the song moved
// on by the samples before each), and allocates nothing.
TEST (Pipeline, ABlockLongerThanItsBuffersPlaysAsItsPiecesWould)
{
    Pipeline whole ([] (int) {}), pieces ([] (int) {});
    for (auto* p : { &whole, &pieces })
        p->prepare (fs, 256, settings());
    const int capacity = whole.capacity();
    ASSERT_GE (capacity, 8192) << "every block a host sends in practice goes through whole";

    // Two full pieces and a remainder: with a capacity of 8192 that is 17384 samples, played as
    // 8192, 8192 and 1000, hence the three blocks counted at the end.
    const int n = 2 * capacity + 1000;
    Stereo a (n), b (n);
    const auto song = Transport::of (97.0, true, 3.5);

    if (ScopedAllocationCount::available())
    {
        ScopedAllocationCount allocations;
        a.process (whole, 0, n, settings(), song);
        EXPECT_EQ (allocations.count(), 0u);
    }
    else
    {
        a.process (whole, 0, n, settings(), song);
    }

    // Each piece gets the song position of its first sample. With pieces of 8192 samples at 48 kHz
    // and 97 bpm, the second starts 0.276 beats later, at about 3.776.
    for (int start = 0; start < n; start += capacity)
        b.process (pieces, start, std::min (capacity, n - start), settings(), song.after (start, fs));

    EXPECT_TRUE (a == b);
    EXPECT_EQ (whole.feed.gainMatchDb.load(), pieces.feed.gainMatchDb.load());
    EXPECT_EQ (whole.feed.blocksDone.load(), 1u) << "one host block";
    EXPECT_EQ (pieces.feed.blocksDone.load(), 3u);
}

TEST (Pipeline, TheSongAsAHostTellsIt)
{
    struct Case
    {
        std::optional<double> tempo;
        bool playing;
        std::optional<double> position;
        double bpm;
        std::optional<double> beats;
    };
    // Three inputs, then the two expected results. A tempo that is missing, zero, negative, not a
    // number or absurdly high becomes 120; a position that is missing or not finite, or a stopped
    // song, gives no beats.
    const Case cases[] = {
        { 100.0, true, 8.0, 100.0, 8.0 },
        { std::nullopt, true, 8.0, 120.0, 8.0 },
        { 0.0, true, 8.0, 120.0, 8.0 },
        { -90.0, false, 8.0, 120.0, std::nullopt },
        { NAN, true, NAN, 120.0, std::nullopt },
        { 1.0e6, true, INFINITY, 120.0, std::nullopt },
        { 90.0, true, std::nullopt, 90.0, std::nullopt },
    };
    for (const auto& c : cases)
    {
        const auto t = Transport::of (c.tempo, c.playing, c.position);
        EXPECT_EQ (t.bpm, c.bpm);
        EXPECT_EQ (t.beats, c.beats);
    }

    const auto t = Transport::of (120.0, true, 1.0);
    EXPECT_DOUBLE_EQ (*t.after (24000, fs).beats, 2.0) << "half a second at 120 bpm is a beat";
    EXPECT_EQ (t.after (0, fs).beats, t.beats);
    EXPECT_FALSE (Transport::of (120.0, false, 1.0).after (24000, fs).beats.has_value());
}

TEST (Pipeline, TheFeedWakesAPanelOnlyWhileItRests)
{
    Pipeline pipeline ([] (int) {});
    int woken = 0;
    pipeline.feed.onWake = [&] { ++woken; };

    Stereo signal (256);
    signal.process (pipeline, 0, 256, params::defaults(), {});
    // A wake would come as a message, so a count of zero proves nothing until the waiting messages
    // have run.
    dispatchPendingMessages();
    EXPECT_EQ (woken, 0) << "a panel that is not resting is not woken";

    // Raising the flag arms a single wake: two blocks follow, yet the count must stay at one and
    // the flag must be down again.
    pipeline.feed.resting = true;
    signal.process (pipeline, 0, 256, params::defaults(), {});
    signal.process (pipeline, 0, 256, params::defaults(), {});
    EXPECT_TRUE (waitUntil ([&] { return woken > 0; }));
    // Runs whatever is still queued after the first wake, so a second one would be counted too.
    dispatchPendingMessages();
    EXPECT_EQ (woken, 1) << "one wake for the blocks played while it rested";
    EXPECT_FALSE (pipeline.feed.resting.load());
}

TEST (Pipeline, TheHostHearsOfANewLatencyOnTheMessageThread)
{
    std::vector<int> told;
    Pipeline pipeline ([&] (int latency) { told.push_back (latency); });
    pipeline.prepare (fs, 512, params::defaults());
    EXPECT_EQ (pipeline.latency(), 0);

    auto values = params::defaults();
    values[params::quality] = 2.0f;
    Stereo signal (512);
    for (int block = 0; block < 10; ++block)
        signal.process (pipeline, 0, 512, values, {});
    EXPECT_EQ (pipeline.latency(), 5) << "4x";
    // No messages have run since the blocks were played, so a notice posted by process is still
    // waiting; it gets its turn in waitUntil below.
    EXPECT_TRUE (told.empty()) << "not on the audio thread";

    EXPECT_TRUE (waitUntil ([&] { return ! told.empty(); }));
    EXPECT_EQ (told, std::vector<int> { 5 });
}
