// The built CLAP as a CLAP host sees it, in our own small host: the same parameters, texts and state
// as the VST3 (read through JUCE's VST3 host), its ports and layouts, the latency of the quality
// switch, automation at its sample, the state's bytes, and the editor in the host's X11 window.

#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <thread>

#include "host/ClapPlugin.h"
#include "host/HostState.h"
#include "host/PluginHost.h"
#include "support/AllocationCounter.h"

namespace clapsuite
{
using clapplugin::Buffers;

// Our bytes at the start of a VST3 component state: JUCE's envelope (magic, the text's length, the
// text and its zero byte), which is exactly what the processor's getStateInformation wrote.
std::vector<uint8_t> processorBytes (const juce::MemoryBlock& component)
{
    if (component.getSize() < 8)
        return {};
    const auto length = juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (component.getData(), 4));
    const auto size = std::min<size_t> (component.getSize(), 9 + (size_t) length);
    const auto* bytes = static_cast<const uint8_t*> (component.getData());
    return { bytes, bytes + size };
}

// The component state inside what JUCE's VST3 host keeps of an instance.
juce::MemoryBlock componentState (juce::AudioPluginInstance& vst3)
{
    juce::MemoryBlock blob, component;
    vst3.getStateInformation (blob);
    const auto document = juce::AudioProcessor::getXmlFromBinary (blob.getData(), (int) blob.getSize());
    const auto* element = document != nullptr ? document->getChildByName ("IComponent") : nullptr;
    if (element != nullptr)
        component.fromBase64Encoding (element->getAllSubText());
    return component;
}

std::unique_ptr<juce::XmlElement> xmlOf (const std::vector<uint8_t>& bytes)
{
    return juce::AudioProcessor::getXmlFromBinary (bytes.data(), (int) bytes.size());
}

std::vector<uint8_t> bytesOf (const juce::XmlElement& xml)
{
    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary (xml, block);
    const auto* b = static_cast<const uint8_t*> (block.getData());
    return { b, b + block.getSize() };
}

std::vector<double> valuesOf (const claphost::Host& h)
{
    std::vector<double> values;
    for (const auto& p : h.parameters())
        values.push_back (h.value (p.id));
    return values;
}

// Runs `blocks` blocks of noise through an active instance, with the changes given for each.
void play (claphost::Host& h, Buffers& buffers, uint32_t frames, clapplugin::Noise& noise,
           const std::vector<claphost::ParameterChange>& changes = {})
{
    for (auto& ch : buffers.in)
        noise.fill (ch, frames, 0.5f);
    auto block = buffers.block (frames);
    block.changes = changes;
    ASSERT_NE (h.process (block), CLAP_PROCESS_ERROR);
}
}  // namespace clapsuite

using namespace clapsuite;

TEST (Clap, ParametersAreTheVst3sInPlainValues)
{
    host::PluginHost pluginHost;
    auto vst3 = pluginHost.load (host::Format::vst3);
    const auto vst3Parameters = host::ownParameters (*vst3);
    auto clap = clapplugin::make();
    const auto parameters = clap->parameters();
    ASSERT_EQ (parameters.size(), (size_t) vst3Parameters.size());

    std::set<clap_id> ids;
    for (size_t i = 0; i < parameters.size(); ++i)
    {
        const auto& p = parameters[i];
        auto& v = *vst3Parameters[(int) i];
        SCOPED_TRACE (p.name);
        EXPECT_EQ (juce::String (p.name), v.getName (100));
        ids.insert (p.id);

        // The id is the VST3's: made from the parameter's ID alone, whatever comes before or after it.
        const auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*> (&v);
        ASSERT_NE (hosted, nullptr);
        EXPECT_EQ (juce::String (p.id), hosted->getParameterID());
        EXPECT_NE (p.id, CLAP_INVALID_ID);

        EXPECT_EQ ((p.flags & CLAP_PARAM_IS_AUTOMATABLE) != 0, v.isAutomatable());
        EXPECT_EQ (clap->text (p.id, p.default_value), v.getText (v.getDefaultValue(), 100));
        EXPECT_LT (p.min_value, p.max_value);

        const bool stepped = (p.flags & CLAP_PARAM_IS_STEPPED) != 0;
        EXPECT_EQ (stepped, v.isDiscrete());
        if (stepped)
        {
            // A list: every whole value from min to max has a text of its own, the VST3's.
            EXPECT_NE (p.flags & claphost::kParamIsEnum, 0u);
            const int steps = (int) (p.max_value - p.min_value) + 1;
            EXPECT_EQ (steps, v.getNumSteps());
            for (int k = 0; k < steps; ++k)
            {
                const auto text = clap->text (p.id, p.min_value + k);
                EXPECT_EQ (juce::String (text), v.getText ((float) k / (float) (steps - 1), 100));
                EXPECT_EQ (clap->valueOf (p.id, text), p.min_value + k) << text;
                EXPECT_EQ (clap->valueOf (p.id, juce::String (text).toLowerCase().toStdString()),
                           p.min_value + k);
            }
            EXPECT_FALSE (clap->valueOf (p.id, "no such item").has_value())
                << "a list takes its own items only";
            EXPECT_EQ (clap->valueOf (p.id, std::to_string ((int) p.max_value)), p.max_value)
                << "or their numbers";
            EXPECT_FALSE (clap->valueOf (p.id, std::to_string ((int) p.max_value + 100)).has_value());
        }
    }
    EXPECT_EQ (ids.size(), parameters.size()) << "no two parameters share an id";
}

TEST (Clap, Vst3StatesLoadAsTheSameBytesAndReadAsInTheVst3)
{
    host::PluginHost pluginHost;
    auto vst3 = pluginHost.load (host::Format::vst3);
    const auto vst3Parameters = host::ownParameters (*vst3);
    std::mt19937 rng (7);
    std::uniform_real_distribution<float> anyValue (0.0f, 1.0f);

    for (int round = 0; round < 5; ++round)
    {
        for (auto* p : vst3Parameters)
            p->setValueNotifyingHost (anyValue (rng));
        const auto saved = processorBytes (componentState (*vst3));
        ASSERT_GT (saved.size(), 8u);

        // Read a few bytes at a time, as a host's stream may hand them over.
        auto clap = clapplugin::make();
        ASSERT_TRUE (clap->loadState (saved, 7));
        const auto again = clap->saveState();
        EXPECT_EQ (std::string (again.begin(), again.end()), std::string (saved.begin(), saved.end()))
            << "the CLAP's state is the VST3's, byte for byte";
        EXPECT_GE (clap->valueRescans.load(), 1) << "the host rescans the values a load set";

        const auto parameters = clap->parameters();
        for (size_t i = 0; i < parameters.size(); ++i)
        {
            const auto& p = parameters[i];
            auto& v = *vst3Parameters[(int) i];
            const auto text = clap->text (p.id, clap->value (p.id));
            EXPECT_EQ (juce::String (text), v.getText (v.getValue(), 100)) << p.name << ", round " << round;

            // Text to value both ways: the same text reads as the same value in both formats.
            if (const auto read = clap->valueOf (p.id, text))
                EXPECT_EQ (juce::String (clap->text (p.id, *read)), v.getText (v.getValueForText (text), 100))
                    << p.name;
        }
    }
}

TEST (Clap, StateRoundTripsExactlyWithBothSlots)
{
    auto a = clapplugin::make();
    a->setBeforeActivation (
        { { a->findParameter ("Depth")->id, 12.3 }, { a->findParameter ("Mode")->id, 2 } });
    auto b = clapplugin::make();
    b->setBeforeActivation ({ { b->findParameter ("Mix")->id, 61 }, { b->findParameter ("Stages")->id, 5 } });

    // A project saved while B was being edited, as the plug-in writes it.
    const auto xa = xmlOf (a->saveState()), xb = xmlOf (b->saveState());
    ASSERT_TRUE (xa != nullptr && xb != nullptr);
    host::PluginHost pluginHost;
    const auto presetIds = hoststate::presetIds (pluginHost, host::Format::vst3);
    ASSERT_GT (presetIds.size(), 10);
    const auto project = bytesOf (hoststate::editingB (*xa, *xb, presetIds));

    auto c = clapplugin::make();
    ASSERT_TRUE (c->loadState (project));
    EXPECT_DOUBLE_EQ (c->value (c->findParameter ("Mix")->id), 61.0);
    const auto once = c->saveState();
    const auto x1 = xmlOf (once);
    ASSERT_NE (x1, nullptr);
    EXPECT_EQ (x1->getStringAttribute ("slot"), "B");
    const auto* slotA = x1->getChildByName ("SLOT");
    ASSERT_NE (slotA, nullptr);
    EXPECT_NEAR (hoststate::valueIn (*slotA, "depth"), 12.3, 1e-5);
    EXPECT_EQ (hoststate::valueIn (*slotA, "mode"), 2.0);

    // And it saves and restores to itself exactly, in an instance that played in between.
    auto d = clapplugin::make();
    ASSERT_TRUE (d->activate (44100.0, 1, 256));
    Buffers buffers (256);
    clapplugin::Noise noise (3);
    play (*d, buffers, 256, noise, { { 10, d->findParameter ("Feedback")->id, -70.0 } });
    ASSERT_TRUE (d->loadState (once));
    EXPECT_EQ (d->saveState(), once);
    EXPECT_EQ (valuesOf (*d), valuesOf (*c));
    EXPECT_EQ (d->threadViolations.load(), 0) << d->lastViolation();
}

TEST (Clap, HostileStatesAndBrokenStreamsAreHarmless)
{
    auto clap = clapplugin::make();
    clap->setBeforeActivation ({ { clap->findParameter ("Mix")->id, 33 } });
    const auto before = clap->saveState();
    const auto valuesBefore = valuesOf (*clap);

    // What cannot be a state of ours changes nothing: nothing, a lone magic number, an envelope cut
    // short, a stranger's bytes.
    const std::vector<std::vector<uint8_t>> strangers { {},
                                                        { 'V', 'C', '2', '!' },
                                                        std::vector<uint8_t> (before.begin(),
                                                                              before.begin() + 40),
                                                        std::vector<uint8_t> (5000, 0xff) };
    for (const auto& blob : strangers)
    {
        clap->loadState (blob, 3);
        EXPECT_EQ (clap->saveState(), before) << blob.size() << " bytes";
    }
    EXPECT_EQ (valuesOf (*clap), valuesBefore);

    // Blobs built to hurt (nested thousands deep, thousands wide, larger than any state): whatever
    // is taken of them is in range, and saves and restores to itself.
    int hostile = 0;
    for (const auto& entry :
         juce::RangedDirectoryIterator (juce::File (TAVRO_TEST_DATA), false, "hostile-*.bin"))
    {
        juce::MemoryBlock data;
        entry.getFile().loadFileAsData (data);
        const auto* b = static_cast<const uint8_t*> (data.getData());
        clap->loadState ({ b, b + data.getSize() }, 1000);
        for (const auto& p : clap->parameters())
        {
            const double v = clap->value (p.id);
            EXPECT_TRUE (v >= p.min_value && v <= p.max_value) << p.name << " = " << v;
        }
        const auto saved = clap->saveState();
        ASSERT_TRUE (clap->loadState (saved));
        EXPECT_EQ (clap->saveState(), saved) << entry.getFile().getFileName();
        ++hostile;
    }
    EXPECT_EQ (hostile, 3);

    // A stream that fails, and one longer than any state of ours: refused, nothing changed.
    ASSERT_TRUE (clap->loadState (before));
    const auto* state = clap->extension<clap_plugin_state_t> (CLAP_EXT_STATE);
    clap_istream_t failing { nullptr, [] (const clap_istream_t*, void*, uint64_t) -> int64_t { return -1; } };
    EXPECT_FALSE (state->load (&clap->plugin(), &failing));
    EXPECT_FALSE (clap->loadState (std::vector<uint8_t> (3 << 20, ' ')));
    EXPECT_EQ (clap->saveState(), before);
}

TEST (Clap, PortsLayoutsAndNoNotePorts)
{
    auto clap = clapplugin::make();
    auto ins = clap->audioPorts (true), outs = clap->audioPorts (false);
    ASSERT_EQ (ins.size(), 2u);
    ASSERT_EQ (outs.size(), 1u);
    EXPECT_EQ (ins[0].channel_count, 2u);
    EXPECT_NE (ins[0].flags & CLAP_AUDIO_PORT_IS_MAIN, 0u);
    EXPECT_STREQ (ins[1].name, "Key");
    EXPECT_EQ (ins[1].channel_count, 2u);
    EXPECT_EQ (ins[1].flags & CLAP_AUDIO_PORT_IS_MAIN, 0u) << "the key is no main input";
    EXPECT_EQ (outs[0].channel_count, 2u);
    EXPECT_NE (outs[0].flags & CLAP_AUDIO_PORT_IS_MAIN, 0u);
    EXPECT_EQ (clap->extension<void> ("clap.note-ports"), nullptr) << "no note ports (and no MIDI)";

    // Mono where the host offers mono: mono in and stereo out, or mono throughout; the key stays.
    for (const auto& [in, out] : { std::pair { 1u, 2u }, { 1u, 1u }, { 2u, 2u } })
    {
        ASSERT_TRUE (clap->selectPortsConfig (in, out));
        ins = clap->audioPorts (true), outs = clap->audioPorts (false);
        EXPECT_EQ (ins[0].channel_count, in);
        EXPECT_EQ (outs[0].channel_count, out);
        EXPECT_EQ (ins[1].channel_count, 2u);
    }
    EXPECT_FALSE (clap->selectPortsConfig (2, 1)) << "no stereo-in, mono-out layout";

    ASSERT_TRUE (clap->activate (48000.0, 1, 512));
    EXPECT_FALSE (clap->selectPortsConfig (1, 2)) << "the layout holds while active";
}

TEST (Clap, TheQualitySwitchRestartsForItsLatencyAndTheTailIsTold)
{
    auto clap = clapplugin::make();
    ASSERT_TRUE (clap->activate (48000.0, 1, 256));
    EXPECT_EQ (clap->latency(), 0u);
    EXPECT_EQ (clap->tail(), 4800u) << "0.1 s of feedback tail at 48 kHz";

    // 4x from the audio thread: the plug-in asks for a restart, from the main thread.
    Buffers buffers (256);
    clapplugin::Noise noise (5);
    play (*clap, buffers, 256, noise, { { 100, clap->findParameter ("Quality")->id, 2.0 } });
    EXPECT_TRUE (clap->pumpUntil (
        [&]
        {
            play (*clap, buffers, 256, noise);
            return clap->restartRequests.load() > 0;
        }));

    clap->deactivate();
    const int changesBefore = clap->latencyChanges;
    ASSERT_TRUE (clap->activate (96000.0, 1, 256));
    EXPECT_EQ (clap->latency(), 5u) << "4x";
    EXPECT_EQ (clap->latencyChanges.load(), changesBefore + 1) << "told while activating";
    EXPECT_EQ (clap->tail(), 9600u);
    EXPECT_EQ (clap->threadViolations.load(), 0) << clap->lastViolation();
}

// An event inside a block takes effect at its sample: the same as a block cut there with the change
// between the two parts, and nothing before it moves.
TEST (Clap, AutomationTakesEffectAtItsSample)
{
    auto whole = clapplugin::make(), cut = clapplugin::make(), without = clapplugin::make();
    for (auto* h : { whole.get(), cut.get(), without.get() })
        ASSERT_TRUE (h->activate (48000.0, 1, 512));
    const auto mix = whole->findParameter ("Mix")->id, feedback = whole->findParameter ("Feedback")->id;

    Buffers a (512), b (512), c (512);
    clapplugin::Noise na (9), nb (9), nc (9);
    for (int round = 0; round < 4; ++round)
    {
        const uint32_t at = 37 + (uint32_t) round * 100;
        play (*whole, a, 512, na, { { at, mix, 100.0 }, { at, feedback, -90.0 + round } });
        play (*without, c, 512, nc);

        // The same input in two blocks, split at the event.
        for (auto& ch : b.in)
            nb.fill (ch, 512, 0.5f);
        auto first = b.block (at);
        ASSERT_NE (cut->process (first), CLAP_PROCESS_ERROR);
        claphost::Host::Block second;
        second.frames = 512 - at;
        for (int ch = 0; ch < 2; ++ch)
        {
            second.input.push_back (b.in[(size_t) ch].data() + at);
            second.key.push_back (b.key[(size_t) ch].data() + at);
            second.output.push_back (b.out[(size_t) ch].data() + at);
        }
        second.changes = { { 0, mix, 100.0 }, { 0, feedback, -90.0 + round } };
        ASSERT_NE (cut->process (second), CLAP_PROCESS_ERROR);

        for (int ch = 0; ch < 2; ++ch)
        {
            ASSERT_EQ (a.out[(size_t) ch], b.out[(size_t) ch]) << "round " << round;
            if (round == 0)
            {
                EXPECT_TRUE (std::equal (a.out[(size_t) ch].begin(), a.out[(size_t) ch].begin() + at,
                                         c.out[(size_t) ch].begin()))
                    << "before its sample, the change is not heard";
                EXPECT_NE (a.out[(size_t) ch][at + 50], c.out[(size_t) ch][at + 50]);
            }
        }
    }
}

// Nothing on the audio thread allocates: process() with events at samples (values, a transport, the
// key), the plug-in's own values going back to the host. The host's lists are made beforehand, so
// that whatever is counted is the plug-in's.
TEST (Clap, ProcessingWithEventsAllocatesNothingOnTheAudioThread)
{
    auto clap = clapplugin::make();
    const auto parameters = clap->parameters();
    ASSERT_TRUE (clap->activate (48000.0, 1, 256));
    const auto& plugin = clap->plugin();

    struct Events
    {
        clap_event_param_value_t changes[8];
        clap_event_transport_t transport;
        const clap_event_header_t* order[9];
        uint32_t count = 0;
    } events {};
    const clap_input_events_t in {
        &events, [] (const clap_input_events_t* l) { return static_cast<Events*> (l->ctx)->count; },
        [] (const clap_input_events_t* l, uint32_t i) { return static_cast<Events*> (l->ctx)->order[i]; }
    };
    const clap_output_events_t out { nullptr, [] (const clap_output_events_t*, const clap_event_header_t*)
                                     { return true; } };

    std::vector<float> channels[6];
    for (auto& c : channels)
        c.assign (256, 0.25f);
    float* in0[2] = { channels[0].data(), channels[1].data() };
    float* key[2] = { channels[2].data(), channels[3].data() };
    float* out0[2] = { channels[4].data(), channels[5].data() };
    clap_audio_buffer_t inputs[2] = { { in0, nullptr, 2, 0, 0 }, { key, nullptr, 2, 0, 0 } };
    clap_audio_buffer_t output { out0, nullptr, 2, 0, 0 };
    clap_event_transport_t transport {};
    transport.header = { sizeof transport, 0, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_TRANSPORT, 0 };
    transport.flags =
        CLAP_TRANSPORT_HAS_TEMPO | CLAP_TRANSPORT_HAS_BEATS_TIMELINE | CLAP_TRANSPORT_IS_PLAYING;
    transport.tempo = 96.0;
    const clap_process_t process { -1, 256, &transport, inputs, &output, 2, 1, &in, &out };

    std::atomic<size_t> allocations { 0 };
    std::thread audio (
        [&]
        {
            std::mt19937 rng (5);
            for (int round = 0; round < 60; ++round)
            {
                // Events at sorted samples: values for any parameter, and a tempo change.
                events.count = 0;
                for (uint32_t k = 0; k < 8; ++k)
                {
                    const auto& p = parameters[rng() % parameters.size()];
                    auto& e = events.changes[k];
                    e = {};
                    e.header = { sizeof e, k * 30, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_PARAM_VALUE, 0 };
                    e.param_id = p.id;
                    e.value = p.min_value + (p.max_value - p.min_value) * (double) (rng() % 1000) / 999.0;
                    events.order[events.count++] = &e.header;
                }
                events.transport = transport;
                events.transport.header.time = 100;
                events.transport.tempo = 140.0;
                events.order[events.count++] = &events.transport.header;
                std::stable_sort (events.order, events.order + events.count,
                                  [] (auto* a, auto* b) { return a->time < b->time; });

                // The first rounds warm up what a new thread allocates once (glibc's thread-local
                // storage of the module).
                ScopedAllocationCount counter;
                plugin.process (&plugin, &process);
                if (round >= 4)
                    allocations += counter.count();
                transport.song_pos_beats += CLAP_BEATTIME_FACTOR / 2;
            }
        });
    audio.join();
    if (ScopedAllocationCount::available())
        EXPECT_EQ (allocations.load(), 0u);
}
