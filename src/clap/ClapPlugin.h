#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <clap/ext/audio-ports.h>
#include <clap/ext/gui.h>
#include <clap/ext/latency.h>
#include <clap/ext/params.h>
#include <clap/ext/state.h>
#include <clap/ext/thread-check.h>
#include <clap/plugin.h>

#include <atomic>
#include <memory>

#include "clap/ClapEditor.h"
#include "clap/ClapExtensions.h"
#include "clap/ClapMessageLoop.h"
#include "clap/ClapParameters.h"

namespace clapformat
{
// One instance of the plug-in as a CLAP host sees it: the processor behind juce::AudioProcessor,
// exactly as the VST3 wrapper sees it, translated to the CLAP ABI. Parameters are plain values
// (ParameterTable); events inside a block take effect at their sample, the block being split there;
// the state is the processor's own bytes, the VST3's; the key is a second, non-main input port.
class Plugin final : private juce::AudioProcessorListener
{
public:
    explicit Plugin (const clap_host_t* host);
    ~Plugin() override;

    const clap_plugin_t* clapPlugin() const noexcept { return &plugin; }

    static const clap_plugin_descriptor_t descriptor;

    // The main ports' layouts (audio-ports-config): stereo, mono in and stereo out, mono.
    struct PortsConfig
    {
        clap_id id;
        const char* name;
        int inputs, outputs;
    };
    static constexpr PortsConfig kPortsConfigs[] = { { 0, "Stereo", 2, 2 },
                                                     { 1, "Mono to stereo", 1, 2 },
                                                     { 2, "Mono", 1, 1 } };

private:
    // clap_plugin
    bool init();
    void destroy();
    bool activate (double sampleRate, uint32_t minFrames, uint32_t maxFrames);
    void deactivate();
    void reset();
    clap_process_status process (const clap_process_t&);
    const void* extension (const char* id) const;
    void onMainThread();

    // Processing: events up to a sample, then the audio up to the next event's.
    void applyEvent (const clap_event_header_t&);
    void applyParameter (clap_id id, double plainValue);
    void runChunk (const clap_process_t&, uint32_t offset, uint32_t frames);
    void reportChanges (const clap_output_events_t*);

    // Extensions
    bool selectPorts (clap_id config);
    bool applyLayout();
    bool audioPort (uint32_t index, bool isInput, clap_audio_port_info_t&) const;
    bool saveState (const clap_ostream_t&);
    bool loadState (const clap_istream_t&);
    void flush (const clap_input_events_t*, const clap_output_events_t*);
    uint32_t tailSamples() const;

    bool guiSupported (const char* api, bool floating) const;
    bool guiCreate (const char* api, bool floating);
    void guiDestroy();
    bool askHostForSize (uint32_t width, uint32_t height);

    bool isMainThread() const;
    void requestFlush() const;
    void latencyMoved();

    // juce::AudioProcessorListener: what the processor and its editor change.
    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float) override;
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override;
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override;
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override;

    // The host's transport for the chunk being processed.
    class PlayHead final : public juce::AudioPlayHead
    {
    public:
        juce::Optional<PositionInfo> getPosition() const override;

        bool hasTransport = false;
        clap_event_transport_t transport {};
        double sampleRate = 48000.0;
        uint32_t offset = 0;  // of the chunk in the block the transport describes
    };

    clap_plugin_t plugin {};
    const clap_host_t* host;
    const clap_host_params_t* hostParams = nullptr;
    const clap_host_latency_t* hostLatency = nullptr;
    const clap_host_state_t* hostState = nullptr;
    const clap_host_gui_t* hostGui = nullptr;
    const clap_host_thread_check_t* hostThreads = nullptr;

    // In order of making, gone in reverse: JUCE, its loop in the host's, the processor, the editor.
    std::unique_ptr<juce::ScopedJuceInitialiser_GUI> juceLibrary;
    std::unique_ptr<MessageLoop> loop;
    std::unique_ptr<juce::AudioProcessor> processor;
    std::unique_ptr<ParameterTable> table;
    std::unique_ptr<EditorWindow> editorWindow;

    // What the host knows of each parameter (normalised), and the gestures it has yet to hear of.
    enum : uint8_t
    {
        gestureBegun = 1,
        gestureEnded = 2
    };
    std::unique_ptr<std::atomic<float>[]> reported;
    std::unique_ptr<std::atomic<uint8_t>[]> gestures;
    std::atomic<bool> restoring { false };  // a state load is setting every parameter
    std::atomic<bool> restartPending { false };

    int portsConfig = 0;
    bool active = false, activating = false;
    double sampleRate = 48000.0;
    uint32_t lastLatency = 0;
    double hostScale = 0.0;

    PlayHead playHead;
    juce::AudioBuffer<float> scratch;  // channels the host gives no buffer for, and the key's copy
    juce::MidiBuffer midi;

    JUCE_DECLARE_NON_COPYABLE (Plugin)
};
}  // namespace clapformat
