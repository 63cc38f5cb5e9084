#pragma once

// The parts of the CLAP 1.x ABI the adapter uses that Debian's CLAP 1.1.1 headers (dpf-source) do
// not carry, declared from the published ABI: only what we use. Identifiers and layouts are those of
// the published headers, so any CLAP host that knows an extension finds it.

#include <clap/ext/audio-ports.h>
#include <clap/ext/params.h>
#include <clap/plugin.h>

extern "C"
{

    // A stepped parameter whose every value has a text of its own (a list of choices), from CLAP 1.2;
    // hosts that do not know the flag ignore it.
    enum
    {
        TAVRO_CLAP_PARAM_IS_ENUM = 1 << 16,
    };

    // The feedback tail.
    static CLAP_CONSTEXPR const char TAVRO_CLAP_EXT_TAIL[] = "clap.tail";

    typedef struct tavro_clap_plugin_tail
    {
        // In samples. [main-thread, audio-thread]
        uint32_t (CLAP_ABI* get) (const clap_plugin_t* plugin);
    } tavro_clap_plugin_tail_t;

    // The host's poll loop, for the file descriptors of JUCE's message queue and X11 connection.
    static CLAP_CONSTEXPR const char TAVRO_CLAP_EXT_POSIX_FD_SUPPORT[] = "clap.posix-fd-support";

    enum
    {
        TAVRO_CLAP_POSIX_FD_READ = 1 << 0,
        TAVRO_CLAP_POSIX_FD_WRITE = 1 << 1,
        TAVRO_CLAP_POSIX_FD_ERROR = 1 << 2,
    };
    typedef uint32_t tavro_clap_posix_fd_flags_t;

    typedef struct tavro_clap_plugin_posix_fd_support
    {
        // [main-thread]
        void (CLAP_ABI* on_fd) (const clap_plugin_t* plugin, int fd, tavro_clap_posix_fd_flags_t flags);
    } tavro_clap_plugin_posix_fd_support_t;

    typedef struct tavro_clap_host_posix_fd_support
    {
        // [main-thread]
        bool (CLAP_ABI* register_fd) (const clap_host_t* host, int fd, tavro_clap_posix_fd_flags_t flags);
        bool (CLAP_ABI* modify_fd) (const clap_host_t* host, int fd, tavro_clap_posix_fd_flags_t flags);
        bool (CLAP_ABI* unregister_fd) (const clap_host_t* host, int fd);
    } tavro_clap_host_posix_fd_support_t;

    // The main ports' layouts a host may choose from: stereo, mono in and stereo out, mono.
    static CLAP_CONSTEXPR const char TAVRO_CLAP_EXT_AUDIO_PORTS_CONFIG[] = "clap.audio-ports-config";

    typedef struct tavro_clap_audio_ports_config
    {
        clap_id id;
        char name[CLAP_NAME_SIZE];

        uint32_t input_port_count;
        uint32_t output_port_count;

        bool has_main_input;
        uint32_t main_input_channel_count;
        const char* main_input_port_type;

        bool has_main_output;
        uint32_t main_output_channel_count;
        const char* main_output_port_type;
    } tavro_clap_audio_ports_config_t;

    typedef struct tavro_clap_plugin_audio_ports_config
    {
        // [main-thread]
        uint32_t (CLAP_ABI* count) (const clap_plugin_t* plugin);
        // [main-thread]
        bool (CLAP_ABI* get) (const clap_plugin_t* plugin, uint32_t index,
                              tavro_clap_audio_ports_config_t* config);
        // [main-thread & !active]
        bool (CLAP_ABI* select) (const clap_plugin_t* plugin, clap_id config_id);
    } tavro_clap_plugin_audio_ports_config_t;

}  // extern "C"
