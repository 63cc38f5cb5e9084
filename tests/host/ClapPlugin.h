#pragma once

#include <juce_core/juce_core.h>

#include <memory>
#include <random>
#include <vector>

#include "ClapHost.h"

// The built CLAP, made in our own small CLAP host (tools/claphost) inside the test: the host side
// the tests drive directly, as a DAW's engine does.
namespace clapplugin
{
// The built module, from the build tree; TAVRO_CLAP_PLUGIN points the tests at an installed copy
// instead (the package check loads it from /usr/lib/clap this way).
inline juce::File file()
{
    const auto installed = juce::SystemStats::getEnvironmentVariable ("TAVRO_CLAP_PLUGIN", {});
    return juce::File (installed.isNotEmpty() ? installed : juce::String (TAVRO_CLAP_PLUGIN));
}

// Loaded once for the process, as a host keeps a module loaded.
inline const claphost::Module& module()
{
    static const claphost::Module loaded (file().getFullPathName().toStdString());
    return loaded;
}

constexpr const char* kId = "audio.tavro.phaser";

inline std::unique_ptr<claphost::Host> make (claphost::MainLoop offered = {})
{
    return std::make_unique<claphost::Host> (module(), kId, offered);
}

// Stereo noise, for blocks of audio the tests feed.
struct Noise
{
    explicit Noise (uint32_t seed)
        : rng (seed)
    {
    }

    void fill (std::vector<float>& channel, uint32_t frames, float amplitude)
    {
        std::uniform_real_distribution<float> any (-amplitude, amplitude);
        for (uint32_t i = 0; i < frames; ++i)
            channel[i] = any (rng);
    }

    std::mt19937 rng;
};

// Buffers for one block of the main input, the key and the output, up to a largest size.
struct Buffers
{
    explicit Buffers (uint32_t largest)
        : in (2, std::vector<float> (largest))
        , key (2, std::vector<float> (largest))
        , out (2, std::vector<float> (largest))
    {
    }

    claphost::Host::Block block (uint32_t frames)
    {
        claphost::Host::Block b;
        b.frames = frames;
        for (auto* set : { &in, &key })
            for (auto& ch : *set)
                (set == &in ? b.input : b.key).push_back (ch.data());
        for (auto& ch : out)
            b.output.push_back (ch.data());
        return b;
    }

    // The largest magnitude the output's first frames hold; infinity for a sample not finite.
    float worstOutput (uint32_t frames) const
    {
        float worst = 0.0f;
        for (const auto& ch : out)
            for (uint32_t i = 0; i < frames; ++i)
            {
                if (! std::isfinite (ch[i]))
                    return INFINITY;
                worst = std::max (worst, std::abs (ch[i]));
            }
        return worst;
    }

    std::vector<std::vector<float>> in, key, out;
};
}  // namespace clapplugin
