// The key input: with "key" on, the envelope behind the ENV shape and the ducking read the key bus
// instead of the input. Each case renders the processor one way and checks it against a second
// render that must sound the same, or whose sweep or ducking it must show and sound; every case
// runs at several block sizes, and its output is the same at each, bit for bit.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <optional>

#include "support/Harness.h"
#include "support/SampleRate.h"

namespace
{
constexpr int kLength = 36000;
constexpr int kSettled = 24000;  // the glides of mix and ducking have arrived by then

using Signal = std::function<juce::AudioBuffer<float>()>;
using Settings = std::vector<std::pair<const char*, float>>;

// Noise that comes and goes: loud for a quarter second, then quiet, so envelopes move.
juce::AudioBuffer<float> bursts()
{
    auto b = harness::noise (2, kLength, 0.5f, 17);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < kLength; ++i)
            b.setSample (ch, i, b.getSample (ch, i) * ((i / 12000) % 2 == 0 ? 1.0f : 0.03f));
    return b;
}

juce::AudioBuffer<float> quiet()
{
    return harness::noise (2, kLength, 0.003f, 23);
}  // about -50 dBFS

// A square wave whose every sample has the same magnitude: its envelope is its level, exactly.
Signal square (float dBFS, int channels = 2)
{
    return [=]
    {
        const float a = std::pow (10.0f, dBFS / 20.0f);
        return harness::makeBuffer (channels, kLength,
                                    [a] (int, int i) { return (i / 64) % 2 == 0 ? a : -a; });
    };
}

Signal silence (int channels)
{
    return [=]
    {
        juce::AudioBuffer<float> b (channels, kLength);
        b.clear();
        return b;
    };
}

// The left side of the bursts on its own.
juce::AudioBuffer<float> monoBursts()
{
    auto b = bursts();
    b.setSize (1, kLength, true);
    return b;
}

juce::AudioBuffer<float> monoBurstsTwice()
{
    auto b = bursts();
    b.copyFrom (1, 0, b, 0, 0, kLength);
    return b;
}

// The bursts with poison in places (from a broken plug-in upstream of the key), and with zeros there.
juce::AudioBuffer<float> poisonedBursts (bool poisoned)
{
    auto b = bursts();
    const float poison[] = { NAN, INFINITY, -INFINITY };
    for (int k = 0; k < 300; ++k)
        b.setSample (k % 2, (k * 7919) % kLength, poisoned ? poison[k % 3] : 0.0f);
    return b;
}

struct Render
{
    Settings settings;
    Signal input;
    Signal key;  // none: the key bus is off
};

struct Result
{
    juce::AudioBuffer<float> output;
    float sweepHz, duckDb;
};

// Renders in blocks of blockSize with the input on the main bus and the key (mono, stereo or none)
// on the key bus.
Result render (const Render& r, int blockSize)
{
    PhaserProcessor p;
    for (const auto& [id, value] : r.settings)
        harness::set (p, id, value);

    const auto input = r.input();
    const auto key = r.key ? r.key() : juce::AudioBuffer<float>();
    EXPECT_TRUE (harness::setKeyLayout (p, input.getNumChannels(), key.getNumChannels()));
    p.prepareToPlay (fs, blockSize);
    auto output = harness::processWithKey (p, input, key, blockSize);
    return { std::move (output), p.feed().sweepHzA.load(), p.feed().duckDb.load() };
}

double maxDifferenceFrom (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b, int from)
{
    double worst = 0.0;
    for (int ch = 0; ch < 2; ++ch)
        for (int i = from; i < kLength; ++i)
            worst = std::max (worst, (double) std::abs (a.getSample (ch, i) - b.getSample (ch, i)));
    return worst;
}

struct Case
{
    const char* name;
    Render render;
    std::optional<Render> sameAs;  // must sound the same as this, exactly or within `tolerance`
    double tolerance = 0.0;
    int from = 0;  // compared from this sample on
    // The sweep the display shows at the end must be this render's, where the same signal is the
    // input with the key off: the key moves the envelope exactly as that signal would.
    std::optional<Render> sweepAs = std::nullopt;
    // The same for the ducking the display shows, which must be heard too (as the mix turned down by
    // that much) and be at least minDuckDb.
    std::optional<Render> duckAs = std::nullopt;
    double minDuckDb = 0.0;
};

void PrintTo (const Case& c, std::ostream* os)
{
    *os << c.name;
}

const Settings kEnvelopeAndDucking { { "shape", 4.0f }, { "duck", 70.0f }, { "mix", 80.0f } };

Settings with (Settings s, const Settings& more)
{
    s.insert (s.end(), more.begin(), more.end());
    return s;
}

const std::vector<Case>& cases()
{
    static const std::vector<Case> all {
        { "KeyThatIsTheInputSoundsAsTheKeyOff",
          { with (kEnvelopeAndDucking, { { "key", 1.0f } }), bursts, bursts },
          Render { kEnvelopeAndDucking, bursts, {} } },
        { "KeyThatIsTheInputSoundsAsTheKeyOffAt2xInDual",
          { with (kEnvelopeAndDucking, { { "key", 1.0f }, { "quality", 1.0f }, { "mode", 1.0f } }), bursts,
            bursts },
          Render { with (kEnvelopeAndDucking, { { "quality", 1.0f }, { "mode", 1.0f } }), bursts, {} } },
        { "KeyThatIsTheInputSoundsAsTheKeyOffAt4xInBarber",
          { with (kEnvelopeAndDucking, { { "key", 1.0f }, { "quality", 2.0f }, { "mode", 2.0f } }), bursts,
            bursts },
          Render { with (kEnvelopeAndDucking, { { "quality", 2.0f }, { "mode", 2.0f } }), bursts, {} } },
        { "KeyOffIgnoresALoudKey",
          { kEnvelopeAndDucking, bursts, square (-6.0f) },
          Render { kEnvelopeAndDucking, bursts, {} } },
        { "MonoKeyReadsAsTheSameOnBothSides",
          { with (kEnvelopeAndDucking, { { "key", 1.0f } }), quiet, monoBursts },
          Render { with (kEnvelopeAndDucking, { { "key", 1.0f } }), quiet, monoBurstsTwice } },
        { "NonFiniteKeySamplesAreSilence",
          { with (kEnvelopeAndDucking, { { "key", 1.0f } }), quiet, [] { return poisonedBursts (true); } },
          Render { with (kEnvelopeAndDucking, { { "key", 1.0f } }), quiet,
                   [] { return poisonedBursts (false); } } },
        { "SilentKeyWithDuck100SoundsAsDuck0",
          { { { "key", 1.0f }, { "duck", 100.0f } }, bursts, silence (2) },
          Render { {}, bursts, {} } },
        { "KeyBusOffReadsAsSilence",
          { { { "key", 1.0f }, { "duck", 100.0f } }, bursts, {} },
          Render { {}, bursts, {} } },
        { "LoudKeyDucksAQuietInputAsItDucksItself",
          { { { "key", 1.0f }, { "duck", 100.0f }, { "mix", 100.0f } }, quiet, square (-6.0f) },
          {},
          0.0,
          0,
          {},
          Render { { { "duck", 100.0f }, { "mix", 100.0f } }, square (-6.0f), {} },
          12.0 },
        { "KeyHalfwayUpDucksAsMuchAsTheSameSignalDucksItself",
          { { { "key", 1.0f }, { "duck", 50.0f }, { "mix", 100.0f } }, quiet, square (-27.0f) },
          {},
          0.0,
          0,
          {},
          Render { { { "duck", 50.0f }, { "mix", 100.0f } }, square (-27.0f), {} },
          0.5 },
        { "EnvelopeRisesWithALoudKeyOverAQuietInput",
          { { { "key", 1.0f }, { "shape", 4.0f } }, quiet, square (-6.0f) },
          {},
          0.0,
          0,
          Render { { { "shape", 4.0f } }, square (-6.0f), {} } },
        { "EnvelopeRestsWithASilentKeyUnderALoudInput",
          { { { "key", 1.0f }, { "shape", 4.0f } }, square (-6.0f), silence (1) },
          {},
          0.0,
          0,
          Render { { { "shape", 4.0f } }, silence (2), {} } },
        { "EnvelopeFollowsTheKeysLevel",
          { { { "key", 1.0f }, { "shape", 4.0f } }, square (-6.0f), square (-27.0f, 1) },
          {},
          0.0,
          0,
          Render { { { "shape", 4.0f } }, square (-27.0f), {} } },
    };
    return all;
}

class KeyInput : public testing::TestWithParam<Case>
{
};
}  // namespace

TEST_P (KeyInput, FollowsTheKeyAtEveryBlockSize)
{
    const auto& c = GetParam();
    std::optional<juce::AudioBuffer<float>> first;

    for (int blockSize : { 512, 1, 17, 4096 })
    {
        const auto result = render (c.render, blockSize);

        if (! first)
        {
            first = result.output;
        }
        else
        {
            ASSERT_EQ (harness::maxAbsDifference (result.output, *first), 0.0) << "block size " << blockSize;
        }

        if (c.sameAs)
        {
            const auto other = render (*c.sameAs, blockSize);
            EXPECT_LE (maxDifferenceFrom (result.output, other.output, c.from), c.tolerance)
                << "block size " << blockSize;
        }
        if (c.sweepAs)
        {
            EXPECT_NEAR (result.sweepHz / render (*c.sweepAs, blockSize).sweepHz, 1.0, 1e-4)
                << "block size " << blockSize;
        }
        if (c.duckAs)
        {
            EXPECT_NEAR (result.duckDb, render (*c.duckAs, blockSize).duckDb, 0.01)
                << "block size " << blockSize;
            EXPECT_GE (result.duckDb, c.minDuckDb) << "block size " << blockSize;

            // Heard as the wet signal turned down by what the display shows: the mix lowered that far
            // (to the knob's tenth of a percent) on the same input, with the key off.
            const float mix = std::round (1000.0f * std::pow (10.0f, -result.duckDb / 20.0f)) / 10.0f;
            const auto lowered = render ({ { { "mix", mix } }, c.render.input, {} }, blockSize);
            EXPECT_LE (maxDifferenceFrom (result.output, lowered.output, kSettled), 2e-5)
                << "block size " << blockSize << ", mix " << mix;
        }
    }

    // Not a comparison of two silences.
    EXPECT_GT (harness::rms (*first, 0, kSettled, kLength - kSettled), 1e-4);
}

INSTANTIATE_TEST_SUITE_P (Cases, KeyInput, testing::ValuesIn (cases()),
                          [] (const auto& test) { return std::string (test.param.name); });

// The key switched on and off while playing (a host's automation, a click on KEY): the envelope and
// the ducking move over to the other signal without a click, as a quality switch does. Each switch
// makes no larger jump between neighbouring samples, and no louder peak, than either steady setting.
TEST (KeyInputSwitch, SwitchingWhilePlayingMakesNoClick)
{
    // A pad, and a kick on the key that it does not hear itself.
    const auto pad =
        harness::makeBuffer (2, kLength,
                             [] (int ch, int i) {
                                 return 0.2f * (float) std::sin (2.0 * juce::MathConstants<double>::pi *
                                                                 (196.0 + 3.0 * ch) * i / fs);
                             });
    const auto kick = harness::makeBuffer (
        2, kLength,
        [] (int, int i)
        {
            const double beat = std::fmod (i / fs, 0.25);
            return (float) (0.8 * std::exp (-beat * 20.0) *
                            std::sin (2.0 * juce::MathConstants<double>::pi * 55.0 * beat));
        });
    const Settings settings {
        { "shape", 4.0f }, { "duck", 100.0f }, { "mix", 100.0f }, { "feedback", 60.0f }
    };

    // Plays in blocks of 256, with the key switched to `keyAt (block)` before each block.
    const auto play = [&] (const std::function<bool (int)>& keyAt)
    {
        PhaserProcessor p;
        for (const auto& [id, value] : settings)
            harness::set (p, id, value);
        EXPECT_TRUE (harness::setKeyLayout (p, 2, 2));
        p.prepareToPlay (fs, 256);
        juce::AudioBuffer<float> output (2, kLength), io (4, 256);
        juce::MidiBuffer midi;
        for (int start = 0, block = 0; start < kLength; start += 256, ++block)
        {
            harness::set (p, "key", keyAt (block) ? 1.0f : 0.0f);
            const int n = std::min (256, kLength - start);
            juce::AudioBuffer<float> view (io.getArrayOfWritePointers(), 4, n);
            for (int ch = 0; ch < 2; ++ch)
            {
                view.copyFrom (ch, 0, pad, ch, start, n);
                view.copyFrom (2 + ch, 0, kick, ch, start, n);
            }
            p.processBlock (view, midi);
            for (int ch = 0; ch < 2; ++ch)
                output.copyFrom (ch, start, view, ch, 0, n);
        }
        return output;
    };
    const auto stepAndPeak = [] (const juce::AudioBuffer<float>& b)
    {
        float step = 0.0f, peak = 0.0f;
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 1; i < b.getNumSamples(); ++i)
            {
                step = std::max (step, std::abs (b.getSample (ch, i) - b.getSample (ch, i - 1)));
                peak = std::max (peak, std::abs (b.getSample (ch, i)));
            }
        return std::pair (step, peak);
    };

    const auto [stepOff, peakOff] = stepAndPeak (play ([] (int) { return false; }));
    const auto [stepOn, peakOn] = stepAndPeak (play ([] (int) { return true; }));
    const auto switched = play ([] (int block) { return (block / 13) % 2 == 1; });  // every 70 ms
    const auto [step, peak] = stepAndPeak (switched);

    EXPECT_GT (harness::maxAbsDifference (switched, play ([] (int) { return false; })), 0.01)
        << "the key is heard";
    EXPECT_LE (step, std::max (stepOff, stepOn) * 1.1f) << "a click";
    EXPECT_LE (peak, std::max (peakOff, peakOn) * std::pow (10.0f, 1.0f / 20.0f)) << "within 1 dB";
}
