// A restore sets every parameter to exactly the value the state brings, whatever the host sent
// before (any normalised value, toggles and choices between their steps included), and the host is
// told: it reads the same values as an instance no host has touched that restores the same state.

#include <gtest/gtest.h>

#include <random>

#include "host/PluginHost.h"

using host::Format;

namespace
{
// One loaded instance, driven as a host drives it.
struct Hosted
{
    Hosted (host::PluginHost& pluginHost, Format format)
        : instance (pluginHost.load (format, 48000.0, 256))
        , parameters (host::ownParameters (*instance))
    {
        instance->prepareToPlay (48000.0, 256);
    }

    // One block, as a host's audio thread runs it: an LV2 takes the host's values and reports its
    // own in run().
    void runBlock()
    {
        juce::AudioBuffer<float> block (2, 256);
        block.clear();
        juce::MidiBuffer midi;
        instance->processBlock (block, midi);
    }

    void setRandomValues (std::mt19937& rng)
    {
        std::uniform_real_distribution<float> anyValue (0.0f, 1.0f);
        for (auto* p : parameters)
            p->setValueNotifyingHost (anyValue (rng));
        runBlock();
    }

    std::vector<float> values() const
    {
        std::vector<float> result;
        for (auto* p : parameters)
            result.push_back (p->getValue());
        return result;
    }

    void expectValues (const std::vector<float>& expected, const std::string& when) const
    {
        ASSERT_EQ (expected.size(), (size_t) parameters.size());
        for (int i = 0; i < parameters.size(); ++i)
            EXPECT_EQ (parameters[i]->getValue(), expected[(size_t) i])
                << when << ": " << parameters[i]->getName (100);
    }

    std::unique_ptr<juce::AudioPluginInstance> instance;
    juce::Array<juce::AudioProcessorParameter*> parameters;
};

class ExactRestore : public testing::TestWithParam<Format>
{
protected:
    host::PluginHost pluginHost;
};

TEST_P (ExactRestore, EveryValueComesBackExactlyWhateverTheHostSentBefore)
{
    Hosted plugin (pluginHost, GetParam());
    ASSERT_GE (plugin.parameters.size(), 19);

    for (unsigned seed = 1; seed <= 20; ++seed)
    {
        std::mt19937 rng (seed);
        plugin.setRandomValues (rng);
        juce::MemoryBlock state;
        plugin.instance->getStateInformation (state);

        // What the state reads as in an instance no host has touched.
        std::vector<float> restored;
        {
            Hosted fresh (pluginHost, GetParam());
            fresh.instance->setStateInformation (state.getData(), (int) state.getSize());
            fresh.runBlock();
            restored = fresh.values();
        }

        plugin.setRandomValues (rng);
        plugin.instance->setStateInformation (state.getData(), (int) state.getSize());
        plugin.runBlock();
        plugin.expectValues (restored, "seed " + std::to_string (seed));

        // And the plug-in saves the same bytes again.
        juce::MemoryBlock again;
        plugin.instance->getStateInformation (again);
        EXPECT_EQ (again, state) << "seed " << seed;
    }
}

INSTANTIATE_TEST_SUITE_P (Built, ExactRestore, testing::Values (Format::vst3, Format::lv2),
                          [] (const auto& info) { return std::string (host::name (info.param)); });
}  // namespace
