#include <gtest/gtest.h>

#include "support/Harness.h"
#include "support/HostEars.h"

namespace
{
// Every parameter away from its default, the switches exempt from presets included.
void scramble (PhaserProcessor& p)
{
    const std::pair<const char*, float> values[] = {
        { "mode", 1 },   { "stages", 4 },  { "rate", 3.3f },    { "sync", 1 },       { "div", 7 },
        { "shape", 2 },  { "depth", 11 },  { "center", 88 },    { "feedback", -60 }, { "spread", 90 },
        { "warmth", 5 }, { "stereo", 12 }, { "direction", 1 },  { "tone", 55 },      { "duck", 40 },
        { "mix", 90 },   { "output", 6 },  { "gain_match", 1 }, { "compare", 1 },    { "quality", 2 },
        { "key", 1 },
    };
    for (const auto& [id, value] : values)
        harness::set (p, id, value);
}

float defaultOf (PhaserProcessor& p, const char* id)
{
    auto& param = harness::parameter (p, id);
    return param.convertFrom0to1 (param.getDefaultValue());
}
} // namespace

TEST (PresetBank, LoadReturnsEverythingButTheExemptSwitchesToDefaults)
{
    PhaserProcessor p;
    scramble (p);
    p.setCurrentProgram (0);  // "Default"

    for (const auto* id : params::kIds)
    {
        const juce::String name (id);
        if (name == "compare" || name == "gain_match" || name == "key")
            EXPECT_EQ (harness::get (p, id), 1.0f) << id << " is kept";
        else if (name == "quality")
            EXPECT_EQ (harness::get (p, id), 2.0f) << "4x is kept";
        else
            EXPECT_FLOAT_EQ (harness::get (p, id), defaultOf (p, id)) << id;
    }
    EXPECT_EQ (harness::get (p, "output"), 0.0f) << "+6 dB back to 0 dB";
}

TEST (PresetBank, IndicesOutsideTheListChangeNothing)
{
    PhaserProcessor p;
    p.bank.load (4);
    scramble (p);
    const auto before = p.bank.values();

    for (int index : { 20, -1, 1000, std::numeric_limits<int>::min() })
    {
        p.bank.load (index);
        p.setCurrentProgram (index);
        EXPECT_EQ (p.bank.values(), before) << index;
        EXPECT_EQ (p.bank.current(), 4) << index;
    }
}

TEST (PresetBank, RecordsTheIndexAndASnapshotOfWhatItLeft)
{
    PhaserProcessor p;
    EXPECT_EQ (p.bank.current(), -1);
    EXPECT_EQ (p.getCurrentProgram(), 0);
    EXPECT_TRUE (p.bank.loadedValues.empty());

    p.setCurrentProgram (5);
    EXPECT_EQ (p.bank.current(), 5);
    EXPECT_EQ (p.getCurrentProgram(), 5);
    EXPECT_EQ ((int) p.apvts.state.getProperty ("preset"), 5);
    ASSERT_EQ (p.bank.loadedValues.size(), 17u) << "every parameter but compare and gain match";
    EXPECT_EQ (p.bank.values(), p.bank.loadedValues);

    harness::set (p, "depth", 20.0f);
    EXPECT_NE (p.bank.values(), p.bank.loadedValues);
    harness::set (p, "compare", 1.0f);
    harness::set (p, "depth", harness::parameter (p, "depth").convertFrom0to1 (p.bank.loadedValues[6]));
    EXPECT_EQ (p.bank.values(), p.bank.loadedValues) << "the exempt switches are not part of the snapshot";
}

TEST (PresetBank, EveryChangeIsACompleteGestureTheHostHears)
{
    PhaserProcessor p;
    HostEars ears;
    p.addListener (&ears);

    const int listed = (int) p.bank.presetList[13].values.size();
    for (int round = 1; round <= 2; ++round)  // loading twice re-applies everything
    {
        p.setCurrentProgram (13);
        EXPECT_EQ (ears.begins, round * (17 + listed));
        EXPECT_EQ (ears.ends, ears.begins);
        EXPECT_EQ (ears.changes, ears.begins) << "notified even when the value did not change";
        EXPECT_EQ (ears.maxOpen, 1) << "one gesture at a time";
    }
    p.removeListener (&ears);
}

TEST (PresetBank, HostProgramNames)
{
    PhaserProcessor p;
    EXPECT_EQ (p.getNumPrograms(), 20);
    EXPECT_EQ (p.getProgramName (0), "Start: Default");
    EXPECT_EQ (p.getProgramName (1), "Guitar: Classic Four");
    EXPECT_EQ (p.getProgramName (19), "Mix Bus: Subtle Motion");
    EXPECT_EQ (p.getProgramName (20), "");
    EXPECT_EQ (p.getProgramName (-1), "");

    p.changeProgramName (3, "X");
    EXPECT_EQ (p.getProgramName (3), "Guitar: Funk Rhythm");
}

TEST (PresetBank, SkipsSettingsForUnknownParametersAndCopesWithAnEmptyList)
{
    PhaserProcessor p;
    presets::Bank custom (p.apvts, { { "Test", "Odd", { { "wobble", 3.0f }, { "mix", 10.0f } } } });
    custom.load (0);
    EXPECT_EQ (harness::get (p, "mix"), 10.0f);
    EXPECT_EQ (custom.current(), 0);

    presets::Bank empty (p.apvts, {});
    empty.load (0);
    EXPECT_EQ (empty.size(), 0);
    EXPECT_EQ (harness::get (p, "mix"), 10.0f);
}

TEST (PresetBank, ARestoredIndexBeyondTheListReportsProgramZero)
{
    PhaserProcessor p;
    p.apvts.state.setProperty ("preset", 55, nullptr);  // a project from a build with more presets
    EXPECT_EQ (p.bank.current(), 55);
    EXPECT_EQ (p.getCurrentProgram(), 0);
}

TEST (PresetBank, CurrentProgramTravelsWithTheState)
{
    PhaserProcessor source;
    source.setCurrentProgram (7);
    const auto blob = harness::saveState (source);

    PhaserProcessor restored;
    restored.setStateInformation (blob.getData(), (int) blob.getSize());
    EXPECT_EQ (restored.getCurrentProgram(), 7);
    EXPECT_TRUE (restored.bank.loadedValues.empty());
    for (const auto* id : params::kIds)
        EXPECT_FLOAT_EQ (harness::get (restored, id), harness::get (source, id)) << id;
}
