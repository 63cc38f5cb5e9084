#include <gtest/gtest.h>

#include "host/HostState.h"
#include "host/PluginHost.h"
#include "support/HostEars.h"
#include "support/MessageLoop.h"
#include "support/ParameterTable.h"

using host::Format;

namespace
{
class EachFormat : public testing::TestWithParam<Format>
{
protected:
    host::PluginHost pluginHost;
};

// LV2 carries no skew, so an LV2 host normalises linearly between minimum and maximum.
float normalised (Format format, const expected::Parameter& e, float plain)
{
    const float skew = format == Format::lv2 ? 1.0f : e.skew;
    return juce::NormalisableRange<float> (e.min, e.max, e.interval, skew).convertTo0to1 (plain);
}

const expected::Parameter& expectedFor (const char* id)
{
    for (const auto& e : expected::kParameters)
        if (juce::String (e.id) == id)
            return e;
    throw std::runtime_error ("unknown id");
}

// Hosts find our parameters by name: LV2 has no parameter order (JUCE's LV2 host lists them by URI).
juce::AudioProcessorParameter& parameter (juce::AudioPluginInstance& instance, const char* id)
{
    const juce::String name = expectedFor (id).name;
    for (auto* p : instance.getParameters())
        if (p->getName (100) == name)
            return *p;
    throw std::runtime_error ("the host sees no parameter " + name.toStdString());
}

void setPlain (Format format, juce::AudioPluginInstance& instance, const char* id, float plain)
{
    parameter (instance, id).setValueNotifyingHost (normalised (format, expectedFor (id), plain));
}

juce::AudioBuffer<float> noise (int samples)
{
    juce::Random rng (7);
    juce::AudioBuffer<float> b (2, samples);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < samples; ++i)
            b.setSample (ch, i, 0.3f * (2.0f * rng.nextFloat() - 1.0f));
    return b;
}

juce::AudioBuffer<float> render (juce::AudioPluginInstance& instance, const juce::AudioBuffer<float>& input)
{
    auto out = input;
    juce::MidiBuffer midi;
    for (int start = 0; start < out.getNumSamples(); start += 512)
    {
        juce::AudioBuffer<float> block (out.getArrayOfWritePointers(), 2, start, std::min (512, out.getNumSamples() - start));
        instance.processBlock (block, midi);
    }
    return out;
}
} // namespace

TEST_P (EachFormat, LoadsAsAStereoEffectNamedTavroPhaser)
{
    const auto description = pluginHost.describe (GetParam());
    EXPECT_EQ (description.name, "TAVRO Phaser");
    EXPECT_EQ (description.manufacturerName, "TAVRO");
    EXPECT_FALSE (description.isInstrument);

    auto instance = pluginHost.load (GetParam());
    EXPECT_EQ (instance->getName(), "TAVRO Phaser");
    EXPECT_EQ (instance->getTotalNumInputChannels(), 2);
    EXPECT_EQ (instance->getTotalNumOutputChannels(), 2);
    EXPECT_FALSE (instance->acceptsMidi());
    EXPECT_FALSE (instance->producesMidi());
}

TEST_P (EachFormat, ShowsTheParametersWithTheirDefaults)
{
    auto instance = pluginHost.load (GetParam());
    EXPECT_EQ (host::ownParameters (*instance).size(), (int) expected::kParameters.size());

    for (const auto& e : expected::kParameters)
    {
        auto& p = parameter (*instance, e.id);
        EXPECT_NEAR (p.getValue(), normalised (GetParam(), e, e.defaultValue), 1e-6f) << e.id;
        EXPECT_NEAR (p.getDefaultValue(), normalised (GetParam(), e, e.defaultValue), 1e-6f) << e.id;
        // JUCE's LV2 host calls every parameter automatable.
        if (GetParam() == Format::vst3)
            EXPECT_EQ (p.isAutomatable(), e.automatable) << e.id;
    }
}

TEST (Vst3, ListsTheParametersInOurOrder)
{
    host::PluginHost pluginHost;
    auto instance = pluginHost.load (Format::vst3);
    const auto parameters = host::ownParameters (*instance);
    ASSERT_EQ (parameters.size(), (int) expected::kParameters.size());

    for (size_t i = 0; i < expected::kParameters.size(); ++i)
        EXPECT_EQ (parameters[(int) i]->getName (100), expected::kParameters[i].name) << i;
}

TEST_P (EachFormat, SavedStateRestoresInASecondInstance)
{
    auto first = pluginHost.load (GetParam());
    setPlain (GetParam(), *first, "depth", 12.3f);
    setPlain (GetParam(), *first, "mode", 2.0f);
    setPlain (GetParam(), *first, "feedback", -40.0f);
    setPlain (GetParam(), *first, "rate", 3.21f);

    // Let the wrapper pass the changes on, as a host's audio thread would.
    first->prepareToPlay (48000.0, 512);
    render (*first, noise (512));

    juce::MemoryBlock state;
    first->getStateInformation (state);
    ASSERT_GT (state.getSize(), 0u);

    auto second = pluginHost.load (GetParam());
    second->setStateInformation (state.getData(), (int) state.getSize());

    // An LV2 plug-in reports the restored values to its host in its next run().
    second->prepareToPlay (48000.0, 512);
    render (*second, noise (512));

    for (const auto& e : expected::kParameters)
        EXPECT_NEAR (parameter (*second, e.id).getValue(), parameter (*first, e.id).getValue(), 1e-6f) << e.id;
    EXPECT_NEAR (parameter (*second, "depth").getValue(), normalised (GetParam(), expectedFor ("depth"), 12.3f), 1e-6f);
}

// A/B: a project saved while B was being edited holds both settings and which one is active, and
// they come back exactly through the host, into a new instance and out again.
TEST_P (EachFormat, BothABSettingsTravelWithTheStateExactly)
{
    const auto format = GetParam();
    auto a = pluginHost.load (format);
    setPlain (format, *a, "depth", 12.3f);
    setPlain (format, *a, "mode", 2.0f);
    setPlain (format, *a, "feedback", -40.0f);
    auto b = pluginHost.load (format);
    b->setCurrentProgram (11);
    setPlain (format, *b, "mix", 61.0f);
    for (auto* instance : { a.get(), b.get() })
    {
        instance->prepareToPlay (48000.0, 512);
        render (*instance, noise (512));
    }

    juce::MemoryBlock stateA, stateB;
    a->getStateInformation (stateA);
    b->getStateInformation (stateB);
    const auto xa = hoststate::ours (format, stateA), xb = hoststate::ours (format, stateB);
    ASSERT_TRUE (xa != nullptr && xb != nullptr);
    EXPECT_FALSE (xa->hasAttribute ("slot")) << "A is being edited";

    const auto presetIds = hoststate::presetIds (*xb);  // B was loaded from a program
    ASSERT_GT (presetIds.size(), 10) << xb->toString();
    EXPECT_FALSE (presetIds.contains ("key") || presetIds.contains ("quality"));
    const auto project = hoststate::editingB (*xa, *xb, presetIds);

    // A host opens the project in a fresh instance, plays a block and saves it again.
    const auto reopen = [&] (std::unique_ptr<juce::AudioPluginInstance>& instance, const juce::MemoryBlock& state)
    {
        instance = pluginHost.load (format);
        instance->setStateInformation (state.getData(), (int) state.getSize());
        instance->prepareToPlay (48000.0, 512);
        render (*instance, noise (512));
        juce::MemoryBlock resaved;
        instance->getStateInformation (resaved);
        return resaved;
    };

    std::unique_ptr<juce::AudioPluginInstance> first, second;
    const auto once = reopen (first, hoststate::withOurs (format, stateB, project));
    const auto x1 = hoststate::ours (format, once);
    ASSERT_NE (x1, nullptr);
    EXPECT_EQ (x1->getStringAttribute ("slot"), "B");
    const auto* savedA = x1->getChildByName ("SLOT");
    ASSERT_NE (savedA, nullptr) << x1->toString();
    EXPECT_NEAR (hoststate::valueIn (*savedA, "depth"), 12.3, 1e-5);
    EXPECT_EQ (hoststate::valueIn (*savedA, "mode"), 2.0);
    EXPECT_NEAR (hoststate::valueIn (*savedA, "feedback"), -40.0, 1e-5);
    EXPECT_NEAR (hoststate::valueIn (*x1, "mix"), 61.0, 1e-5) << "B in place";
    for (const auto& e : expected::kParameters)
        EXPECT_NEAR (parameter (*first, e.id).getValue(), parameter (*b, e.id).getValue(), 1e-6f)
            << e.id << ": B is what plays";

    // And again, through a second instance: exactly the same.
    const auto twice = reopen (second, once);
    const auto x2 = hoststate::ours (format, twice);
    ASSERT_NE (x2, nullptr);
    EXPECT_TRUE (x2->isEquivalentTo (x1.get(), false)) << x1->toString() << "\n" << x2->toString();
}

TEST_P (EachFormat, ProcessesAudioTheSameWayInBothFormats)
{
    const auto input = noise (48000);

    auto run = [&] (Format f) {
        auto instance = pluginHost.load (f);
        instance->prepareToPlay (48000.0, 512);
        setPlain (f, *instance, "feedback", 70.0f);
        setPlain (f, *instance, "mix", 60.0f);
        return render (*instance, input);
    };

    const auto output = run (GetParam());
    double difference = 0.0, peak = 0.0;
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < output.getNumSamples(); ++i)
        {
            const float y = output.getSample (ch, i);
            ASSERT_TRUE (std::isfinite (y));
            peak = std::max (peak, (double) std::fabs (y));
            difference += std::pow (y - input.getSample (ch, i), 2.0);
        }

    EXPECT_LT (peak, 2.0);
    EXPECT_GT (std::sqrt (difference / (2.0 * output.getNumSamples())), 0.01) << "the signal is phased";

    const auto other = run (GetParam() == Format::vst3 ? Format::lv2 : Format::vst3);
    float worst = 0.0f;
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < output.getNumSamples(); ++i)
            worst = std::max (worst, std::fabs (output.getSample (ch, i) - other.getSample (ch, i)));
    EXPECT_LT (worst, 1e-6f) << "VST3 and LV2 run the same processor";
}

TEST_P (EachFormat, TheHostLearnsTheLatencyOfANewQualityAndItIsTheDelay)
{
    // The VST3 tells its host through the component handler from its message thread; the LV2 writes
    // its latency port in run(), which the host reads after each block.
    auto instance = pluginHost.load (GetParam());
    ScopedHostEars ears (*instance);
    instance->prepareToPlay (48000.0, 256);
    setPlain (GetParam(), *instance, "mix", 0.0f);  // the dry signal: an impulse stays an impulse

    juce::MidiBuffer midi;
    juce::AudioBuffer<float> silence (2, 256);
    for (const auto& [quality, latency] :
         { std::pair (2, 5), std::pair (1, 3), std::pair (0, 0), std::pair (2, 5) })
    {
        SCOPED_TRACE ("quality " + juce::String (quality));
        const int told = ears.latencyChanges;
        setPlain (GetParam(), *instance, "quality", (float) quality);

        // A host plays on and turns its message loop until the new latency arrives.
        EXPECT_TRUE (waitUntil (
            [&, expected = latency]
            {
                silence.clear();
                instance->processBlock (silence, midi);
                return instance->getLatencySamples() == expected;
            }))
            << "the host sees " << instance->getLatencySamples();
        EXPECT_GT (ears.latencyChanges, told) << "the host was told";

        // What the host compensates is what the audio takes: once the switch has faded back in
        // (7 ms), an impulse comes out that much later (its loudest sample within one: the filters
        // lean a little late).
        for (int block = 0; block < 4; ++block)
        {
            silence.clear();
            instance->processBlock (silence, midi);
        }
        juce::AudioBuffer<float> impulse (2, 256);
        impulse.clear();
        impulse.setSample (0, 100, 0.5f);
        impulse.setSample (1, 100, 0.5f);
        instance->processBlock (impulse, midi);
        const auto* out = impulse.getReadPointer (0);
        const auto loudest =
            std::max_element (out, out + 256, [] (float a, float b) { return std::abs (a) < std::abs (b); }) -
            out;
        EXPECT_LE (std::abs (loudest - 100 - latency), quality == 0 ? 0 : 1);
        EXPECT_GT (out[loudest], 0.25f);
    }
}

TEST_P (EachFormat, OffersTheTwentyFactoryPrograms)
{
    auto instance = pluginHost.load (GetParam());
    ASSERT_EQ (instance->getNumPrograms(), 20);

    // LV2 presets have no order of their own (JUCE's LV2 host lists them by URI), so find by name.
    juce::StringArray names;
    for (int i = 0; i < 20; ++i)
        names.add (instance->getProgramName (i));
    for (auto* expectedName : { "Start: Default", "Guitar: Classic Four", "Synth: Endless Rise", "FX: Twenty-Four Stage Jet",
                                "Mix Bus: Subtle Motion" })
        EXPECT_TRUE (names.contains (expectedName)) << expectedName;

    instance->prepareToPlay (48000.0, 512);
    instance->setCurrentProgram (names.indexOf ("FX: Twenty-Four Stage Jet"));
    render (*instance, noise (512));  // an LV2 reports the changes in its next run()

    EXPECT_NEAR (parameter (*instance, "stages").getValue(), normalised (GetParam(), expectedFor ("stages"), 5.0f), 1e-6f);
    EXPECT_NEAR (parameter (*instance, "feedback").getValue(), normalised (GetParam(), expectedFor ("feedback"), -85.0f), 1e-6f);
    EXPECT_NEAR (parameter (*instance, "spread").getValue(), normalised (GetParam(), expectedFor ("spread"), 25.0f), 1e-6f);
}

TEST (Vst3, ProgramsComeInOrderAndTheCurrentOneTravelsWithTheState)
{
    host::PluginHost pluginHost;
    auto instance = pluginHost.load (Format::vst3);
    EXPECT_EQ (instance->getProgramName (0), "Start: Default");
    EXPECT_EQ (instance->getProgramName (13), "Synth: Endless Rise");
    EXPECT_EQ (instance->getProgramName (19), "Mix Bus: Subtle Motion");

    instance->setCurrentProgram (18);
    EXPECT_EQ (instance->getCurrentProgram(), 18);

    juce::MemoryBlock state;
    instance->getStateInformation (state);
    auto second = pluginHost.load (Format::vst3);
    second->setStateInformation (state.getData(), (int) state.getSize());
    EXPECT_EQ (second->getCurrentProgram(), 18);
    EXPECT_NEAR (parameter (*second, "feedback").getValue(), parameter (*instance, "feedback").getValue(), 1e-6f);
}

INSTANTIATE_TEST_SUITE_P (Built, EachFormat, testing::Values (Format::vst3, Format::lv2),
                          [] (const auto& info) { return std::string (host::name (info.param)); });

TEST (Vst3, ValueTextsAreOurs)
{
    host::PluginHost pluginHost;
    auto instance = pluginHost.load (Format::vst3);
    for (const auto& c : expected::kValueTexts)
    {
        auto* p = &parameter (*instance, c.id);
        EXPECT_EQ (p->getText (normalised (Format::vst3, expectedFor (c.id), c.value), 100), juce::String (juce::CharPointer_UTF8 (c.text)))
            << c.id << " at " << c.value;
    }
}

TEST (Vst3, AcceptsOnlyMonoMonoStereoStereoAndMonoToStereo)
{
    host::PluginHost pluginHost;
    auto instance = pluginHost.load (Format::vst3);
    using juce::AudioChannelSet;

    // With the key off, or mono or stereo beside them.
    for (const auto& key :
         { AudioChannelSet::disabled(), AudioChannelSet::mono(), AudioChannelSet::stereo() })
    {
        const std::tuple<AudioChannelSet, AudioChannelSet, bool> cases[] = {
            { AudioChannelSet::mono(), AudioChannelSet::mono(), true },
            { AudioChannelSet::stereo(), AudioChannelSet::stereo(), true },
            { AudioChannelSet::mono(), AudioChannelSet::stereo(), true },
            { AudioChannelSet::stereo(), AudioChannelSet::mono(), false },
            { AudioChannelSet::create5point1(), AudioChannelSet::create5point1(), false },
        };

        for (const auto& [in, out, accepted] : cases)
        {
            juce::AudioProcessor::BusesLayout layout;
            layout.inputBuses.add (in);
            layout.inputBuses.add (key);
            layout.outputBuses.add (out);
            EXPECT_EQ (instance->checkBusesLayoutSupported (layout), accepted)
                << in.getDescription() << " + key " << key.getDescription() << " -> " << out.getDescription();
        }
    }

    juce::AudioProcessor::BusesLayout fiveOneKey;
    fiveOneKey.inputBuses.add (AudioChannelSet::stereo());
    fiveOneKey.inputBuses.add (AudioChannelSet::create5point1());
    fiveOneKey.outputBuses.add (AudioChannelSet::stereo());
    EXPECT_FALSE (instance->checkBusesLayoutSupported (fiveOneKey));
}

TEST (Vst3, FollowsTheHostsContentScaleFactor)
{
    host::PluginHost pluginHost;
    auto instance = pluginHost.load (Format::vst3);
    std::unique_ptr<juce::AudioProcessorEditor> editor (instance->createEditorIfNeeded());
    ASSERT_NE (editor, nullptr);
    editor->addToDesktop (juce::ComponentPeer::windowHasTitleBar);
    editor->setVisible (true);
    dispatchPendingMessages();

    // The host tells the view its screen has two pixels per point: the view asks for twice the size
    // (and draws its cached layers at that scale), and back again.
    const std::tuple<float, int, int> scales[] = { { 2.0f, 2744, 1300 }, { 1.5f, 2058, 975 }, { 1.0f, 1372, 650 } };
    for (const auto& [scale, width, height] : scales)
    {
        editor->setScaleFactor (scale);
        EXPECT_TRUE (waitUntil ([&, w = width, h = height] { return editor->getWidth() == w && editor->getHeight() == h; }))
            << scale << ": " << editor->getWidth() << " x " << editor->getHeight();
        EXPECT_TRUE (editor->isShowing());
    }

    instance->editorBeingDeleted (editor.get());
    editor.reset();
    dispatchPendingMessages();
}

TEST (Vst3, OpensItsRackPanelEditor)
{
    host::PluginHost pluginHost;
    auto instance = pluginHost.load (Format::vst3);
    ASSERT_TRUE (instance->hasEditor());

    for (int round = 0; round < 3; ++round)  // open and close, as a user does
    {
        std::unique_ptr<juce::AudioProcessorEditor> editor (instance->createEditorIfNeeded());
        ASSERT_NE (editor, nullptr);
        EXPECT_EQ (editor->getWidth(), 1372);
        EXPECT_EQ (editor->getHeight(), 650);

        // The plug-in's view is attached to a real window, lives through what its opening put on the
        // message loop and is closed with its window, the way a host closes it.
        editor->addToDesktop (juce::ComponentPeer::windowHasTitleBar);
        editor->setVisible (true);
        dispatchPendingMessages();
        EXPECT_TRUE (editor->isShowing());
        instance->editorBeingDeleted (editor.get());
        editor.reset();
        dispatchPendingMessages();
    }
}
