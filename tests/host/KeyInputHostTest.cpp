// The key input through JUCE's VST3 and LV2 hosts and our own LV2 host (tavro-lv2host): the plug-in
// offers it as a second input bus, off until the host enables it (an LV2 side chain the host may
// leave unconnected), and every layout a host may choose hears its key (or the silence of a key that
// is off) exactly as tavro-render does with the same key file.

#include <gtest/gtest.h>

#include "host/PluginHost.h"
#include "host/Programs.h"

using host::Format;
using juce::AudioChannelSet;

namespace
{
constexpr double kRate = 48000.0;
constexpr int kBlock = 512;
constexpr int kLength = 48000;
constexpr int kHalf = 24064;  // a block boundary near the middle

// Envelope shape and full ducking, following the key. Every value is the top of its range, so the
// host's normalised 1 means the same in both formats.
const juce::StringArray kFollowTheKey { "--set", "key=1",   "--set", "duck=100",
                                        "--set", "mix=100", "--set", "shape=4" };
const char* const kFollowTheKeyNames[] = { "Key Input", "Duck", "Mix", "Shape" };
const juce::StringArray kFollowTheKeyInLv2Host { "-p key 1", "-p duck 100", "-p mix 100", "-p shape 4" };

// A quiet input, and a key that is loud for a quarter second and silent for the next, on each side.
juce::AudioBuffer<float> quietInput (int channels)
{
    juce::Random rng (31);
    juce::AudioBuffer<float> b (channels, kLength);
    for (int ch = 0; ch < channels; ++ch)
        for (int i = 0; i < kLength; ++i)
            b.setSample (ch, i, 0.01f * (2.0f * rng.nextFloat() - 1.0f));
    return b;
}

juce::AudioBuffer<float> keyBursts (int channels, int until = kLength)
{
    juce::AudioBuffer<float> b (channels, kLength);
    for (int ch = 0; ch < channels; ++ch)
        for (int i = 0; i < kLength; ++i)
            b.setSample (ch, i,
                         i < until && (i / 12000) % 2 == 0 ? 0.5f * (float) std::sin (0.05 * i + ch) : 0.0f);
    return b;
}

// The stereo output tavro-render gives, as a host with `outputs` channels hears it.
juce::AudioBuffer<float> asOutputs (const juce::AudioBuffer<float>& stereo, int outputs)
{
    if (outputs == 2)
        return stereo;
    juce::AudioBuffer<float> mono (1, stereo.getNumSamples());
    mono.copyFrom (0, 0, stereo.getReadPointer (0), stereo.getNumSamples(), 0.5f);
    mono.addFrom (0, 0, stereo.getReadPointer (1), stereo.getNumSamples(), 0.5f);
    return mono;
}

using programs::maxDifference;

// The instance's parameters as the key settings need them.
void followTheKey (juce::AudioPluginInstance& instance)
{
    for (auto* name : kFollowTheKeyNames)
    {
        auto* found = [&]() -> juce::AudioProcessorParameter*
        {
            for (auto* p : host::ownParameters (instance))
                if (p->getName (100) == name)
                    return p;
            return nullptr;
        }();
        ASSERT_NE (found, nullptr) << name;
        found->setValueNotifyingHost (1.0f);
    }
}

// Renders in host blocks: the buffer holds the main input's channels, then the key's (as JUCE lays
// them out), and the output comes back in the first channels. `atHalf` runs between the two halves.
juce::AudioBuffer<float> renderIn (juce::AudioPluginInstance& instance, const juce::AudioBuffer<float>& input,
                                   const juce::AudioBuffer<float>& key,
                                   const std::function<void()>& atHalf = {})
{
    instance.prepareToPlay (kRate, kBlock);
    const int outputs = instance.getTotalNumOutputChannels();
    juce::AudioBuffer<float> out (outputs, kLength);
    juce::MidiBuffer midi;

    for (int start = 0; start < kLength; start += kBlock)
    {
        if (start == kHalf && atHalf)
            atHalf();

        const int ins = instance.getMainBusNumInputChannels();
        const int keys = instance.getBusCount (true) > 1 ? instance.getChannelCountOfBus (true, 1) : 0;
        const int n = std::min (kBlock, kLength - start);
        juce::AudioBuffer<float> block (std::max (ins + keys, outputs), n);
        block.clear();
        for (int ch = 0; ch < ins; ++ch)
            block.copyFrom (ch, 0, input, std::min (ch, input.getNumChannels() - 1), start, n);
        for (int ch = 0; ch < keys; ++ch)
            block.copyFrom (ins + ch, 0, key, std::min (ch, key.getNumChannels() - 1), start, n);
        instance.processBlock (block, midi);
        for (int ch = 0; ch < outputs; ++ch)
            out.copyFrom (ch, start, block, ch, 0, n);
    }
    instance.releaseResources();
    return out;
}

juce::AudioProcessor::BusesLayout layoutOf (AudioChannelSet main, AudioChannelSet key, AudioChannelSet out)
{
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (main);
    layout.inputBuses.add (key);
    layout.outputBuses.add (out);
    return layout;
}

class KeyThroughHosts : public testing::TestWithParam<Format>
{
protected:
    host::PluginHost pluginHost;
};
}  // namespace

TEST_P (KeyThroughHosts, OffersTheKeyAsASecondInputThatStartsOff)
{
    auto instance = pluginHost.load (GetParam());
    ASSERT_EQ (instance->getBusCount (true), 2);
    EXPECT_EQ (instance->getBus (true, 1)->getName(), "Key");
    EXPECT_FALSE (instance->getBus (true, 1)->isEnabled());
    EXPECT_FALSE (instance->getBus (true, 1)->isEnabledByDefault());
    EXPECT_EQ (instance->getTotalNumInputChannels(), 2) << "the main bus alone";
}

// Each layout a host may choose, rendered with the key on: the key's channels reach the detectors
// (or a key bus that is off reads as silence), as tavro-render has it with the same files.
TEST_P (KeyThroughHosts, EveryLayoutHearsItsKeyAsTavroRenderDoes)
{
    struct Case
    {
        AudioChannelSet main, key, out;
        bool vst3Only;
    };
    const auto mono = AudioChannelSet::mono(), stereo = AudioChannelSet::stereo(),
               off = AudioChannelSet::disabled();
    // An LV2's ports are fixed: JUCE's LV2 host offers its stereo key, or none.
    const Case cases[] = {
        { stereo, off, stereo, false }, { stereo, stereo, stereo, false }, { stereo, mono, stereo, true },
        { mono, stereo, stereo, true }, { mono, mono, mono, true },
    };

    for (const auto& c : cases)
    {
        if (c.vst3Only && GetParam() != Format::vst3)
            continue;
        const auto what = c.main.getDescription() + " + key " +
                          (c.key.isDisabled() ? "off" : c.key.getDescription()) + " -> " +
                          c.out.getDescription();

        auto instance = pluginHost.load (GetParam());
        ASSERT_TRUE (instance->setBusesLayout (layoutOf (c.main, c.key, c.out))) << what;
        followTheKey (*instance);

        const auto input = quietInput (c.main.size());
        const auto key = keyBursts (std::max (1, c.key.size()));
        const auto rendered = renderIn (*instance, input, key);

        const auto expected = programs::tavroRender (
            input, c.key.isDisabled() ? juce::AudioBuffer<float>() : key, kFollowTheKey);
        const auto keyless = programs::tavroRender (input, {}, kFollowTheKey);
        ASSERT_EQ (expected.getNumSamples(), kLength) << what;
        EXPECT_LE (maxDifference (rendered, asOutputs (expected, c.out.size())), 1e-6f) << what;
        if (! c.key.isDisabled())
            EXPECT_GT (maxDifference (rendered, asOutputs (keyless, c.out.size())), 0.01f)
                << what << ": the key is heard";
    }
}

INSTANTIATE_TEST_SUITE_P (Built, KeyThroughHosts, testing::Values (Format::vst3, Format::lv2),
                          [] (const auto& info) { return std::string (host::name (info.param)); });

// An LV2 host may disconnect the key between two blocks (a VST3 host changes buses only while the
// plug-in is inactive, which starts it afresh). What follows is the ducking's own release, as with a
// key that falls silent there: no click of its own.
TEST (KeyThroughHosts, Lv2KeyTakenAwayMidStreamIsSilenceFromThere)
{
    host::PluginHost pluginHost;
    auto instance = pluginHost.load (Format::lv2);
    const auto stereo = AudioChannelSet::stereo();
    ASSERT_TRUE (instance->setBusesLayout (layoutOf (stereo, stereo, stereo)));
    followTheKey (*instance);

    const auto input = quietInput (2);
    const auto key = keyBursts (2);
    const auto rendered = renderIn (
        *instance, input, key,
        [&]
        { EXPECT_TRUE (instance->setBusesLayout (layoutOf (stereo, AudioChannelSet::disabled(), stereo))); });

    const auto fallsSilent = programs::tavroRender (input, keyBursts (2, kHalf), kFollowTheKey);
    const auto keptOn = programs::tavroRender (input, key, kFollowTheKey);
    EXPECT_LE (maxDifference (rendered, fallsSilent), 1e-6f);
    EXPECT_GT (maxDifference (rendered, keptOn), 1e-3f) << "the key is gone after the half";
}

// tavro-lv2host connects the side-chain ports to the key's channels: both, only the first (a mono
// key), or none; and a mono input goes to both main ports.
TEST (KeyThroughHosts, OurLv2HostConnectsWhatItHas)
{
    struct Case
    {
        int inputs, keys;
    };
    for (const auto& c : { Case { 2, 0 }, Case { 2, 2 }, Case { 2, 1 }, Case { 1, 2 } })
    {
        const auto input = quietInput (c.inputs);
        const auto key = c.keys > 0 ? keyBursts (c.keys) : juce::AudioBuffer<float>();
        const auto run = programs::lv2Host (input, kFollowTheKeyInLv2Host, key);
        ASSERT_EQ (run.exitCode, 0) << run.output;

        const auto expected = programs::tavroRender (input, key, kFollowTheKey);
        EXPECT_LE (maxDifference (run.audio, expected), 1e-6f)
            << c.inputs << " in, " << c.keys << " key channels";
        if (c.keys > 0)
        {
            EXPECT_GT (maxDifference (run.audio, programs::tavroRender (input, {}, kFollowTheKey)), 0.01f)
                << "the key is heard";
        }
    }
}

// A host may unconnect the side chain between two runs: silence from there, the ducking's own release.
TEST (KeyThroughHosts, OurLv2HostUnroutingTheKeyMidStreamIsSilenceFromThere)
{
    const auto input = quietInput (2);
    const auto key = keyBursts (2);
    auto settings = kFollowTheKeyInLv2Host;
    settings.add ("-K " + juce::String (kHalf));
    const auto run = programs::lv2Host (input, settings, key);
    ASSERT_EQ (run.exitCode, 0) << run.output;

    EXPECT_LE (maxDifference (run.audio, programs::tavroRender (input, keyBursts (2, kHalf), kFollowTheKey)),
               1e-6f);
    EXPECT_GT (maxDifference (run.audio, programs::tavroRender (input, key, kFollowTheKey)), 1e-3f)
        << "the key is gone after the half";
}
