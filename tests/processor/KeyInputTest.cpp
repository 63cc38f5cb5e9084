// The key input: with "key" on, the envelope behind the ENV shape and the ducking read the key bus
// instead of the input. Each case renders the processor one way and checks it against a second
// render that must sound the same, or against the sweep and the ducking the maths give; every case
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

// The Envelope shape's sweep at the default centre (45) and depth (70) for an envelope at a level:
// 0 at -48 dBFS, 1 at -6 dBFS, over 2.875 octaves each way around 80 x 50^0.45 Hz.
double envelopeSweepHz (double dBFS)
{
    const double lfo = std::clamp ((dBFS + 48.0) / 42.0, 0.0, 1.0);
    return 80.0 * std::pow (50.0, 0.45) * std::pow (2.0, (lfo - 0.5) * 2.0 * 2.875);
}

// The ducking law: the wet gain for a ducking envelope at a level and a duck amount (a fraction).
double duckGain (double dBFS, double duck)
{
    return 1.0 - 0.9 * duck * std::clamp ((dBFS + 42.0) / 30.0, 0.0, 1.0);
}

struct Case
{
    const char* name;
    Render render;
    std::optional<Render> sameAs;  // must sound the same as this, exactly or within `tolerance`
    double tolerance = 0.0;
    int from = 0;          // compared from this sample on
    double sweepHz = 0.0;  // the published sweep at the end, when not 0
    double duckDb = -1.0;  // the published ducking at the end, when not negative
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
        { "LoudKeyDucksAQuietInputFully",
          { { { "key", 1.0f }, { "duck", 100.0f }, { "mix", 100.0f } }, quiet, square (-6.0f) },
          Render { { { "mix", (float) (100.0 * duckGain (-6.0, 1.0)) } }, quiet, {} },
          1e-6,
          kSettled,
          0.0,
          -20.0 * std::log10 (duckGain (-6.0, 1.0)) },
        { "KeyHalfwayUpTheLawDucksByItsShare",
          { { { "key", 1.0f }, { "duck", 50.0f }, { "mix", 100.0f } }, quiet, square (-27.0f) },
          Render { { { "mix", (float) (100.0 * duckGain (-27.0, 0.5)) } }, quiet, {} },
          1e-6,
          kSettled,
          0.0,
          -20.0 * std::log10 (duckGain (-27.0, 0.5)) },
        { "EnvelopeRisesWithALoudKeyOverAQuietInput",
          { { { "key", 1.0f }, { "shape", 4.0f } }, quiet, square (-6.0f) },
          {},
          0.0,
          0,
          envelopeSweepHz (-6.0) },
        { "EnvelopeRestsWithASilentKeyUnderALoudInput",
          { { { "key", 1.0f }, { "shape", 4.0f } }, square (-6.0f), silence (1) },
          {},
          0.0,
          0,
          envelopeSweepHz (-100.0) },
        { "EnvelopeFollowsTheKeysLevel",
          { { { "key", 1.0f }, { "shape", 4.0f } }, square (-6.0f), square (-27.0f, 1) },
          {},
          0.0,
          0,
          envelopeSweepHz (-27.0) },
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
        if (c.sweepHz > 0.0)
        {
            EXPECT_NEAR (result.sweepHz / c.sweepHz, 1.0, 1e-4) << "block size " << blockSize;
        }
        if (c.duckDb >= 0.0)
        {
            EXPECT_NEAR (result.duckDb, c.duckDb, 0.01) << "block size " << blockSize;
        }
    }

    // Not a comparison of two silences.
    EXPECT_GT (harness::rms (*first, 0, kSettled, kLength - kSettled), 1e-4);
}

INSTANTIATE_TEST_SUITE_P (Cases, KeyInput, testing::ValuesIn (cases()),
                          [] (const auto& test) { return std::string (test.param.name); });
