/*
 * Measures the 2x and 4x qualities against Standard: aliasing, notch positions, the timing of
 * sweeps and envelopes, the latency told to the host, and what is heard when the quality changes
 * during playing. The helpers at the top play one processor per setting and return a trace, a list
 * of notches or a latency, and the tests compare these between qualities. A quality set before
 * prepareToPlay holds from the first sample, while one set between blocks goes through a fade out,
 * a silence and a fade in. The new latency reaches the host through the message thread, so tests
 * wait for it with hostSeesLatency.
 */
#include <gtest/gtest.h>

#include <juce_dsp/juce_dsp.h>

#include <atomic>
#include <thread>

#include "support/AllocationCounter.h"
#include "support/Aliasing.h"
#include "support/FakePlayHead.h"
#include "support/Harness.h"
#include "support/HostEars.h"
#include "support/MessageLoop.h"

// Quality 2x and 4x: the road at a higher rate between JUCE's filters, measured as a host hears it.
namespace
{
// Indexed by the value of the quality parameter, 0 to 2; used for the messages of failed checks.
constexpr const char* kQualityNames[] = { "Standard", "2x", "4x" };

// The message thread tells the host of a new latency (never the audio thread): true once the host
// sees the latency expected.
bool hostSeesLatency (const juce::AudioProcessor& p, int expected)
{
    return waitUntil ([&] { return p.getLatencySamples() == expected; });
}

// Plays `signal` in blocks of `block` samples; before each block, `qualityAt` may ask for another
// quality (-1 leaves it).
void playSwitching (PhaserProcessor& p, juce::AudioBuffer<float>& signal, int block,
                    const std::function<int (int blockIndex)>& qualityAt)
{
    juce::MidiBuffer midi;
    for (int b = 0; b * block < signal.getNumSamples(); ++b)
    {
        // The request is made before the block is processed, so the change can begin at that
        // block's first sample.
        if (const int q = qualityAt (b); q >= 0)
            harness::set (p, "quality", (float) q);
        // The view points into `signal`, so the output replaces the input. The last block may be
        // shorter: 250 samples in blocks of 100 are played as 100, 100 and 50.
        juce::AudioBuffer<float> view (signal.getArrayOfWritePointers(), 2, b * block,
                                       std::min (block, signal.getNumSamples() - b * block));
        p.processBlock (view, midi);
    }
}

// The latency a host is told for a quality, at a rate.
int latencyOf (int quality, double rate)
{
    // A new processor is prepared for each question and read at once, without waiting, so this
    // relies on prepareToPlay setting the latency itself. The block size is fixed at 512, and
    // callers use the answer for other block sizes, so the latency must not depend on it.
    PhaserProcessor p;
    harness::set (p, "quality", (float) quality);
    p.prepareToPlay (rate, 512);
    return p.getLatencySamples();
}

// The largest jump between neighbouring samples, and the peak, from sample `from` on.
std::pair<float, float> stepAndPeak (const juce::AudioBuffer<float>& b, int from)
{
    // The step comes first in the result and the peak second. The peakAndStep lambda further down
    // returns them the other way round, and as both are floats a mix-up would compile.
    float step = 0.0f, peak = 0.0f;
    for (int ch = 0; ch < b.getNumChannels(); ++ch)
        for (int i = std::max (1, from); i < b.getNumSamples(); ++i)
        {
            step = std::max (step, std::abs (b.getSample (ch, i) - b.getSample (ch, i - 1)));
            peak = std::max (peak, std::abs (b.getSample (ch, i)));
        }
    return { step, peak };
}

// A tone that comes and goes: 300 Hz (no inter-sample peaks to speak of) for 0.2 s out of every 0.5 s.
juce::AudioBuffer<float> bursts (int samples, double rate)
{
    return harness::makeBuffer (
        2, samples,
        [rate] (int, int i)
        {
            const double t = i / rate;
            const bool on = std::fmod (t, 0.5) < 0.2;
            // 0.2 s hold 60 whole cycles of 300 Hz and 0.5 s hold 150, so each burst starts and
            // ends at a zero crossing and the switching adds no click of its own.
            return on ? 0.5f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 300.0 * t) : 0.0f;
        });
}

// The published values after every 64-sample block.
struct Trace
{
    // One entry per block in each list, so index i means the same moment in traces taken at
    // different qualities.
    std::vector<float> sweep, duck, match;
};

Trace trace (int quality, const std::vector<std::pair<const char*, float>>& settings,
             const juce::AudioBuffer<float>& input, bool playing)
{
    PhaserProcessor p;
    for (const auto& [id, value] : settings)
        harness::set (p, id, value);
    harness::set (p, "quality", (float) quality);
    auto head = FakePlayHead::at (100.0, playing, 3.3);
    p.setPlayHead (&head);
    p.prepareToPlay (48000.0, 64);

    Trace t;
    // Processing works in place, and the caller plays the same input at several qualities, so a
    // copy is played.
    auto signal = input;
    juce::MidiBuffer midi;
    // Whole blocks only. The 96000 samples the caller passes make exactly 1500 of them.
    for (int start = 0; start + 64 <= signal.getNumSamples(); start += 64)
    {
        juce::AudioBuffer<float> block (signal.getArrayOfWritePointers(), 2, start, 64);
        p.processBlock (block, midi);
        // Nothing else moves the fake play head, so the song position is advanced by hand: 64
        // samples at 48 kHz and 100 beats per minute are about 0.0022 quarter notes.
        head.position->setPpqPosition (*head.position->getPpqPosition() + 64.0 / 48000.0 * 100.0 / 60.0);
        t.sweep.push_back (p.feed().sweepHzA.load());
        t.duck.push_back (p.feed().duckDb.load());
        t.match.push_back (p.feed().gainMatchDb.load());
    }
    // `head` was declared after `p` and so is destroyed first; without this the processor would be
    // left holding a pointer to a dead object.
    p.setPlayHead (nullptr);
    return t;
}

// How far a trace strays from the reference, allowing it one block early or late (the up-sampling
// filter delays what the envelopes see by a few samples). Relative or absolute.
double worstStray (const std::vector<float>& reference, const std::vector<float>& other, bool relative)
{
    double worst = 0.0;
    // The first and last entries lack a neighbour on one side and are skipped. `other` must be at
    // least as long as `reference`.
    for (size_t i = 1; i + 1 < reference.size(); ++i)
    {
        const auto [lo, hi] = std::minmax ({ reference[i - 1], reference[i], reference[i + 1] });
        const double x = other[i];
        // With reference values 100, 110 and 120 around block i, anything from 100 to 120 counts
        // as no stray. A value of 125 lies 5 beyond, which is 5 / 110 or about 0.045 when taken as
        // relative.
        const double beyond = x < lo ? lo - x : (x > hi ? x - hi : 0.0);
        // The floor of 1e-3 keeps the relative measure from dividing by zero.
        worst =
            std::max (worst, relative ? beyond / std::max (1e-3, (double) std::abs (reference[i])) : beyond);
    }
    return worst;
}

// The notch frequencies of a still filter, from the magnitude of its impulse response.
std::vector<double> notches (int quality)
{
    PhaserProcessor p;
    // No depth keeps the sweep still, and without feedback, warmth and tone the path is close to
    // linear, so one impulse describes the whole filter.
    for (const auto& [id, value] :
         { std::pair ("depth", 0.0f), std::pair ("rate", 0.02f), std::pair ("feedback", 0.0f),
           std::pair ("warmth", 0.0f), std::pair ("tone", 0.0f) })
        harness::set (p, id, value);
    harness::set (p, "quality", (float) quality);
    p.prepareToPlay (48000.0, 512);

    // 2^15 = 32768 samples at 48 kHz give bins of about 1.46 Hz, fine enough to place a notch low
    // in the range.
    constexpr int order = 15, size = 1 << order;
    juce::AudioBuffer<float> signal (2, size);
    signal.clear();
    // A delay changes the phase and not the magnitude, so neither the impulse's position nor the
    // latency of the higher qualities moves the notches found.
    signal.setSample (0, 64, 0.25f);
    signal.setSample (1, 64, 0.25f);
    harness::process (p, signal, 512);

    // JUCE's transform works in place and needs room for twice as many floats as there are
    // samples.
    std::vector<float> data (2 * size, 0.0f);
    std::copy (signal.getReadPointer (0), signal.getReadPointer (0) + size, data.begin());
    juce::dsp::FFT (order).performFrequencyOnlyForwardTransform (data.data(), true);

    const double binHz = 48000.0 / size, peak = *std::max_element (data.begin(), data.begin() + size / 2);
    std::vector<double> found;
    for (int k = (int) (30.0 / binHz); k < (int) (15000.0 / binHz); ++k)
        if (data[(size_t) k] < data[(size_t) k - 1] && data[(size_t) k] <= data[(size_t) k + 1] &&
            data[(size_t) k] < 0.05 * peak)
            found.push_back (k * binHz);
    return found;
}
}  // namespace

TEST (Quality, AliasingOfTheSaturatingLoopStaysBelowTheTargets)
{
    struct Case
    {
        int setting, quality;
        double limitDb;
    };
    const Case cases[] = { { 0, 1, -85.0 }, { 0, 2, -90.0 }, { 1, 2, -90.0 } };

    // Standard is measured once per setting and serves as the reference for all the cases of that
    // setting.
    double standard[2] = { aliasing::measure (aliasing::kSettings[0], 0),
                           aliasing::measure (aliasing::kSettings[1], 0) };
    EXPECT_GT (standard[1], -40.0) << "the measurement must see the aliasing Standard has";

    for (const auto& c : cases)
    {
        const double db = aliasing::measure (aliasing::kSettings[c.setting], c.quality);
        EXPECT_LT (db, c.limitDb) << kQualityNames[c.quality] << ", " << aliasing::kSettings[c.setting].name;
        // This limit is the stricter one when Standard is already quiet: if it measured -70 dB,
        // the higher quality would have to stay below -90 dB even where the fixed limit is -85 dB.
        EXPECT_LT (db, standard[c.setting] - 20.0);
    }
}

TEST (Quality, StillNotchesSitWhereStandardPutsThem)
{
    const auto reference = notches (0);
    // If no notches were found at all, the comparisons below would have nothing to compare and
    // would pass.
    ASSERT_GE (reference.size(), 3u) << "eight stages at half mix";

    for (int quality : { 1, 2 })
    {
        const auto found = notches (quality);
        // The lists are compared entry by entry, so one missing or extra notch would pair up the
        // wrong frequencies.
        ASSERT_EQ (found.size(), reference.size()) << kQualityNames[quality];
        for (size_t i = 0; i < found.size(); ++i)
            EXPECT_NEAR (found[i], reference[i], 0.02 * reference[i])
                << kQualityNames[quality] << ", notch " << i;
    }
}

TEST (Quality, SweepsEnvelopesDuckingAndGainMatchKeepTheirTimes)
{
    struct Case
    {
        const char* what;
        std::vector<std::pair<const char*, float>> settings;
        bool playing;
    };
    const Case cases[] = {
        { "sine LFO at 2 Hz", { { "rate", 2.0f } }, false },
        { "random shape at 5 Hz", { { "shape", 3.0f }, { "rate", 5.0f } }, false },
        { "analog shape, Dual", { { "shape", 2.0f }, { "rate", 1.3f }, { "mode", 1.0f } }, false },
        { "barber pole", { { "mode", 2.0f }, { "rate", 0.7f } }, false },
        { "envelope follower", { { "shape", 4.0f } }, false },
        { "locked to the song", { { "sync", 1.0f }, { "div", 4.0f } }, true },
        { "ducking", { { "duck", 100.0f } }, false },
        { "gain match", { { "gain_match", 1.0f }, { "mix", 100.0f }, { "feedback", 90.0f } }, false },
    };
    // Two seconds with four bursts, so that the envelope, the ducking and the gain match rise and
    // fall several times.
    const auto input = bursts (96000, 48000.0);

    for (const auto& c : cases)
    {
        const auto reference = trace (0, c.settings, input, c.playing);
        for (int quality : { 1, 2 })
        {
            SCOPED_TRACE (std::string (c.what) + " at " + kQualityNames[quality]);
            const auto t = trace (quality, c.settings, input, c.playing);
            // The sweep is a frequency, so its stray is taken relative to the value: 2 % is 10 Hz
            // at 500 Hz. Ducking and gain match are in dB and may rest at 0, where a relative
            // error says nothing, so their limits are absolute.
            EXPECT_LT (worstStray (reference.sweep, t.sweep, true), 0.02);
            EXPECT_LT (worstStray (reference.duck, t.duck, false), 0.5);
            EXPECT_LT (worstStray (reference.match, t.match, false), 0.3);
        }
    }
}

TEST (Quality, ReportedLatencyIsTheDelayAnImpulseSees)
{
    for (double rate : { 44100.0, 48000.0, 96000.0 })
    {
        for (int quality = 0; quality < 3; ++quality)
        {
            // Both routes give the dry signal, compare by switching it in and mix by turning the
            // wet part to 0, and both must be delayed as the report says.
            for (const char* path : { "compare", "mix" })
            {
                SCOPED_TRACE (juce::String (rate) + " Hz, " + kQualityNames[quality] + ", dry by " + path);
                PhaserProcessor p;
                harness::set (p, path, juce::String (path) == "compare" ? 1.0f : 0.0f);
                harness::set (p, "quality", (float) quality);
                p.prepareToPlay (rate, 256);

                juce::AudioBuffer<float> signal (2, 4096);
                signal.clear();
                signal.setSample (0, 1000, 0.5f);
                signal.setSample (1, 1000, 0.5f);
                harness::process (p, signal, 256);

                // The delay of what a host aligns: the phase slope at low frequencies, where the
                // filters are flat. The loudest sample, where an IIR filter leans a little late,
                // is within one sample of it.
                const auto* out = signal.getReadPointer (0);
                for (double hz : { 100.0, 300.0, 1000.0 })
                {
                    // An impulse delayed by D samples has the phase -w * D, so dividing the
                    // negated phase by w gives D. This holds while w * D stays below pi: for 1000
                    // Hz at 44.1 kHz that is 22 samples, and a longer latency would need lower
                    // test frequencies.
                    const double w = 2.0 * juce::MathConstants<double>::pi * hz / rate;
                    double re = 0.0, im = 0.0;
                    for (int i = 0; i < 4096; ++i)
                    {
                        // Time is counted from sample 1000, where the impulse went in, so that
                        // just the processor's own delay is left in the phase.
                        re += out[i] * std::cos (w * (i - 1000));
                        im -= out[i] * std::sin (w * (i - 1000));
                    }
                    EXPECT_NEAR (-std::atan2 (im, re) / w, p.getLatencySamples(), 0.5) << hz << " Hz";
                }

                // Compared by size without the sign, since a filter may turn the largest sample
                // negative.
                const auto loudest = (int) (std::max_element (out, out + 4096, [] (float a, float b) {
                                                return std::abs (a) < std::abs (b);
                                            }) - out);
                EXPECT_LE (std::abs (loudest - 1000 - p.getLatencySamples()), 1);
                EXPECT_GT (out[loudest], 0.25f) << "the impulse itself (band-limited), not a ringing of it";
                // Standard has to report exactly zero, and the other two more than that.
                EXPECT_EQ (p.getLatencySamples() > 0, quality > 0);
            }
        }
    }
}

TEST (Quality, SwitchingWhilePlayingMakesNoBurstAndTellsTheHost)
{
    const auto input = harness::sine (2, 96000, 440.0, 48000.0, 0.5f);
    auto peakAndStep = [] (const juce::AudioBuffer<float>& b)
    {
        float peak = 0.0f, step = 0.0f;
        // Starting at sample 4800 also keeps the look back at i - 1 inside the buffer.
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 4800; i < b.getNumSamples(); ++i)  // after the first 0.1 s
            {
                peak = std::max (peak, std::abs (b.getSample (ch, i)));
                step = std::max (step, std::abs (b.getSample (ch, i) - b.getSample (ch, i - 1)));
            }
        return std::pair (peak, step);
    };

    // The limits are the largest values of the three qualities played without a switch, because
    // the switched run passes through all of them.
    float peakLimit = 0.0f, stepLimit = 0.0f;
    int latencies[3] = {};
    for (int quality = 0; quality < 3; ++quality)
    {
        PhaserProcessor p;
        harness::set (p, "quality", (float) quality);
        p.prepareToPlay (48000.0, 256);
        latencies[quality] = p.getLatencySamples();
        auto out = input;
        harness::process (p, out, 256);
        const auto [peak, step] = peakAndStep (out);
        peakLimit = std::max (peakLimit, peak);
        stepLimit = std::max (stepLimit, step);
    }

    PhaserProcessor p;
    // Listening starts before the prepare. Standard's latency is the initial 0, so preparing
    // changes nothing and the final count holds just the three switches.
    ScopedHostEars ears (p);
    p.prepareToPlay (48000.0, 256);
    auto out = input;
    juce::MidiBuffer midi;
    const std::pair<int, int> switches[] = { { 40, 2 }, { 120, 1 }, { 250, 0 } };  // block, quality

    // 96000 samples are exactly 375 blocks of 256, so the last view does not reach past the end.
    for (int block = 0; block * 256 < out.getNumSamples(); ++block)
    {
        for (const auto& [when, quality] : switches)
            if (block == when)
                harness::set (p, "quality", (float) quality);
        // Sixty blocks, or 0.32 s of sound, after the first switch its fades are long over. The
        // wait happens between two blocks and so does not alter the audio.
        if (block == 100)
        {
            EXPECT_TRUE (hostSeesLatency (p, latencies[2])) << "the host sees the 4x latency once it plays";
        }
        if (block == 200)
        {
            EXPECT_TRUE (hostSeesLatency (p, latencies[1]));
        }

        juce::AudioBuffer<float> view (out.getArrayOfWritePointers(), 2, block * 256, 256);
        // The count is read right before and right after the block with nothing dispatched on this
        // thread in between, so a difference could only come from inside processBlock.
        const int told = ears.latencyChanges;
        p.processBlock (view, midi);
        EXPECT_EQ (ears.latencyChanges, told) << "block " << block
                                              << ": the audio thread never calls the host's listeners (a lock)";
    }
    EXPECT_TRUE (hostSeesLatency (p, 0));

    const auto [peak, step] = peakAndStep (out);
    EXPECT_TRUE (std::isfinite (peak));
    // 1 dB is a factor of about 1.12.
    EXPECT_LE (peak, peakLimit * std::pow (10.0f, 1.0f / 20.0f)) << "within 1 dB of the unswitched peaks";
    EXPECT_LE (step, stepLimit * 1.1f) << "no click: no larger jump between samples than without the switch";
    EXPECT_EQ (ears.latencyChanges, 3);
}

TEST (Quality, ASwitchOnTheAudioThreadReachesTheHostOnTheMessageThread)
{
    // As VST3 and LV2 hosts deliver a change while they play: the value is set on the audio thread,
    // just before the block, and no editor is open.
    const int latency4x = latencyOf (2, 48000.0);
    ASSERT_GT (latency4x, 0);

    PhaserProcessor p;
    ScopedHostEars ears (p);
    p.prepareToPlay (48000.0, 256);

    // The test writes `wanted` and the audio thread picks it up before its next block, so the
    // parameter is set on the audio thread, as the test needs.
    std::atomic<int> wanted { 2 };
    std::atomic<bool> running { true };
    std::atomic<size_t> allocations { 0 };
    std::thread audio (
        [&]
        {
            auto block = harness::noise (2, 256, 0.3f);
            juce::MidiBuffer midi;
            int set = 0;
            while (running)
            {
                if (const int q = wanted.load(); q != set)
                    harness::set (p, "quality", (float) (set = q));
                // Started after the parameter was set, so the count covers processBlock alone,
                // including its request for the message.
                const ScopedAllocationCount count;
                p.processBlock (block, midi);
                allocations += count.count();
                std::this_thread::sleep_for (std::chrono::milliseconds (1));
            }
        });

    EXPECT_TRUE (hostSeesLatency (p, latency4x));
    // Asked for once the 4x latency has arrived. Sooner, the two changes could merge into one
    // notice and the count of 2 below would fail.
    wanted = 0;
    EXPECT_TRUE (hostSeesLatency (p, 0));
    running = false;
    // With the thread joined, the last block's allocations are added before the total is read.
    audio.join();

    EXPECT_EQ (ears.latencyChanges, 2);
    EXPECT_EQ (ears.latencyChangesOffMessageThread, 0);
    if (ScopedAllocationCount::available())
    {
        EXPECT_EQ (allocations.load(), 0u) << "asking for the message allocates nothing";
    }
}

TEST (Quality, AChangeFadesOutOver5msStaysSilentThroughTheLatencyAnd2msAndFadesInOver5ms)
{
    // A constant input at mix 0: the output is the switch's gain times the input, sample by sample.
    constexpr float level = 0.5f;
    for (double rate : { 44100.0, 48000.0, 96000.0 })
        for (const auto& [from, to] : { std::pair (0, 1), std::pair (1, 2), std::pair (2, 0) })
            for (int block : { 1, 256 })
            {
                SCOPED_TRACE (juce::String (rate) + " Hz, " + kQualityNames[from] + " to " +
                              kQualityNames[to] + ", blocks of " + juce::String (block));
                PhaserProcessor p;
                harness::set (p, "mix", 0.0f);
                harness::set (p, "quality", (float) from);
                p.prepareToPlay (rate, block);

                const int start = 4096;  // where the change is asked for: a block start in both sizes
                auto out =
                    harness::makeBuffer (2, (int) (0.1 * rate) + start, [] (int, int) { return level; });
                // `to` is a structured binding, which a C++17 lambda cannot capture, so it goes in
                // under a new name.
                playSwitching (p, out, block, [&, target = to] (int b) { return b * block == start ? target : -1; });

                // At 48 kHz the fade is 240 samples and the hold is the new latency plus 96. The
                // casts cut off fractions, so 44.1 kHz gives 220 and 88; these must match the
                // processor's own rounding.
                const int fade = (int) (0.005 * rate), hold = latencyOf (to, rate) + (int) (0.002 * rate);
                const auto* x = out.getReadPointer (0);
                auto gain = [&] (int i) { return x[i] / level; };
                ASSERT_NEAR (gain (start - 1), 1.0f, 1e-4f) << "full level before";

                // Out: a straight line from full level to silence over 5 ms.
                for (int i = 0; i < fade; ++i)
                    ASSERT_NEAR (gain (start + i), 1.0f - (float) (i + 1) / (float) fade, 1e-3f)
                        << "fading out, " << i;

                // Silence (below -120 dB) from there to the next block, then for the new latency and
                // 2 ms more.
                const int silentFrom = start + fade, switchAt = (silentFrom + block - 1) / block * block;
                for (int i = silentFrom; i < switchAt + hold; ++i)
                    ASSERT_LT (std::abs (gain (i)), 1e-6f) << "silent, " << i - silentFrom;

                // In: a straight line back to full level over 5 ms, the new filters already settled.
                for (int i = 0; i < fade; ++i)
                    ASSERT_NEAR (gain (switchAt + hold + i), (float) (i + 1) / (float) fade, 2e-3f)
                        << "fading in, " << i;
                for (int i = switchAt + hold + fade; i < out.getNumSamples(); ++i)
                    ASSERT_NEAR (gain (i), 1.0f, 1e-3f) << "full level after, " << i;
            }
}

namespace
{
// Host-style switching while a sine plays: never a jump larger than the music's own, never louder;
// once the host stops switching, the last quality asked for plays at full level and the host is told
// its latency.
void expectCleanSwitching (double rate, int block, const std::function<int (int blockIndex)>& qualityAt,
                           int last)
{
    const auto input = harness::sine (2, (int) (1.5 * rate), 440.0, rate, 0.5f);
    // The yardstick is the largest step and peak that the same sine has at any of the three
    // qualities when nothing is switched.
    float musicStep = 0.0f, musicPeak = 0.0f;
    for (int quality = 0; quality < 3; ++quality)
    {
        PhaserProcessor unswitched;
        harness::set (unswitched, "quality", (float) quality);
        unswitched.prepareToPlay (rate, block);
        auto plain = input;
        harness::process (unswitched, plain, block);
        // The first 0.1 s is left out here and in the switched run alike, so that the start of the
        // sound counts in neither.
        const auto [step, peak] = stepAndPeak (plain, (int) (0.1 * rate));
        musicStep = std::max (musicStep, step);
        musicPeak = std::max (musicPeak, peak);
    }

    PhaserProcessor p;
    p.prepareToPlay (rate, block);
    auto out = input;
    playSwitching (p, out, block, qualityAt);

    const auto [step, peak] = stepAndPeak (out, (int) (0.1 * rate));
    EXPECT_TRUE (std::isfinite (peak));
    // A 10 % margin over the steepest step of the unswitched sound; a cut in the middle of the
    // sine would jump much further.
    EXPECT_LE (step, musicStep * 1.1f) << "a click";
    EXPECT_LE (peak, musicPeak * std::pow (10.0f, 1.0f / 20.0f)) << "a burst";

    PhaserProcessor settled;
    harness::set (settled, "quality", (float) last);
    settled.prepareToPlay (rate, block);
    auto reference = input;
    harness::process (settled, reference, block);
    // The tail starts 1.3 s into the sound, so `qualityAt` must have stopped asking well before
    // that.
    const int tail = (int) (0.2 * rate), end = out.getNumSamples() - tail;
    // Levels are compared and not samples. A switch that stayed stuck in its silence or at part of
    // the level would show here.
    EXPECT_NEAR (harness::rms (out, 0, end, tail), harness::rms (reference, 0, end, tail), 0.01)
        << "the last 0.2 s";
    EXPECT_TRUE (hostSeesLatency (p, latencyOf (last, rate)));
}
}  // namespace

TEST (Quality, AChangeTakenBackOrChangedAgainMidFadeNeverClicks)
{
    enum Moment
    {
        fadingOut,
        silent,
        fadingIn
    };
    struct Case
    {
        const char* what;
        int first, second;
        Moment when;
    };
    const Case cases[] = {
        { "back during the fade out", 2, 0, fadingOut }, { "back during the silence", 2, 0, silent },
        { "back during the fade in", 2, 0, fadingIn },   { "on to 4x during the fade in", 1, 2, fadingIn },
        { "on to 2x during the silence", 2, 1, silent },
    };

    constexpr int block = 64;
    for (double rate : { 44100.0, 48000.0, 96000.0 })
        for (const auto& c : cases)
        {
            SCOPED_TRACE (juce::String (rate) + " Hz, " + c.what);
            // At 48 kHz this is block 9600 / 64 = 150.
            const int asked = (int) (0.2 * rate) / block;  // the first change, once the music plays
            // The first block that starts at that moment: the fade out takes 5 ms from block 40, the
            // switch comes at the next block, the silence lasts the latency and 2 ms, the fade in 5 ms.
            const int fade = (int) (0.005 * rate), hold = latencyOf (c.first, rate) + (int) (0.002 * rate);
            // Rounded up to the block start after the fade out. At 48 kHz the fade ends at sample
            // 9600 + 240 = 9840, so the switch comes at block 154, sample 9856.
            const int switchBlock = (asked * block + fade + block - 1) / block;
            // The extra block puts the second request inside the wanted phase and not on its edge.
            // At 48 kHz that is block 151 for the fade out and 155 for the silence, which lasts at
            // least 96 samples against a block's 64. For the fade in it is the first block start
            // after the hold, at most 64 samples into a ramp of 240.
            const int second = c.when == fadingOut ? asked + 1
                               : c.when == silent  ? switchBlock + 1
                                                   : (switchBlock * block + hold) / block + 1;
            expectCleanSwitching (
                rate, block, [&] (int b) { return b == asked    ? c.first
                                                  : b == second ? c.second
                                                                : -1; },
                c.second);
        }
}

TEST (Quality, AHostSwitchingEveryBlockNeverClicks)
{
    struct Case
    {
        int block, qualities;
    };
    // For 0.5 s, once the music plays, every block asks for quality b % qualities.
    const Case cases[] = { { 64, 3 }, { 7, 3 }, { 1024, 2 } };

    for (double rate : { 44100.0, 48000.0, 96000.0 })
        for (const auto& c : cases)
        {
            SCOPED_TRACE (juce::String (rate) + " Hz, blocks of " + juce::String (c.block));
            // At 48 kHz with blocks of 64, the requests run from block 150 up to but not including
            // block 525.
            const int from = (int) (0.2 * rate) / c.block, to = (int) (0.7 * rate) / c.block;
            expectCleanSwitching (
                rate, c.block, [&] (int b) { return b >= from && b < to ? b % c.qualities : -1; },
                (to - 1) % c.qualities);
        }
}

TEST (Quality, OversampledBlocksAllocateNothingEvenWhenLargerThanAnnounced)
{
    if (! ScopedAllocationCount::available())
        GTEST_SKIP() << "allocation counting is not available in this build";

    for (int quality : { 1, 2 })
    {
        PhaserProcessor p;
        harness::set (p, "quality", (float) quality);
        // Announces 128 samples, while the blocks below have up to 1000.
        p.prepareToPlay (48000.0, 128);
        const auto noise = harness::noise (2, 1000, 0.5f, quality);
        juce::AudioBuffer<float> buffer (2, 1000);
        juce::MidiBuffer midi;
        buffer.makeCopyOf (noise, true);
        p.processBlock (buffer, midi);  // the two private buffers grow once for the larger block

        // Counting starts after the first large block, so the growth it causes is left out and any
        // later one is caught.
        ScopedAllocationCount allocations;
        for (int block = 0; block < 20; ++block)
        {
            // Large and small blocks alternate, so shrinking to 128 and going back to 1000 must
            // not allocate either.
            const int n = block % 2 == 0 ? 1000 : 128;
            for (int ch = 0; ch < 2; ++ch)
                buffer.copyFrom (ch, 0, noise, ch, 0, n);
            // The view refers to the buffer's samples and copies none, so building it inside the
            // count adds nothing.
            juce::AudioBuffer<float> view (buffer.getArrayOfWritePointers(), 2, n);
            p.processBlock (view, midi);
        }
        EXPECT_EQ (allocations.count(), 0u) << kQualityNames[quality];
        // Makes sure the blocks came out with sound, since a processor that did nothing but clear
        // them would not allocate either.
        EXPECT_GT (buffer.getMagnitude (0, 1000), 0.0f);
    }
}
