// libFuzzer target for the CLAP's state load: whatever a host's project holds, handed over through a
// CLAP stream in pieces of any size (the input's first byte picks them), must not crash or read
// beyond it; every parameter stays finite and inside its range; a blob that cannot be ours changes
// nothing; and what is then saved loads back to the same values.

#include <clap/ext/params.h>
#include <clap/ext/state.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <vector>

#include "OurState.h"
#include "clap/ClapPlugin.h"

namespace
{
void check (bool condition, const char* what)
{
    if (! condition)
    {
        std::fprintf (stderr, "CLAP state fuzzer: %s\n", what);
        std::abort();
    }
}

using fuzzing::cannotBeOurState;

struct Bytes
{
    const uint8_t* data;
    size_t size, at = 0, piece;
};

clap_istream_t reader (Bytes& bytes)
{
    return { &bytes,
             [] (const clap_istream_t* s, void* buffer, uint64_t size) -> int64_t
             {
                 auto& b = *static_cast<Bytes*> (s->ctx);
                 const size_t n = std::min<size_t> ({ (size_t) size, b.piece, b.size - b.at });
                 std::memcpy (buffer, b.data + b.at, n);
                 b.at += n;
                 return (int64_t) n;
             } };
}

clap_ostream_t writer (std::vector<uint8_t>& into)
{
    return { &into,
             [] (const clap_ostream_t* s, const void* buffer, uint64_t size) -> int64_t
             {
                 const auto* b = static_cast<const uint8_t*> (buffer);
                 static_cast<std::vector<uint8_t>*> (s->ctx)->insert (
                     static_cast<std::vector<uint8_t>*> (s->ctx)->end(), b, b + size);
                 return (int64_t) size;
             } };
}

// A host that offers nothing: no extensions, requests ignored.
const clap_host_t host { CLAP_VERSION_INIT,
                         nullptr,
                         "fuzzer",
                         "TAVRO",
                         "",
                         "1",
                         [] (const clap_host_t*, const char*) -> const void* { return nullptr; },
                         [] (const clap_host_t*) {},
                         [] (const clap_host_t*) {},
                         [] (const clap_host_t*) {} };

struct Fixture
{
    const clap_plugin_t* plugin = (new clapformat::Plugin (&host))->clapPlugin();
    const clap_plugin_state_t* state = nullptr;
    const clap_plugin_params_t* params = nullptr;
    std::vector<uint8_t> defaults;

    Fixture()
    {
        check (plugin->init (plugin), "the plug-in does not initialise");
        state = static_cast<const clap_plugin_state_t*> (plugin->get_extension (plugin, CLAP_EXT_STATE));
        params = static_cast<const clap_plugin_params_t*> (plugin->get_extension (plugin, CLAP_EXT_PARAMS));
        defaults = save();
    }

    std::vector<uint8_t> save() const
    {
        std::vector<uint8_t> bytes;
        const auto out = writer (bytes);
        check (state->save (plugin, &out), "the state cannot be saved");
        return bytes;
    }

    void load (const uint8_t* data, size_t size, size_t piece) const
    {
        Bytes bytes { data, size, 0, std::max<size_t> (1, piece) };
        const auto in = reader (bytes);
        state->load (plugin, &in);
    }

    std::vector<double> values() const
    {
        std::vector<double> result;
        for (uint32_t i = 0; i < params->count (plugin); ++i)
        {
            clap_param_info_t info {};
            double v = NAN;
            check (params->get_info (plugin, i, &info) && params->get_value (plugin, info.id, &v),
                   "a parameter cannot be read");
            check (std::isfinite (v) && v >= info.min_value && v <= info.max_value,
                   "a parameter out of range");
            result.push_back (v);
        }
        return result;
    }
};

Fixture* fixture = nullptr;
}  // namespace

extern "C" int LLVMFuzzerInitialize (int* argc, char*** argv);
extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size);

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    fixture = new Fixture();  // lives for the whole run
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    // The first byte picks the pieces the stream hands over (1 to 256 bytes, or all at once); the
    // rest is the state. A committed blob (a seed) is read whole.
    size_t piece = size;
    if (size > 0 && data[0] != 'V')
    {
        piece = data[0] == 0 ? size : data[0];
        ++data;
        --size;
    }

    auto& f = *fixture;
    f.load (f.defaults.data(), f.defaults.size(), f.defaults.size());
    const auto before = f.save();

    f.load (data, size, piece);
    const auto after = f.save();
    if (cannotBeOurState (data, size))
        check (after == before, "a blob that is not our state changed the state");

    const auto restored = f.values();
    f.load (after.data(), after.size(), 7);
    check (f.values() == restored, "a saved state does not load to the same values");
    return 0;
}
