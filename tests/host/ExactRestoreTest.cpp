// A restore or a program change sets every parameter to exactly the value it brings, whatever the
// host sent before (any normalised value, toggles and choices between their steps included), and
// the host is told: it reads the same values as an instance no host has touched that restores the
// same state or loads the same program.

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

    // By name: JUCE's LV2 host lists a plug-in's presets in the order lilv returns them, which
    // need not be the same for two instances.
    void selectProgram (const juce::String& name)
    {
        for (int i = 0; i < instance->getNumPrograms(); ++i)
            if (instance->getProgramName (i) == name)
            {
                instance->setCurrentProgram (i);
                runBlock();
                return;
            }
        ADD_FAILURE() << "no program " << name;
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

bool isKeptByPrograms (const juce::AudioProcessorParameter& p)
{
    const auto name = p.getName (100);
    return name == "Compare (Dry)" || name == "Gain Match" || name == "Quality" || name == "Key Input";
}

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

TEST_P (ExactRestore, AProgramChangeSetsEveryValueExactlyWhateverTheHostSentBefore)
{
    Hosted plugin (pluginHost, GetParam());
    const int programs = plugin.instance->getNumPrograms();
    ASSERT_EQ (programs, 20);

    for (unsigned seed = 1; seed <= 20; ++seed)
    {
        const auto name = plugin.instance->getProgramName ((int) (seed * 7) % programs);

        // What the program reads as in an instance no host has touched.
        std::vector<float> expected;
        {
            Hosted fresh (pluginHost, GetParam());
            const auto defaults = fresh.values();
            fresh.selectProgram (name);
            expected = fresh.values();
            if (name != "Start: Default")
                EXPECT_NE (expected, defaults) << name << " reads as the defaults";
        }

        std::mt19937 rng (seed);
        plugin.setRandomValues (rng);

        // A program leaves the instance's compare, gain match, quality and key where they are.
        const auto before = plugin.values();
        for (int i = 0; i < plugin.parameters.size(); ++i)
            if (isKeptByPrograms (*plugin.parameters[i]))
                expected[(size_t) i] = before[(size_t) i];

        plugin.selectProgram (name);
        plugin.expectValues (expected, "seed " + std::to_string (seed) + ", " + name.toStdString());
    }
}

INSTANTIATE_TEST_SUITE_P (Built, ExactRestore, testing::Values (Format::vst3, Format::lv2),
                          [] (const auto& info) { return std::string (host::name (info.param)); });
}  // namespace
