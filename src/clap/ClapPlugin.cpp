/*
 * Presents a JUCE audio processor to a host through CLAP's C function tables. The constructor
 * fills the main table with captureless lambdas that find their instance through plugin_data;
 * init() then starts JUCE, the message loop, the processor and the parameter table, and activate()
 * prepares for audio. In process(), host events split the block into chunks that run through the
 * processor, after which changed values and gestures go back to the host. Edits made elsewhere
 * take the same way back: listeners leave marks in atomics and request a flush, and
 * reportChanges() sends what differs. Saved state, latency, port layouts and the editor are
 * reached through extension().
 */
#include "clap/ClapPlugin.h"

#include <clap/ext/timer-support.h>
#include <clap/plugin-features.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string_view>

namespace clapformat
{
namespace
{
// Set on the thread running process() or an active flush(): what the processor tells its listeners
// there is the host's own doing, and nothing may be asked of the host from there.
thread_local bool onAudioThread = false;
// Set while a host's value is being handed to a parameter: its echo is not news for the host.
thread_local bool applyingHostValue = false;

// A saved state is a few kilobytes; anything beyond this is not one of ours and is not read whole.
constexpr size_t kLargestState = 1 << 20;

// The null entry ends the list, as the host gets no count.
const char* const kFeatures[] = { CLAP_PLUGIN_FEATURE_AUDIO_EFFECT, CLAP_PLUGIN_FEATURE_PHASER,
                                  CLAP_PLUGIN_FEATURE_STEREO, CLAP_PLUGIN_FEATURE_MONO, nullptr };

// Holds for any table whose plugin_data the constructor set, which is how each C callback gets
// back to its object.
Plugin& self (const clap_plugin_t* p)
{
    return *static_cast<Plugin*> (p->plugin_data);
}

// Null when the host lacks the extension, so callers test both the table and the function they
// want from it.
template <typename Extension> const Extension* hostExtension (const clap_host_t* host, const char* id)
{
    return host != nullptr && host->get_extension != nullptr
               ? static_cast<const Extension*> (host->get_extension (host, id))
               : nullptr;
}

// Any count other than 1 is taken as stereo.
juce::AudioChannelSet channels (int count)
{
    return count == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
}
}  // namespace

const clap_plugin_descriptor_t Plugin::descriptor = {
    CLAP_VERSION_INIT,
    "audio.tavro.phaser",
    "TAVRO Phaser",
    "TAVRO",
    "https://tavro.audio",
    "",
    "",
    TAVRO_VERSION,
    "analog phase shifter",
    const_cast<const char**> (kFeatures),
};

// Only fills the table; nothing of JUCE is touched until init(), so an instance made just to be
// looked at starts no message loop.
Plugin::Plugin (const clap_host_t* hostIn)
    : host (hostIn)
{
    plugin.desc = &descriptor;
    plugin.plugin_data = this;
    plugin.init = [] (const clap_plugin_t* p) { return self (p).init(); };
    plugin.destroy = [] (const clap_plugin_t* p) { self (p).destroy(); };
    plugin.activate = [] (const clap_plugin_t* p, double rate, uint32_t minFrames, uint32_t maxFrames)
    { return self (p).activate (rate, minFrames, maxFrames); };
    plugin.deactivate = [] (const clap_plugin_t* p) { self (p).deactivate(); };
    // Nothing has to be started; the answer merely confirms that activate() has succeeded.
    plugin.start_processing = [] (const clap_plugin_t* p) { return self (p).active; };
    plugin.stop_processing = [] (const clap_plugin_t*) {};
    plugin.reset = [] (const clap_plugin_t* p) { self (p).reset(); };
    plugin.process = [] (const clap_plugin_t* p, const clap_process_t* process)
    { return process != nullptr ? self (p).process (*process) : CLAP_PROCESS_ERROR; };
    plugin.get_extension = [] (const clap_plugin_t* p, const char* id) { return self (p).extension (id); };
    plugin.on_main_thread = [] (const clap_plugin_t* p) { self (p).onMainThread(); };
}

Plugin::~Plugin()
{
    // The order matters: the editor goes while its processor lives, the listener and play head are
    // detached before the processor dies, the table holds pointers into the processor, and the
    // message loop needs JUCE still initialised.
    editorWindow.reset();
    if (processor != nullptr)
    {
        processor->removeListener (this);
        processor->setPlayHead (nullptr);
    }
    table.reset();
    processor.reset();
    loop.reset();
    juceLibrary.reset();
}

//==============================================================================
bool Plugin::init()
{
    if (processor != nullptr)
        return true;

    // JUCE has to be up before the message loop, whose constructor already uses the message
    // manager and the event loop.
    juceLibrary = std::make_unique<juce::ScopedJuceInitialiser_GUI>();
    loop = std::make_unique<MessageLoop> (*host);

    hostParams = hostExtension<clap_host_params_t> (host, CLAP_EXT_PARAMS);
    hostLatency = hostExtension<clap_host_latency_t> (host, CLAP_EXT_LATENCY);
    hostState = hostExtension<clap_host_state_t> (host, CLAP_EXT_STATE);
    hostGui = hostExtension<clap_host_gui_t> (host, CLAP_EXT_GUI);
    hostThreads = hostExtension<clap_host_thread_check_t> (host, CLAP_EXT_THREAD_CHECK);

    processor.reset (createPluginFilter());
    // On failure the table is not made yet; the destructor copes with that, as it checks the
    // processor and resets the rest whether set or not.
    if (processor == nullptr || ! applyLayout())
        return false;

    table = std::make_unique<ParameterTable> (*processor);
    // One slot per parameter in host order: the last value the host is known to have, and the
    // gesture marks still to be sent. Both are atomic because the audio thread and the main thread
    // touch them.
    reported = std::make_unique<std::atomic<float>[]> (table->count());
    gestures = std::make_unique<std::atomic<uint8_t>[]> (table->count());
    for (int i = 0; i < (int) table->count(); ++i)
    {
        reported[(size_t) i] = table->at (i).getValue();
        gestures[(size_t) i] = 0;
    }

    processor->setPlayHead (&playHead);
    // Added last, since the callbacks use the table and the gesture marks without checking that
    // they exist.
    processor->addListener (this);
    return true;
}

void Plugin::destroy()
{
    // A host that destroys an active instance still gets the processor's resources released first.
    if (active)
        deactivate();
    // The clap_plugin_t lives inside this object, so the host's pointer dies here too.
    delete this;
}

bool Plugin::activate (double rate, uint32_t, uint32_t maxFrames)
{
    // Written as a negated range so that a NaN rate, for which both comparisons are false, is
    // refused as well.
    if (processor == nullptr || active || ! (rate > 0.0 && rate < 1.0e7))
        return false;

    // Prepared for the host's largest block (or a usual one, for a host that announces none), so that
    // no block makes the processor grow its buffers; a larger one is processed in pieces.
    const int frames = maxFrames > 0 ? (int) std::min<uint32_t> (maxFrames, 1 << 16) : 4096;
    sampleRate = rate;
    playHead.sampleRate = rate;
    // Four channels cover the widest case, a stereo input plus a stereo key. The length is also
    // the largest chunk process() will run, and it is at least 1, so its loop moves forward.
    scratch.setSize (4, frames, false, true, false);

    {
        // Lets latencyMoved() ignore a latency change made while preparing, which is compared
        // further down instead of asking for another restart.
        const juce::ScopedValueSetter<bool> preparing (activating, true);
        processor->setRateAndBufferSizeDetails (rate, frames);
        processor->prepareToPlay (rate, frames);
    }

    // Takes the current values as known to the host, so the first block sends only what changes
    // after this.
    for (int i = 0; i < (int) table->count(); ++i)
        reported[(size_t) i] = table->at (i).getValue();

    active = true;
    restartPending = false;

    // A quality chosen while inactive has its latency now.
    const auto latency = (uint32_t) std::max (0, processor->getLatencySamples());
    // Only a difference is news: going from 0 to 64 samples calls changed() once, and activating
    // again at 64 calls nothing.
    if (latency != lastLatency)
    {
        lastLatency = latency;
        if (hostLatency != nullptr && hostLatency->changed != nullptr)
            hostLatency->changed (host);
    }
    return true;
}

void Plugin::deactivate()
{
    // Makes a repeated call harmless: the resources are released once for each activation.
    if (! active)
        return;
    active = false;
    processor->releaseResources();
}

void Plugin::reset()
{
    if (active)
        processor->reset();
}

void Plugin::onMainThread()
{
    // Pending messages run first, as one of them may itself change the latency or an edit the host
    // should hear of.
    MessageLoop::dispatchPending();
    // The exchange clears the mark, so several latency changes before this call lead to one
    // restart. If the instance has been deactivated meanwhile no restart is needed, since the next
    // activate() compares the latency anyway.
    if (restartPending.exchange (false) && active)
        host->request_restart (host);
}

bool Plugin::isMainThread() const
{
    // The host's own answer wins; without its thread check, the thread JUCE holds as its message
    // thread stands in, which MessageLoop sets to the host's main thread.
    if (hostThreads != nullptr && hostThreads->is_main_thread != nullptr)
        return hostThreads->is_main_thread (host);
    return juce::MessageManager::existsAndIsCurrentThread();
}

//==============================================================================
clap_process_status Plugin::process (const clap_process_t& p)
{
    if (! active)
        return CLAP_PROCESS_ERROR;

    // Tells requestFlush(), which the processor can reach through its listeners, that this thread
    // must not call the host; the old value comes back on every return path.
    const juce::ScopedValueSetter<bool> audioThread (onAudioThread, true);
    juce::ScopedNoDenormals noDenormals;

    // The transport is copied, not pointed to, so a transport event within the block can replace
    // it for the chunks that follow.
    playHead.hasTransport = p.transport != nullptr;
    if (p.transport != nullptr)
        playHead.transport = *p.transport;

    const auto* in = p.in_events;
    // A missing or incomplete event list counts as empty.
    const uint32_t count = in != nullptr && in->size != nullptr && in->get != nullptr ? in->size (in) : 0;
    const auto capacity = (uint32_t) scratch.getNumSamples();
    uint32_t next = 0;

    // Events at or before a sample take effect there: the block is split at each one.
    for (uint32_t position = 0; position < p.frames_count;)
    {
        uint32_t until = p.frames_count;
        for (; next < count; ++next)
        {
            const auto* event = in->get (in, next);
            if (event == nullptr)
                continue;
            // The event is left unconsumed and looked at again once the position reaches it. This
            // relies on the host's list being sorted by time, as CLAP requires.
            if (event->time > position)
            {
                until = std::min (event->time, p.frames_count);
                break;
            }
            applyEvent (*event);
        }

        // With 256 frames, an event at 100 and room for 64, the chunks are 64, 36, 64, 64 and 28
        // frames. None is empty, because `until` lies beyond the position and the capacity is at
        // least 1.
        const uint32_t frames = std::min (until - position, capacity);
        runChunk (p, position, frames);
        position += frames;
    }

    // Whatever a host put at or beyond the block's end.
    for (; next < count; ++next)
        if (const auto* event = in->get (in, next))
            applyEvent (*event);

    // Runs after all events are applied, so the values they set are already recorded and do not go
    // back to the host as edits.
    reportChanges (p.out_events);

    // Without an output buffer the chunks have still run into scratch memory, so parameters and
    // the processor's state keep moving although the status is an error. Otherwise the host is
    // left to go by the tail extension.
    const bool hasOutput =
        p.audio_outputs_count > 0 && p.audio_outputs != nullptr && p.audio_outputs[0].data32 != nullptr;
    return hasOutput ? CLAP_PROCESS_TAIL : CLAP_PROCESS_ERROR;
}

void Plugin::applyEvent (const clap_event_header_t& event)
{
    // Other event spaces reuse the same type numbers with other meanings, so the type is read only
    // for the core space.
    if (event.space_id != CLAP_CORE_EVENT_SPACE_ID)
        return;

    // The size is checked before the cast, so a shorter event is not read past its end. The header
    // is the struct's first member, which is what makes the cast from it possible.
    if (event.type == CLAP_EVENT_PARAM_VALUE && event.size >= sizeof (clap_event_param_value_t))
    {
        const auto& change = reinterpret_cast<const clap_event_param_value_t&> (event);
        applyParameter (change.param_id, change.value);
    }
    else if (event.type == CLAP_EVENT_TRANSPORT && event.size >= sizeof (clap_event_transport_t))
    {
        playHead.hasTransport = true;
        playHead.transport = reinterpret_cast<const clap_event_transport_t&> (event);
    }
}

void Plugin::applyParameter (clap_id id, double plainValue)
{
    // Unknown ids and, below, NaN values are dropped without a trace, leaving the parameter as it
    // was.
    const int index = table->indexOf (id);
    if (index < 0)
        return;

    auto& parameter = table->at (index);
    const auto value = ParameterTable::normalised (parameter, plainValue);
    if (! value)
        return;

    // As the VST3 wrapper does: the value, then the processor's and editor's listeners.
    const juce::ScopedValueSetter<bool> fromHost (applyingHostValue, true);
    parameter.setValue (*value);
    // Remembers what the parameter reads back rather than what was asked for: should it snap the
    // value, reportChanges() would otherwise see a difference and echo it to the host.
    reported[(size_t) index] = parameter.getValue();
    // Reaches audioProcessorParameterChanged() while applyingHostValue is set, so no flush is
    // requested for the host's own value.
    parameter.sendValueChangedMessageToListeners (*value);
}

// Processes one stretch of the block in place. The caller keeps `frames` within the scratch length
// and applies the events due at `offset` beforehand.
void Plugin::runChunk (const clap_process_t& p, uint32_t offset, uint32_t frames)
{
    const auto& config = kPortsConfigs[portsConfig];
    const int inputs = config.inputs, outputs = config.outputs;
    // The processor's buffer serves inputs and outputs at once: stereo needs 2 + 2 = 4 channels,
    // while mono in with stereo out needs the larger of 2 and 1 + 2, so 3.
    const int total = std::max (outputs, inputs + 2);

    const auto* mainIn = p.audio_inputs_count > 0 && p.audio_inputs != nullptr ? &p.audio_inputs[0] : nullptr;
    const auto* keyIn = p.audio_inputs_count > 1 && p.audio_inputs != nullptr ? &p.audio_inputs[1] : nullptr;
    const auto* out = p.audio_outputs_count > 0 && p.audio_outputs != nullptr ? &p.audio_outputs[0] : nullptr;

    auto channelOf = [] (const clap_audio_buffer_t* b, int channel) -> float*
    {
        if (b == nullptr || b->data32 == nullptr || b->channel_count == 0)
            return nullptr;
        // A channel beyond the last one repeats the last, so a mono buffer asked for its right
        // side gives its only channel. The zero check above keeps the subtraction from wrapping.
        return b->data32[std::min<uint32_t> ((uint32_t) channel, b->channel_count - 1)];
    };

    // The processor's buffer as the renderer and JUCE's wrappers give it: the main input's
    // channels, then the key's; the first ones come back as the output, in place.
    float* channels[4] = {};
    for (int c = 0; c < total; ++c)
    {
        // The channel is compared with the output's count before asking channelOf(), which would
        // otherwise hand out the last channel twice and let one side overwrite the other.
        float* given =
            c < outputs && out != nullptr && (uint32_t) c < out->channel_count ? channelOf (out, c) : nullptr;
        // Host memory is addressed from the start of the block, scratch from its own start: it has
        // to hold one chunk, not the block.
        channels[c] = given != nullptr ? given + offset : scratch.getWritePointer (c);
    }

    auto fill = [frames] (float* to, const float* from)
    {
        // An input the host left out is silence; without this the processor would hear the output
        // buffer's old contents or the last chunk's scratch.
        if (from == nullptr)
            std::fill (to, to + frames, 0.0f);
        else if (from != to)
            std::memmove (to, from, frames * sizeof (float));
    };

    // A mono key feeds both sides; with a mono input the key's left side lands in the output's
    // right channel, which the processor reads before it writes.
    for (int c = 0; c < inputs; ++c)
    {
        // The main input is copied before the key, so a key side that lands in output memory
        // cannot overwrite an input not yet read there.
        const float* from = channelOf (mainIn, c);
        fill (channels[c], from != nullptr ? from + offset : nullptr);
    }
    for (int k = 0; k < 2; ++k)
    {
        const float* from = channelOf (keyIn, k);
        // With one main input the key goes to channels 1 and 2, with two to channels 2 and 3.
        fill (channels[inputs + k], from != nullptr ? from + offset : nullptr);
    }

    // The buffer refers to the channels collected above without copying, so what the processor
    // writes is already in the host's output.
    juce::AudioBuffer<float> buffer (channels, total, (int) frames);
    // Set before processBlock(), during which the processor may ask the play head where this chunk
    // begins.
    playHead.offset = offset;
    processor->processBlock (buffer, midi);
}

// Sends the host what changed on our side since the last call: for each parameter a gesture's
// begin, its value, then the gesture's end. It runs at the end of process() and flush(), and
// whatever the host's queue refuses is kept for the next call.
void Plugin::reportChanges (const clap_output_events_t* out)
{
    if (out == nullptr || out->try_push == nullptr)
        return;

    // While a state is being restored, values are held back, as loadState() refills the reported
    // ones and asks for a rescan. Gestures still go out.
    const bool settling = restoring.load();
    for (int i = 0; i < (int) table->count(); ++i)
    {
        const auto id = table->idAt (i);
        // Reads and clears in one step, so a gesture that begins or ends from here on is kept for
        // the next call.
        const auto flags = gestures[(size_t) i].exchange (0);
        uint8_t unsent = 0;

        auto gesture = [&] (uint16_t type, uint8_t flag)
        {
            clap_event_param_gesture_t event {};
            event.header = { sizeof event, 0, CLAP_CORE_EVENT_SPACE_ID, type, 0 };
            event.param_id = id;
            if (! out->try_push (out, &event.header))
                unsent |= flag;
        };

        if ((flags & gestureBegun) != 0)
            gesture (CLAP_EVENT_PARAM_GESTURE_BEGIN, gestureBegun);

        auto& parameter = table->at (i);
        // Read once, so that the value compared, sent and remembered is the same even if another
        // thread moves the parameter meanwhile.
        const float value = parameter.getValue();
        if (! settling && ! juce::exactlyEqual (value, reported[(size_t) i].load()))
        {
            clap_event_param_value_t event {};
            event.header = { sizeof event, 0, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_PARAM_VALUE, 0 };
            event.param_id = id;
            event.note_id = -1;
            // In CLAP, -1 stands for any note, port, channel or key: the value holds for the whole
            // plug-in.
            event.port_index = event.channel = event.key = -1;
            event.value = ParameterTable::plain (parameter, value);
            // Remembered only when the host took it; a refused value still differs next time and
            // is sent again.
            if (out->try_push (out, &event.header))
                reported[(size_t) i] = value;
        }

        if ((flags & gestureEnded) != 0)
            gesture (CLAP_EVENT_PARAM_GESTURE_END, gestureEnded);

        // Added to the marks rather than stored over them, which would lose a gesture marked by
        // another thread during this pass.
        if (unsent != 0)
            gestures[(size_t) i].fetch_or (unsent);
    }
}

juce::Optional<juce::AudioPlayHead::PositionInfo> Plugin::PlayHead::getPosition() const
{
    // No position at all, rather than one at zero, tells the processor that the host gave no
    // transport.
    if (! hasTransport)
        return {};

    PositionInfo info;
    const auto& t = transport;
    // How far the chunk lies into the block: 480 samples at 48000 Hz are 0.01 seconds.
    const double seconds = offset / sampleRate;
    info.setIsPlaying ((t.flags & CLAP_TRANSPORT_IS_PLAYING) != 0);
    info.setIsRecording ((t.flags & CLAP_TRANSPORT_IS_RECORDING) != 0);
    info.setIsLooping ((t.flags & CLAP_TRANSPORT_IS_LOOP_ACTIVE) != 0);

    if ((t.flags & CLAP_TRANSPORT_HAS_TEMPO) != 0)
        info.setBpm (t.tempo);
    if ((t.flags & CLAP_TRANSPORT_HAS_TIME_SIGNATURE) != 0)
        info.setTimeSignature (TimeSignature { t.tsig_num, t.tsig_denom });
    if ((t.flags & CLAP_TRANSPORT_HAS_SECONDS_TIMELINE) != 0)
        info.setTimeInSeconds ((double) t.song_pos_seconds / (double) CLAP_SECTIME_FACTOR + seconds);
    if ((t.flags & CLAP_TRANSPORT_HAS_BEATS_TIMELINE) != 0)
    {
        // The chunk starts `offset` samples into the block the position is for.
        const double beatsPerSecond = (t.flags & CLAP_TRANSPORT_HAS_TEMPO) != 0 ? t.tempo / 60.0 : 0.0;
        const bool moving = (t.flags & CLAP_TRANSPORT_IS_PLAYING) != 0;
        // CLAP positions are fixed-point integers, so dividing by the factor gives beats. At 120
        // beats per minute a chunk 0.01 seconds into the block adds 0.02 beats; a stopped
        // transport, or one without a tempo, adds none.
        info.setPpqPosition ((double) t.song_pos_beats / (double) CLAP_BEATTIME_FACTOR +
                             (moving ? seconds * beatsPerSecond : 0.0));
        info.setPpqPositionOfLastBarStart ((double) t.bar_start / (double) CLAP_BEATTIME_FACTOR);
        info.setBarCount (t.bar_number);
    }
    return info;
}

//==============================================================================
bool Plugin::applyLayout()
{
    const auto& config = kPortsConfigs[portsConfig];
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (channels (config.inputs));
    layout.inputBuses.add (juce::AudioChannelSet::stereo());  // the key
    layout.outputBuses.add (channels (config.outputs));
    // The processor has the last word: a refusal fails init() or makes selectPorts() go back.
    return processor->setBusesLayout (layout);
}

bool Plugin::selectPorts (clap_id config)
{
    // The layout is fixed while active, since the scratch buffer and the processor are prepared
    // for it. The id serves directly as an index, so an entry's id has to equal its place in
    // kPortsConfigs.
    if (active || config >= std::size (kPortsConfigs))
        return false;

    const int before = portsConfig;
    portsConfig = (int) config;
    if (applyLayout())
        return true;
    // A refused layout puts the old choice back and applies it again, so the ports described to
    // the host and the processor's buses stay in step.
    portsConfig = before;
    applyLayout();
    return false;
}

bool Plugin::audioPort (uint32_t index, bool isInput, clap_audio_port_info_t& info) const
{
    const auto& config = kPortsConfigs[portsConfig];
    info = {};
    info.in_place_pair = CLAP_INVALID_ID;

    auto describe = [&info] (clap_id id, const char* name, int count, bool isMain)
    {
        info.id = id;
        std::snprintf (info.name, sizeof info.name, "%s", name);
        info.flags = isMain ? CLAP_AUDIO_PORT_IS_MAIN : 0;
        info.channel_count = (uint32_t) count;
        info.port_type = count == 1 ? CLAP_PORT_MONO : CLAP_PORT_STEREO;
        // Names the port of the other direction that may share its buffer: the main input and
        // output both have id 0 and pair with each other, while the key pairs with none.
        info.in_place_pair = isMain ? 0 : CLAP_INVALID_ID;
        return true;
    };

    if (isInput && index == 0)
        return describe (0, "Input", config.inputs, true);
    if (isInput && index == 1)
        return describe (1, "Key", 2, false);
    if (! isInput && index == 0)
        return describe (0, "Output", config.outputs, true);
    return false;
}

uint32_t Plugin::tailSamples() const
{
    // The clamp turns an endless tail into an hour, a number that can be converted to samples; 2
    // seconds at 48000 Hz give 96000.
    return (uint32_t) std::lround (std::clamp (processor->getTailLengthSeconds(), 0.0, 3600.0) * sampleRate);
}

bool Plugin::saveState (const clap_ostream_t& stream)
{
    if (stream.write == nullptr)
        return false;

    juce::MemoryBlock data;
    processor->getStateInformation (data);

    const auto* bytes = static_cast<const char*> (data.getData());
    // A stream may take fewer bytes than offered, so the rest is offered again until nothing is
    // left.
    for (size_t left = data.getSize(); left > 0;)
    {
        const auto written = stream.write (&stream, bytes, left);
        // A count above what was offered would make `left` wrap around and the loop run past the
        // data.
        if (written <= 0 || (uint64_t) written > left)
            return false;
        bytes += written;
        left -= (size_t) written;
    }
    return true;
}

bool Plugin::loadState (const clap_istream_t& stream)
{
    if (stream.read == nullptr)
        return false;

    // Read whole before anything changes: a stream that fails or runs on changes nothing.
    juce::MemoryBlock data;
    char chunk[4096];
    for (;;)
    {
        const auto got = stream.read (&stream, chunk, sizeof chunk);
        // Zero is the end of the stream and the only way on to the restore below.
        if (got == 0)
            break;
        // The total is checked before appending, so the block stays within 1048576 bytes however
        // long the stream goes on.
        if (got < 0 || (uint64_t) got > sizeof chunk || data.getSize() + (size_t) got > kLargestState)
            return false;
        data.append (chunk, (size_t) got);
    }

    // The restore sets every parameter: the host rescans them rather than hearing each as an edit.
    restoring = true;
    {
        // This flag covers the current thread alone; `restoring` is seen by the audio thread too,
        // where reportChanges() then holds its values back.
        const juce::ScopedValueSetter<bool> fromHost (applyingHostValue, true);
        processor->setStateInformation (data.getData(), (int) data.getSize());
    }
    for (int i = 0; i < (int) table->count(); ++i)
        reported[(size_t) i] = table->at (i).getValue();
    // Cleared only after the reported values are refilled; the other way round, the audio thread
    // could send restored values as edits.
    restoring = false;

    // Comes last, as the host may read the values back from within this call.
    if (hostParams != nullptr && hostParams->rescan != nullptr)
        hostParams->rescan (host, CLAP_PARAM_RESCAN_VALUES);
    return true;
}

// Exchanges parameter changes without audio. Event times play no part here: the events are applied
// in list order, then our own changes go out.
void Plugin::flush (const clap_input_events_t* in, const clap_output_events_t* out)
{
    // CLAP calls flush() on the audio thread while the plug-in is active and on the main thread
    // otherwise, so the mark follows `active`.
    const juce::ScopedValueSetter<bool> audioThread (onAudioThread, active);
    const uint32_t count = in != nullptr && in->size != nullptr && in->get != nullptr ? in->size (in) : 0;
    for (uint32_t i = 0; i < count; ++i)
        if (const auto* event = in->get (in, i))
            applyEvent (*event);
    reportChanges (out);
}

//==============================================================================
void Plugin::requestFlush() const
{
    if (onAudioThread || hostParams == nullptr || hostParams->request_flush == nullptr)
        return;
    // Our own mark covers only threads inside process() or flush(); the host can also recognise
    // its audio thread outside them, where CLAP does not allow this request.
    if (hostThreads != nullptr && hostThreads->is_audio_thread != nullptr &&
        hostThreads->is_audio_thread (host))
        return;
    hostParams->request_flush (host);
}

void Plugin::audioProcessorParameterChanged (juce::AudioProcessor*, int, float)
{
    // Only prompts the host; the value is not stored, as reportChanges() finds it by comparing.
    // Dozens of changes before the flush thus become one event with the latest value.
    if (! applyingHostValue && ! restoring)
        requestFlush();
}

void Plugin::audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index)
{
    // JUCE counts all of the processor's parameters, the marks only those in the table; one the
    // table leaves out is ignored.
    if (const int i = table->indexOfProcessorParameter (index); i >= 0)
    {
        // Marked before the request, so that a flush arriving at once already finds it.
        gestures[(size_t) i].fetch_or (gestureBegun);
        requestFlush();
    }
}

void Plugin::audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index)
{
    if (const int i = table->indexOfProcessorParameter (index); i >= 0)
    {
        // The begin mark may still be waiting; a quick click then leaves both, and reportChanges()
        // sends begin, value and end in that order.
        gestures[(size_t) i].fetch_or (gestureEnded);
        requestFlush();
    }
}

void Plugin::audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details)
{
    if (details.latencyChanged)
        latencyMoved();

    // CLAP allows mark_dirty() on the main thread alone, so a change announced from another thread
    // does not reach the host here.
    if (details.nonParameterStateChanged && isMainThread() && hostState != nullptr &&
        hostState->mark_dirty != nullptr)
        hostState->mark_dirty (host);
}

void Plugin::latencyMoved()
{
    // While activating, activate() reports it; while active, the host restarts the plug-in to take
    // a new latency (the quality switch); while inactive, it is news at the next activation.
    if (activating || ! active || processor == nullptr)
        return;
    // Compared with the latency the host last got, so a change that ends at the same number
    // restarts nothing.
    if ((uint32_t) std::max (0, processor->getLatencySamples()) == lastLatency)
        return;

    // From another thread the restart takes a detour: request_callback() brings the host to
    // onMainThread(), which finds the mark. The exchange lets only the first of several changes
    // ask for that call.
    if (isMainThread())
        host->request_restart (host);
    else if (! restartPending.exchange (true))
        host->request_callback (host);
}

//==============================================================================
// Embedded in an X11 window. A host that cannot run JUCE's messages (no fd support, no timers) is told
// so when it asks for the editor, not when it only asks what the plug-in offers, as a scan does.
bool Plugin::guiSupported (const char* api, bool floating) const
{
    return api != nullptr && std::strcmp (api, CLAP_WINDOW_API_X11) == 0 && ! floating &&
           processor != nullptr && processor->hasEditor();
}

bool Plugin::guiCreate (const char* api, bool floating)
{
    // The loop exists here because guiSupported() has already required a processor, which init()
    // makes after the loop.
    if (! guiSupported (api, floating) || ! loop->isDriven() || ! isMainThread())
        return false;
    // A second request keeps the window that is there.
    if (editorWindow != nullptr)
        return true;

    MessageLoop::adoptThisThread();
    // The callback carries sizes the editor itself asks for to the host. It may hold `this`, as
    // the window belongs to this object and goes before it.
    editorWindow = std::make_unique<EditorWindow> (*processor, [this] (uint32_t w, uint32_t h)
                                                   { return askHostForSize (w, h); });
    if (! editorWindow->hasEditor())
    {
        editorWindow.reset();
        return false;
    }
    // The host may have set the scale before any window existed; above 0 means that it did.
    if (hostScale > 0.0)
        editorWindow->setHostScale (hostScale);
    return true;
}

void Plugin::guiDestroy()
{
    // A call from another thread does nothing, and the window stays until a later call or the
    // destructor.
    if (isMainThread())
        editorWindow.reset();
}

bool Plugin::askHostForSize (uint32_t width, uint32_t height)
{
    // False also stands for a host without the extension, so the window learns that its wish was
    // not granted.
    return hostGui != nullptr && hostGui->request_resize != nullptr &&
           hostGui->request_resize (host, width, height);
}

//==============================================================================
const void* Plugin::extension (const char* extensionId) const
{
    if (extensionId == nullptr)
        return nullptr;

    // The tables below are static and shared by all instances, so the pointers handed out outlive
    // each of them; the instance is found anew from the plugin argument on each call.
    static const clap_plugin_audio_ports_t audioPorts {
        [] (const clap_plugin_t* p, bool isInput) -> uint32_t
        {
            juce::ignoreUnused (p);
            return isInput ? 2 : 1;
        },
        [] (const clap_plugin_t* p, uint32_t index, bool isInput, clap_audio_port_info_t* info)
        { return info != nullptr && self (p).audioPort (index, isInput, *info); },
    };

    static const tavro_clap_plugin_audio_ports_config_t portsConfigs {
        [] (const clap_plugin_t*) -> uint32_t { return (uint32_t) std::size (kPortsConfigs); },
        [] (const clap_plugin_t*, uint32_t index, tavro_clap_audio_ports_config_t* config)
        {
            if (config == nullptr || index >= std::size (kPortsConfigs))
                return false;
            const auto& c = kPortsConfigs[index];
            *config = {};
            config->id = c.id;
            std::snprintf (config->name, sizeof config->name, "%s", c.name);
            // The number of ports is the same in each configuration; what varies is the channel
            // count of the main input and output.
            config->input_port_count = 2;
            config->output_port_count = 1;
            config->has_main_input = config->has_main_output = true;
            config->main_input_channel_count = (uint32_t) c.inputs;
            config->main_input_port_type = c.inputs == 1 ? CLAP_PORT_MONO : CLAP_PORT_STEREO;
            config->main_output_channel_count = (uint32_t) c.outputs;
            config->main_output_port_type = c.outputs == 1 ? CLAP_PORT_MONO : CLAP_PORT_STEREO;
            return true;
        },
        [] (const clap_plugin_t* p, clap_id config) { return self (p).selectPorts (config); },
    };

    static const clap_plugin_params_t params {
        [] (const clap_plugin_t* p) { return self (p).table->count(); },
        [] (const clap_plugin_t* p, uint32_t index, clap_param_info_t* info)
        { return info != nullptr && self (p).table->info (index, *info); },
        [] (const clap_plugin_t* p, clap_id id, double* value)
        {
            auto* parameter = self (p).table->find (id);
            if (parameter == nullptr || value == nullptr)
                return false;
            *value = ParameterTable::plain (*parameter, parameter->getValue());
            return true;
        },
        [] (const clap_plugin_t* p, clap_id id, double value, char* text, uint32_t size)
        { return self (p).table->valueToText (id, value, text, size); },
        [] (const clap_plugin_t* p, clap_id id, const char* text, double* value)
        { return value != nullptr && self (p).table->textToValue (id, text, *value); },
        [] (const clap_plugin_t* p, const clap_input_events_t* in, const clap_output_events_t* out)
        { self (p).flush (in, out); },
    };

    static const clap_plugin_state_t state {
        [] (const clap_plugin_t* p, const clap_ostream_t* stream)
        { return stream != nullptr && self (p).saveState (*stream); },
        [] (const clap_plugin_t* p, const clap_istream_t* stream)
        { return stream != nullptr && self (p).loadState (*stream); },
    };

    static const clap_plugin_latency_t latency {
        [] (const clap_plugin_t* p)
        {
            auto& instance = self (p);
            // Asking also records the answer as the latency the host knows, which activate() and
            // latencyMoved() compare against.
            return instance.lastLatency = (uint32_t) std::max (0, instance.processor->getLatencySamples());
        },
    };

    static const tavro_clap_plugin_tail_t tail {
        [] (const clap_plugin_t* p) { return self (p).tailSamples(); },
    };

    static const clap_plugin_gui_t gui {
        [] (const clap_plugin_t* p, const char* api, bool floating)
        { return self (p).guiSupported (api, floating); },
        [] (const clap_plugin_t*, const char** api, bool* floating)
        {
            if (api == nullptr || floating == nullptr)
                return false;
            *api = CLAP_WINDOW_API_X11;
            *floating = false;
            return true;
        },
        [] (const clap_plugin_t* p, const char* api, bool floating)
        { return self (p).guiCreate (api, floating); },
        [] (const clap_plugin_t* p) { self (p).guiDestroy(); },
        [] (const clap_plugin_t* p, double scale)
        {
            auto& instance = self (p);
            // The negated range refuses NaN along with scales outside 0.25 to 8.
            if (! (scale >= 0.25 && scale <= 8.0))
                return false;
            // Kept even without a window, for guiCreate() to apply later.
            instance.hostScale = scale;
            if (instance.editorWindow != nullptr)
                instance.editorWindow->setHostScale (scale);
            return true;
        },
        [] (const clap_plugin_t* p, uint32_t* width, uint32_t* height)
        {
            auto& window = self (p).editorWindow;
            if (window == nullptr || width == nullptr || height == nullptr)
                return false;
            window->physicalSize (*width, *height);
            return true;
        },
        [] (const clap_plugin_t* p)
        {
            auto& window = self (p).editorWindow;
            return window != nullptr && window->isResizable();
        },
        [] (const clap_plugin_t* p, clap_gui_resize_hints_t* hints)
        {
            auto& window = self (p).editorWindow;
            if (window == nullptr || hints == nullptr)
                return false;
            const double aspect = window->aspectRatio();
            hints->can_resize_horizontally = hints->can_resize_vertically = window->isResizable();
            hints->preserve_aspect_ratio = aspect > 0.0;
            // CLAP wants the ratio as two whole numbers: an aspect of 1.5 becomes 15000 to 10000.
            // An aspect of 0 stands for no fixed ratio and gives 0 to 0.
            hints->aspect_ratio_width = aspect > 0.0 ? (uint32_t) std::lround (aspect * 10000.0) : 0;
            hints->aspect_ratio_height = aspect > 0.0 ? 10000 : 0;
            return true;
        },
        [] (const clap_plugin_t* p, uint32_t* width, uint32_t* height)
        {
            auto& window = self (p).editorWindow;
            if (window == nullptr || width == nullptr || height == nullptr)
                return false;
            // Both sizes go in as the host's proposal and are adjusted in place.
            window->adjust (*width, *height);
            return true;
        },
        [] (const clap_plugin_t* p, uint32_t width, uint32_t height)
        {
            auto& window = self (p).editorWindow;
            return window != nullptr && window->setPhysicalSize (width, height);
        },
        [] (const clap_plugin_t* p, const clap_window_t* window)
        {
            auto& editor = self (p).editorWindow;
            // The api is compared before window->x11 is read, because the handle is a union and
            // that member holds only for X11.
            return editor != nullptr && window != nullptr && window->api != nullptr &&
                   std::strcmp (window->api, CLAP_WINDOW_API_X11) == 0 && editor->embedIn (window->x11);
        },
        [] (const clap_plugin_t*, const clap_window_t*) { return false; },
        [] (const clap_plugin_t*, const char*) {},
        [] (const clap_plugin_t* p)
        {
            auto& window = self (p).editorWindow;
            if (window == nullptr)
                return false;
            window->setVisible (true);
            return true;
        },
        [] (const clap_plugin_t* p)
        {
            auto& window = self (p).editorWindow;
            if (window == nullptr)
                return false;
            window->setVisible (false);
            return true;
        },
    };

    static const clap_plugin_timer_support_t timers {
        [] (const clap_plugin_t* p, clap_id id)
        {
            // The loop is made in init(), so a call before that finds none and is ignored.
            if (auto& messages = self (p).loop)
                messages->onTimer (id);
        },
    };

    static const tavro_clap_plugin_posix_fd_support_t fds {
        [] (const clap_plugin_t* p, int fd, tavro_clap_posix_fd_flags_t)
        {
            if (auto& messages = self (p).loop)
                messages->onFd (fd);
        },
    };

    // Compares the characters: the host passes its own copy of the id, whose address says nothing.
    const std::string_view name (extensionId);
    if (name == CLAP_EXT_AUDIO_PORTS)
        return &audioPorts;
    if (name == TAVRO_CLAP_EXT_AUDIO_PORTS_CONFIG)
        return &portsConfigs;
    if (name == CLAP_EXT_PARAMS)
        return &params;
    if (name == CLAP_EXT_STATE)
        return &state;
    if (name == CLAP_EXT_LATENCY)
        return &latency;
    if (name == TAVRO_CLAP_EXT_TAIL)
        return &tail;
    if (name == CLAP_EXT_GUI)
        return &gui;
    if (name == CLAP_EXT_TIMER_SUPPORT)
        return &timers;
    if (name == TAVRO_CLAP_EXT_POSIX_FD_SUPPORT)
        return &fds;
    return nullptr;
}
}  // namespace clapformat
