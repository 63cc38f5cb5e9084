#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "support/AllocationCounter.h"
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

// How many parameters a preset sets: those of the sound, as the table says.
size_t soundParameters()
{
    size_t n = 0;
    for (int i = 0; i < params::count; ++i)
        n += params::isSound ((params::Index) i) ? 1u : 0u;
    return n;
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

TEST (PresetBank, RecordsTheIndexAndASnapshotOfWhatThePresetSets)
{
    PhaserProcessor p;
    EXPECT_EQ (p.bank.current(), -1);
    EXPECT_EQ (p.getCurrentProgram(), 0);
    EXPECT_TRUE (p.bank.origin().loaded.empty());
    EXPECT_FALSE (p.bank.differsFromLoad (1e-4f)) << "nothing loaded, nothing edited";

    harness::set (p, "quality", 1.0f);  // not part of a preset: must not show in the snapshot
    p.setCurrentProgram (5);
    EXPECT_EQ (p.bank.current(), 5);
    EXPECT_EQ (p.getCurrentProgram(), 5);

    // The snapshot holds, for every parameter but the exempt ones, the preset's value or else the
    // parameter's default, worked out here from the table itself.
    const auto origin = p.bank.origin();
    EXPECT_EQ (origin.factory, 5);
    EXPECT_EQ (p.bank.parameters().size(), soundParameters()) << "every parameter but the listening and routing ones";
    for (auto* parameter : p.bank.parameters())
        for (const char* kept : { "compare", "gain_match", "quality", "key" })
            EXPECT_NE (parameter->paramID, kept);
    ASSERT_EQ (origin.loaded.size(), (size_t) params::count);
    for (auto* parameter : p.bank.parameters())
    {
        float expected = parameter->convertFrom0to1 (parameter->getDefaultValue());
        for (const auto& setting : p.bank.presetList[5].values)
            if (setting.id == parameter->paramID)
                expected = setting.value;
        const auto position = (size_t) parameter->getParameterIndex();
        EXPECT_FLOAT_EQ (parameter->convertFrom0to1 (origin.loaded[position]), expected)
            << parameter->paramID;
    }
    EXPECT_FALSE (p.bank.differsFromLoad (1e-4f));

    harness::set (p, "depth", 20.0f);
    EXPECT_TRUE (p.bank.differsFromLoad (1e-4f));
    harness::set (p, "compare", 1.0f);
    harness::set (p, "depth", 70.0f);  // back where Electric Piano Swirl leaves it (the default)
    EXPECT_FALSE (p.bank.differsFromLoad (1e-4f)) << "the exempt switches are no edit";
}

TEST (PresetBank, EveryParameterIsSetOnceToItsFinalValueInAGestureTheHostHears)
{
    PhaserProcessor p;
    harness::set (p, "mix", 90.0f);  // Synth: Endless Rise below sets mode, depth and more, not mix

    for (int round = 1; round <= 2; ++round)  // loading again re-applies everything
    {
        ScopedHostEars ears (p);
        p.setCurrentProgram (13);
        EXPECT_EQ (ears.begins, (int) soundParameters());
        EXPECT_EQ (ears.ends, (int) soundParameters());
        EXPECT_EQ (ears.maxOpen, 1) << "one gesture at a time";
        ASSERT_EQ (ears.changes, (int) soundParameters()) << "once per parameter, notified even when the value did not change";

        // Each parameter hears of exactly one value, the one it keeps: never its default first.
        for (int k = 0; k < ears.changes; ++k)
        {
            auto* parameter = p.getParameters()[ears.changedIndices[k]];
            EXPECT_EQ (ears.changedIndices.indexOf (ears.changedIndices[k]), k) << "set twice";
            EXPECT_EQ (ears.changedValues[k], parameter->getValue()) << parameter->getName (100);
        }
    }
    EXPECT_EQ (harness::get (p, "mix"), defaultOf (p, "mix")) << "the preset leaves mix at its default";
    EXPECT_EQ (harness::get (p, "mode"), 2.0f);
    EXPECT_EQ (harness::get (p, "depth"), 80.0f);
}

// A host may change programs on its audio thread: the load neither allocates nor waits for the
// lock that state saves, restores and the editor take.
TEST (PresetBank, AProgramChangeOnAnotherThreadTakesNoLockAndAllocatesNothing)
{
    PhaserProcessor p;
    p.setCurrentProgram (2);  // parameters and snapshot touched once

    std::atomic<size_t> allocations { 1000 };
    std::atomic<bool> done { false };
    bool doneWhileLocked = false;
    std::thread audio;
    {
        const juce::ScopedLock held (p.bank.lock);
        audio = std::thread (
            [&]
            {
                ScopedAllocationCount counter;
                for (int program : { 9, 13, 0, 19 })
                    p.setCurrentProgram (program);
                allocations = counter.count();
                done = true;
            });
        for (int i = 0; i < 500 && ! done; ++i)
            juce::Thread::sleep (10);
        doneWhileLocked = done;
    }
    // A load that waited for the lock finishes now that it is free (a hang is the test's timeout).
    audio.join();
    EXPECT_TRUE (doneWhileLocked) << "the load waited for the bank's lock";

    EXPECT_EQ (p.bank.current(), 19);
    EXPECT_EQ (harness::get (p, "mix"), 20.0f) << "Mix Bus: Subtle Motion's mix";
    if (ScopedAllocationCount::available())
    {
        EXPECT_EQ (allocations.load(), 0u);
    }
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
    presets::Bank custom (p, { { "Test", "Odd", { { "wobble", 3.0f }, { "mix", 10.0f } } } });
    custom.load (0);
    EXPECT_EQ (harness::get (p, "mix"), 10.0f);
    EXPECT_EQ (custom.current(), 0);

    presets::Bank empty (p, {});
    empty.load (0);
    EXPECT_EQ (empty.size(), 0);
    EXPECT_EQ (harness::get (p, "mix"), 10.0f);
}

TEST (PresetBank, ARestoredIndexBeyondTheListReportsProgramZero)
{
    PhaserProcessor p;
    const auto blob = harness::stateWithProgram (55);  // a project from a build with more presets
    p.setStateInformation (blob.getData(), (int) blob.getSize());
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
    EXPECT_EQ (restored.bank.origin(), source.bank.origin());
    for (const auto* id : params::kIds)
        EXPECT_FLOAT_EQ (harness::get (restored, id), harness::get (source, id)) << id;
}
