#pragma once

// A small, strict CLAP host of our own (no JUCE), for tavro-clap-host and the host tests: it loads a
// .clap module, makes one plug-in, and offers what a Linux host offers (thread checks, parameters,
// state, latency, the GUI in an X11 window of its own, timers and file descriptors in its main loop).
// It records what the plug-in asks of it, and every call made from a thread CLAP forbids.

#include <clap/entry.h>
#include <clap/ext/audio-ports.h>
#include <clap/ext/gui.h>
#include <clap/ext/latency.h>
#include <clap/ext/params.h>
#include <clap/ext/state.h>
#include <clap/ext/thread-check.h>
#include <clap/ext/timer-support.h>
#include <clap/plugin-factory.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace claphost
{
// The parts of the CLAP 1.x ABI that Debian's CLAP 1.1.1 headers lack and this host uses, declared
// from the published headers (the plug-in's adapter declares its own copy: they are the ABI).
struct PosixFdSupport
{
    static constexpr const char* id = "clap.posix-fd-support";
    enum : uint32_t
    {
        read = 1,
        write = 2,
        error = 4
    };
    struct Plugin
    {
        void (*on_fd) (const clap_plugin_t*, int fd, uint32_t flags);
    };
    struct Host
    {
        bool (*register_fd) (const clap_host_t*, int fd, uint32_t flags);
        bool (*modify_fd) (const clap_host_t*, int fd, uint32_t flags);
        bool (*unregister_fd) (const clap_host_t*, int fd);
    };
};

struct Tail
{
    static constexpr const char* id = "clap.tail";
    struct Plugin
    {
        uint32_t (*get) (const clap_plugin_t*);
    };
};

struct AudioPortsConfig
{
    static constexpr const char* id = "clap.audio-ports-config";
    struct Config
    {
        clap_id id;
        char name[CLAP_NAME_SIZE];
        uint32_t input_port_count, output_port_count;
        bool has_main_input;
        uint32_t main_input_channel_count;
        const char* main_input_port_type;
        bool has_main_output;
        uint32_t main_output_channel_count;
        const char* main_output_port_type;
    };
    struct Plugin
    {
        uint32_t (*count) (const clap_plugin_t*);
        bool (*get) (const clap_plugin_t*, uint32_t index, Config*);
        bool (*select) (const clap_plugin_t*, clap_id);
    };
};

constexpr uint32_t kParamIsEnum = 1u << 16;

// A .clap file, loaded and initialised; it stays loaded for the process's life (a JUCE module's
// threads and statics are not made to be unloaded under a running host).
class Module
{
public:
    explicit Module (const std::string& path);  // throws std::runtime_error saying why not
    ~Module();
    Module (const Module&) = delete;
    Module& operator= (const Module&) = delete;

    const clap_plugin_factory_t& factory() const { return *pluginFactory; }
    const clap_plugin_entry_t& entry() const { return *clapEntry; }

private:
    const clap_plugin_entry_t* clapEntry = nullptr;
    const clap_plugin_factory_t* pluginFactory = nullptr;
};

// A parameter event for a block: a plain value at a sample of it.
struct ParameterChange
{
    uint32_t time;
    clap_id id;
    double value;
};

// What a plug-in sent back in process() or flush().
struct OutputEvent
{
    uint16_t type;
    clap_id id;
    double value;  // for CLAP_EVENT_PARAM_VALUE
};

// The host's transport, as CLAP describes it at a block's first sample.
struct Transport
{
    double bpm = 120.0;
    bool playing = false;
    double beats = 0.0;
};

// An X11 window of the host's own, for an embedded editor; resizes itself when the host agrees to.
class ParentWindow
{
public:
    ParentWindow (uint32_t width, uint32_t height);  // throws when there is no display
    ~ParentWindow();
    unsigned long id() const { return window; }
    void resize (uint32_t width, uint32_t height);
    // The size of the deepest window inside, the plug-in's; none while it has none.
    std::optional<std::pair<uint32_t, uint32_t>> childSize() const;
    bool childIsViewable() const;
    // The plug-in's window as RGB rows (width * height * 3 bytes), every `step`th pixel of every
    // `step`th row; empty while there is none.
    std::vector<uint8_t> capture (uint32_t& width, uint32_t& height, uint32_t step = 1) const;
    // A left click at a point of the plug-in's window, as the X server would deliver it.
    void click (int x, int y) const;

private:
    void* display = nullptr;
    unsigned long window = 0;
};

// What a host offers to run a plug-in's main-thread work: its poll loop, its timers.
struct MainLoop
{
    bool fds = true, timers = true;
};

class Host
{
public:
    // Throws if the plug-in cannot be made.
    Host (const Module&, const std::string& pluginId, MainLoop offered = {});
    ~Host();
    Host (const Host&) = delete;
    Host& operator= (const Host&) = delete;

    const clap_plugin_t& plugin() const { return *clapPlugin; }
    template <typename Extension> const Extension* extension (const char* id) const
    {
        return static_cast<const Extension*> (clapPlugin->get_extension (clapPlugin, id));
    }

    // Parameters: the plug-in's list, a lookup by name (any case) or by id, plain values.
    std::vector<clap_param_info_t> parameters() const;
    std::optional<clap_param_info_t> findParameter (const std::string& nameOrId) const;
    double value (clap_id) const;
    std::string text (clap_id, double value) const;
    std::optional<double> valueOf (clap_id, const std::string& text) const;
    // Values set while inactive, through params.flush, as hosts set up an instance (main thread).
    void setBeforeActivation (const std::vector<std::pair<clap_id, double>>& values);

    // The state as the plug-in writes it, and a load from bytes (read `chunk` bytes at a time).
    std::vector<uint8_t> saveState();
    bool loadState (const std::vector<uint8_t>&, size_t chunk = 4096);

    bool selectPortsConfig (uint32_t mainInputs, uint32_t mainOutputs);
    std::vector<clap_audio_port_info_t> audioPorts (bool isInput) const;

    bool activate (double sampleRate, uint32_t minFrames, uint32_t maxFrames);
    void deactivate();
    bool isActive() const { return active; }
    uint32_t latency() const;
    uint32_t tail() const;

    // One process() call, on the calling thread, which is the audio thread while it runs: the main
    // input and the key (channel pointers; null for none), the output, the events for this block.
    struct Block
    {
        std::vector<const float*> input, key;
        std::vector<float*> output;
        uint32_t frames = 0;
        std::vector<ParameterChange> changes;  // sorted by time
        std::optional<Transport> transport;
        std::vector<OutputEvent>* sent = nullptr;  // what the plug-in sends back, if wanted
    };
    clap_process_status process (const Block&);

    // The editor in a window of the host's: create, scale, embed, show; and close.
    bool openEditor (double scale = 0.0);
    void closeEditor();
    ParentWindow* editorWindow() const { return parent.get(); }
    std::optional<std::pair<uint32_t, uint32_t>> editorSize() const;
    bool setEditorSize (uint32_t width, uint32_t height);  // adjusted by the plug-in first

    // The main loop: file descriptors and timers the plug-in registered, its callback and flush
    // requests. Runs for up to `milliseconds` (0: once, without waiting).
    void pump (int milliseconds);
    template <typename Condition> bool pumpUntil (Condition&& done, int milliseconds = 20000)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds (milliseconds);
        while (! done())
        {
            if (std::chrono::steady_clock::now() > deadline)
                return done();
            pump (5);
        }
        return true;
    }

    // What the plug-in asked of the host, and what it did wrong.
    std::atomic<int> restartRequests { 0 }, flushRequests { 0 }, callbackRequests { 0 }, valueRescans { 0 },
        latencyChanges { 0 }, dirtyMarks { 0 };
    std::atomic<int> threadViolations { 0 };
    std::string lastViolation() const;
    std::vector<std::pair<uint32_t, uint32_t>> resizeRequests;  // main thread
    bool acceptResize = true;
    std::vector<OutputEvent> flushed;  // what flushes on the main thread brought back
    size_t registeredFds() const { return fds.size(); }
    size_t registeredTimers() const { return timers.size(); }

private:
    static Host& of (const clap_host_t*);
    bool onMainThread() const { return std::this_thread::get_id() == mainThread; }
    void violation (const char* what);
    mutable std::mutex violationLock;
    mutable std::string violationText;

    clap_host_t host {};
    const clap_plugin_t* clapPlugin = nullptr;
    std::thread::id mainThread;
    MainLoop loop;
    bool active = false;

    std::map<int, uint32_t> fds;
    struct Timer
    {
        uint32_t period;
        std::chrono::steady_clock::time_point due;
    };
    std::map<clap_id, Timer> timers;
    clap_id nextTimer = 1;
    std::atomic<bool> callbackWanted { false }, flushWanted { false };

    std::unique_ptr<ParentWindow> parent;
    bool editorOpen = false;
};
}  // namespace claphost
