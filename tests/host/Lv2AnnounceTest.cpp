// After a restore or a program change the LV2 tells its host the parameters' values (patch:Set on its
// output) whatever the host had sent before: an LV2 host has no other way to learn them.

#include "host/LilvHost.h"

#include <gtest/gtest.h>

#include <random>
#include <set>

#include "support/ParameterTable.h"

namespace
{
constexpr uint32_t kBlock = 64;
const std::string kUri = TAVRO_LV2_URI;

std::unique_ptr<lilvhost::Plugin> load()
{
    return std::make_unique<lilvhost::Plugin> (TAVRO_LV2_BUNDLE, kUri, 48000.0, kBlock);
}

// One block of silence, with whatever the host sends before it; returns what the plug-in announced.
std::map<std::string, float> runBlock (lilvhost::Plugin& plugin, const lilvhost::Plugin::Writer& write = {})
{
    std::vector<float> in (kBlock, 0.0f), outL (kBlock), outR (kBlock);
    plugin.run (in.data(), in.data(), outL.data(), outR.data(), kBlock, write);
    return plugin.announcedValues();
}

// Any value in range for every parameter, choices and toggles between their steps included.
void sendRandomValues (lilvhost::Plugin& plugin, std::mt19937& rng)
{
    std::uniform_real_distribution<float> anyValue (0.0f, 1.0f);
    runBlock (plugin,
              [&] (LV2_Atom_Forge& f)
              {
                  for (const auto& e : expected::kParameters)
                      plugin.writeParameter (f, kUri + ":" + e.id, e.min + anyValue (rng) * (e.max - e.min));
              });
}
}  // namespace

TEST (Lv2Announce, ARestoreAnnouncesEveryParameterWithItsRestoredValue)
{
    std::mt19937 rng (11);
    for (int trial = 0; trial < 5; ++trial)
    {
        auto source = load();
        sendRandomValues (*source, rng);
        const auto state = source->saveState();
        ASSERT_NE (state, nullptr);

        auto fresh = load();
        fresh->restore (*state);
        const auto restored = runBlock (*fresh);
        EXPECT_EQ (restored.size(), expected::kParameters.size());

        auto played = load();
        sendRandomValues (*played, rng);
        played->restore (*state);
        EXPECT_EQ (runBlock (*played), restored) << "trial " << trial;
    }
}

TEST (Lv2Announce, AProgramChangeAnnouncesEveryValueItSets)
{
    const std::set<std::string> keptByPrograms { kUri + ":gain_match", kUri + ":compare", kUri + ":quality",
                                                 kUri + ":key" };
    auto plugin = load();
    const auto presets = plugin->presets();
    ASSERT_EQ (presets.size(), 20u);

    std::mt19937 rng (12);
    for (const auto& preset : presets)
    {
        auto fresh = load();
        fresh->loadPreset (preset);
        const auto programValues = runBlock (*fresh);

        sendRandomValues (*plugin, rng);
        plugin->loadPreset (preset);
        auto announced = runBlock (*plugin);

        // The A/B switches and the routing stay as the user set them; every other parameter is announced.
        for (const auto& uri : keptByPrograms)
            announced.erase (uri);
        auto expected = programValues;
        for (const auto& uri : keptByPrograms)
            expected.erase (uri);
        EXPECT_EQ (announced.size(), expected::kParameters.size() - keptByPrograms.size()) << preset;
        EXPECT_EQ (announced, expected) << preset;
    }
}
