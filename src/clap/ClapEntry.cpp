// The CLAP module's entry point: one plug-in, TAVRO Phaser, made by the factory.

#include <clap/entry.h>
#include <clap/plugin-factory.h>

#include <cstring>

#include "clap/ClapPlugin.h"

namespace
{
// The count, the index test and the id test each assume a single plug-in; adding another means
// changing all three.
const clap_plugin_factory_t factory {
    [] (const clap_plugin_factory_t*) -> uint32_t { return 1; },
    [] (const clap_plugin_factory_t*, uint32_t index) -> const clap_plugin_descriptor_t*
    { return index == 0 ? &clapformat::Plugin::descriptor : nullptr; },
    [] (const clap_plugin_factory_t*, const clap_host_t* host, const char* id) -> const clap_plugin_t*
    {
        if (host == nullptr || id == nullptr || std::strcmp (id, clapformat::Plugin::descriptor.id) != 0 ||
            ! clap_version_is_compatible (host->clap_version))
            return nullptr;
        // Nothing here keeps the new object; under CLAP the host ends its life through the
        // plug-in's destroy call.
        return (new clapformat::Plugin (host))->clapPlugin();
    },
};
}  // namespace

// Hosts look this symbol up by its exact name, hence the C linkage. Any factory id but the plug-in
// factory's gets null.
extern "C" CLAP_EXPORT const clap_plugin_entry_t clap_entry {
    CLAP_VERSION_INIT,
    [] (const char*) { return true; },
    [] {},
    [] (const char* id) -> const void*
    { return id != nullptr && std::strcmp (id, CLAP_PLUGIN_FACTORY_ID) == 0 ? &factory : nullptr; },
};
