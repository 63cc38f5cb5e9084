/*
 * Checks the factory preset table in two ways: as plain data, for its size, categories and the
 * settings it may hold, and through a PhaserProcessor, for what the parameters report once a
 * program is loaded. The program number and the position in the table are the same index, and the
 * tests that load presets rely on that.
 */
#include <gtest/gtest.h>

#include "support/Harness.h"

namespace
{
// Returns a reference into the caller's vector, so that vector must outlive it. A name that is not
// there throws, which fails the test at once instead of giving it a wrong preset.
const presets::Preset& named (const std::vector<presets::Preset>& list, const char* name)
{
    for (const auto& p : list)
        if (p.name == name)
            return p;
    throw std::runtime_error (std::string ("no preset ") + name);
}
} // namespace

TEST (FactoryPresets, TwentyInNineCategories)
{
    const auto list = presets::factoryPresets();
    ASSERT_EQ (list.size(), 20u);
    EXPECT_EQ (list[0].category, "Start");
    EXPECT_EQ (list[0].name, "Default");
    EXPECT_TRUE (list[0].values.empty());

    juce::StringArray categories;
    for (const auto& p : list)
        categories.addIfNotAlreadyThere (p.category);
    EXPECT_EQ (categories, juce::StringArray ({ "Start", "Guitar", "Keys", "Vocals", "Drums", "Bass", "Synth", "FX", "Mix Bus" }));
}

TEST (FactoryPresets, EndlessFallIsEndlessRiseGoingDown)
{
    const auto list = presets::factoryPresets();
    const auto& rise = named (list, "Endless Rise");
    const auto& fall = named (list, "Endless Fall");
    // The one extra setting must come last in the table, because the loop compares the two lists
    // position by position before the final entry is looked at.
    ASSERT_EQ (fall.values.size(), rise.values.size() + 1);
    for (size_t i = 0; i < rise.values.size(); ++i)
    {
        EXPECT_EQ (fall.values[i].id, rise.values[i].id);
        EXPECT_EQ (fall.values[i].value, rise.values[i].value);
    }
    EXPECT_EQ (fall.values.back().id, "direction");
    EXPECT_EQ (fall.values.back().value, 1.0f);
}

TEST (FactoryPresets, NonePresetsSpreadOutputOrTheListeningSwitches)
{
    for (const auto& preset : presets::factoryPresets())
        for (const auto& v : preset.values)
            EXPECT_FALSE (juce::StringArray ({ "spread", "output", "gain_match", "compare" }).contains (v.id))
                << preset.name << " sets " << v.id;
}

// Each preset's settings are what the parameters report after loading it, everything else is default.
TEST (FactoryPresets, LoadingEachGivesItsSettingsOnTopOfTheDefaults)
{
    // One processor serves every preset in turn, so a setting left over from the preset before
    // shows up as a wrong default in the next.
    PhaserProcessor p;
    const auto list = presets::factoryPresets();

    for (int index = 0; index < (int) list.size(); ++index)
    {
        p.setCurrentProgram (index);
        const auto& preset = list[(size_t) index];

        for (const auto* id : params::kIds)
        {
            auto& param = harness::parameter (p, id);
            float expected = param.convertFrom0to1 (param.getDefaultValue());
            for (const auto& v : preset.values)
                if (v.id == id)
                    expected = v.value;
            // The value has been through the parameter's 0 to 1 range and back, which may cost a
            // rounding error, hence the tolerance.
            EXPECT_NEAR (harness::get (p, id), expected, 1e-4f) << preset.name << ": " << id;
        }
    }
}

TEST (FactoryPresets, NotableSettings)
{
    PhaserProcessor p;
    const auto list = presets::factoryPresets();
    // Subtracting the start of the vector from the address of the entry gives its index; this
    // works because named returns a reference into this same list.
    auto indexOf = [&] (const char* name) { return (int) (&named (list, name) - list.data()); };

    p.setCurrentProgram (indexOf ("Funk Rhythm"));
    EXPECT_EQ (harness::get (p, "sync"), 1.0f);
    EXPECT_EQ (harness::parameter (p, "div").getCurrentValueAsText(), "1/8");
    EXPECT_FLOAT_EQ (harness::get (p, "rate"), 0.35f) << "the free rate is reset, not used";

    p.setCurrentProgram (indexOf ("Twenty-Four Stage Jet"));
    EXPECT_EQ (harness::parameter (p, "stages").getCurrentValueAsText(), "24");
    EXPECT_FLOAT_EQ (harness::get (p, "feedback"), -85.0f);

    p.setCurrentProgram (indexOf ("Vibrato"));
    EXPECT_FLOAT_EQ (harness::get (p, "mix"), 100.0f);
    EXPECT_FLOAT_EQ (harness::get (p, "rate"), 5.0f);

    int negative = 0;
    float fastest = 0.0f;
    for (const auto& preset : list)
        for (const auto& v : preset.values)
        {
            // The condition adds 1 when it holds and 0 otherwise, so this counts presets' negative
            // feedback settings.
            negative += v.id == "feedback" && v.value < 0.0f;
            if (v.id == "rate")
                fastest = std::max (fastest, v.value);
        }
    EXPECT_EQ (negative, 1);
    EXPECT_EQ (fastest, 5.0f);
}
