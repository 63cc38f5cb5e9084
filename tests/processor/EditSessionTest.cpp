// The instance's undo history and A/B slots, driven the way the panel and a host drive them: a
// panel change is a gesture on the message thread (or a load, switch or copy through the session),
// a host's is automation, a program change or a restore.

#include <gtest/gtest.h>

#include <thread>

#include "support/Harness.h"
#include "support/HostEars.h"

namespace
{
// A knob turned or a switch clicked in the panel: one gesture on the message thread.
void turn (PhaserProcessor& p, const juce::String& id, float plain)
{
    auto& parameter = harness::parameter (p, id);
    parameter.beginChangeGesture();
    parameter.setValueNotifyingHost (parameter.convertTo0to1 (plain));
    parameter.endChangeGesture();
}

// A mouse wheel or arrow-key move of a knob: the panel says so before the gesture.
void nudge (PhaserProcessor& p, const juce::String& id, float plain)
{
    p.session.nudging (true);
    turn (p, id, plain);
    p.session.nudging (false);
}

int undoSteps (PhaserProcessor& p)
{
    int steps = 0;
    for (; p.session.canUndo(); ++steps)
        p.session.undo();
    return steps;
}

class Session : public testing::Test
{
protected:
    PhaserProcessor p;
    double now = 100.0;

    void SetUp() override
    {
        p.session.clock = [this] { return now; };
    }
};
}  // namespace

TEST_F (Session, AFreshInstanceHasNothingToUndoOrRedo)
{
    EXPECT_FALSE (p.session.canUndo());
    EXPECT_FALSE (p.session.canRedo());
    p.session.undo();  // and asking anyway changes nothing
    p.session.redo();
    EXPECT_EQ (harness::get (p, "mix"), 50.0f);

    // Nor after what a host does before the panel is ever touched.
    p.setCurrentProgram (4);
    harness::set (p, "depth", 33.0f);
    const auto blob = harness::saveState (p);
    p.setStateInformation (blob.getData(), (int) blob.getSize());
    EXPECT_FALSE (p.session.canUndo());
}

TEST_F (Session, APanelGestureIsOneStepThatUndoesAndRedoes)
{
    turn (p, "mix", 80.0f);
    turn (p, "mode", 2.0f);
    ASSERT_TRUE (p.session.canUndo());

    p.session.undo();
    EXPECT_EQ (harness::get (p, "mode"), 0.0f);
    EXPECT_EQ (harness::get (p, "mix"), 80.0f);
    EXPECT_TRUE (p.session.canRedo());
    p.session.undo();
    EXPECT_EQ (harness::get (p, "mix"), 50.0f);
    EXPECT_FALSE (p.session.canUndo());

    p.session.redo();
    p.session.redo();
    EXPECT_EQ (harness::get (p, "mix"), 80.0f);
    EXPECT_EQ (harness::get (p, "mode"), 2.0f);
    EXPECT_FALSE (p.session.canRedo());

    // A new step after an undo drops what could have been redone.
    p.session.undo();
    turn (p, "depth", 10.0f);
    EXPECT_FALSE (p.session.canRedo());
    EXPECT_EQ (undoSteps (p), 2);
}

TEST_F (Session, WhatTheHostDoesMakesNoStep)
{
    turn (p, "mix", 80.0f);

    harness::set (p, "depth", 20.0f);  // automation: no gesture
    p.setCurrentProgram (9);           // a program change: gestures, but the host's
    std::thread other ([this] { turn (p, "feedback", -20.0f); });  // gestures off the message thread
    other.join();

    EXPECT_EQ (undoSteps (p), 1);
    EXPECT_EQ (harness::get (p, "mix"), 50.0f) << "the one step was the mix";
    EXPECT_EQ (harness::get (p, "feedback"), -20.0f);
}

TEST_F (Session, UndoLeavesWhatAutomationMovedSinceAlone)
{
    turn (p, "mix", 80.0f);
    harness::set (p, "depth", 20.0f);
    p.session.undo();
    EXPECT_EQ (harness::get (p, "mix"), 50.0f);
    EXPECT_EQ (harness::get (p, "depth"), 20.0f);
}

TEST_F (Session, WheelAndKeyMovesWithinHalfASecondAreOneStep)
{
    // Four nudges of the depth knob, each within half a second of the last: one step.
    for (float depth : { 71.0f, 72.0f, 73.0f, 74.0f })
    {
        nudge (p, "depth", depth);
        now += 0.4;
    }
    // After a pause, another; then a nudge of another knob; then a drag of the first.
    now += 0.2;
    nudge (p, "depth", 75.0f);
    nudge (p, "mix", 40.0f);
    turn (p, "depth", 90.0f);
    turn (p, "depth", 91.0f);  // two drags are two steps, however quick

    const float expected[] = { 90.0f, 75.0f, 75.0f, 74.0f, 70.0f };
    for (float depth : expected)
    {
        ASSERT_TRUE (p.session.canUndo());
        p.session.undo();
        EXPECT_EQ (harness::get (p, "depth"), depth);
    }
    EXPECT_FALSE (p.session.canUndo());
}

TEST_F (Session, UndoingSetsEachParameterInAGestureOfItsOwn)
{
    p.session.load (19);  // Mix Bus: Subtle Motion, from the panel
    ScopedHostEars ears (p);
    p.session.undo();

    // stages, rate, depth, feedback, mix and warmth go back to their defaults.
    EXPECT_EQ (ears.changes, 6);
    EXPECT_EQ (ears.begins, 6);
    EXPECT_EQ (ears.ends, 6);
    EXPECT_EQ (ears.maxOpen, 1);
    EXPECT_EQ (p.bank.current(), -1) << "and the bar shows no preset again";
    EXPECT_FALSE (p.session.canUndo()) << "the undo itself is no step";
}

TEST_F (Session, KeepsAtLeastAHundredSteps)
{
    for (int i = 0; i < EditSession::kMaxSteps + 50; ++i)
        turn (p, "mix", (float) (i % 100));
    EXPECT_EQ (undoSteps (p), EditSession::kMaxSteps);
    EXPECT_GE (EditSession::kMaxSteps, 100);
    EXPECT_EQ (harness::get (p, "mix"), 49.0f) << "the oldest steps are the ones forgotten";
}

TEST_F (Session, ARestoreClearsTheHistory)
{
    turn (p, "mix", 80.0f);
    const auto blob = harness::saveState (p);
    turn (p, "mix", 20.0f);
    p.setStateInformation (blob.getData(), (int) blob.getSize());
    EXPECT_FALSE (p.session.canUndo());
    EXPECT_FALSE (p.session.canRedo());
}

TEST_F (Session, ABSwitchesBetweenTwoSettingsEachWithItsPresetAndEditedMark)
{
    p.session.load (13);  // A: Endless Rise, edited
    turn (p, "mix", 70.0f);
    EXPECT_EQ (p.session.active(), 0);

    p.session.switchSlots();  // to B: still the settings the instance started with
    EXPECT_EQ (p.session.active(), 1);
    EXPECT_EQ (harness::get (p, "mode"), 0.0f);
    EXPECT_EQ (harness::get (p, "mix"), 50.0f);
    EXPECT_EQ (p.bank.current(), -1);

    p.session.load (11);  // B: Bass Wobble, untouched
    EXPECT_FALSE (p.bank.differsFromLoad (1e-4f));

    ScopedHostEars ears (p);
    p.session.switchSlots();  // back to A
    EXPECT_EQ (p.session.active(), 0);
    EXPECT_EQ (p.bank.current(), 13);
    EXPECT_TRUE (p.bank.differsFromLoad (1e-4f)) << "A keeps its edited mark";
    EXPECT_EQ (harness::get (p, "mix"), 70.0f);
    EXPECT_EQ (harness::get (p, "mode"), 2.0f);
    EXPECT_EQ (ears.maxOpen, 1);
    EXPECT_EQ (ears.begins, ears.changes);

    // The host hears of every parameter that moved, and of no other.
    const auto b = p.session.other().values;
    const auto a = p.bank.values();
    int moved = 0;
    for (size_t i = 0; i < a.size(); ++i)
        moved += ! juce::exactlyEqual (a[i], b[i]);
    EXPECT_EQ (ears.changes, moved);
    EXPECT_GT (moved, 3);
}

TEST_F (Session, ABLeavesTheListeningSwitchesAndQualityAlone)
{
    p.session.copyToOther();
    turn (p, "compare", 1.0f);
    turn (p, "gain_match", 1.0f);
    turn (p, "quality", 2.0f);
    turn (p, "mix", 10.0f);
    p.session.switchSlots();
    EXPECT_EQ (harness::get (p, "mix"), 50.0f);
    EXPECT_EQ (harness::get (p, "compare"), 1.0f);
    EXPECT_EQ (harness::get (p, "gain_match"), 1.0f);
    EXPECT_EQ (harness::get (p, "quality"), 2.0f);
}

TEST_F (Session, CopyAndSwitchAreStepsThatUndo)
{
    const auto bBeforeTheCopy = p.session.other();
    turn (p, "mix", 70.0f);
    p.session.copyToOther();  // B = A
    ASSERT_NE (p.session.other(), bBeforeTheCopy);
    turn (p, "mix", 30.0f);
    p.session.switchSlots();  // to B: mix 70
    EXPECT_EQ (harness::get (p, "mix"), 70.0f);

    p.session.undo();  // the switch
    EXPECT_EQ (p.session.active(), 0);
    EXPECT_EQ (harness::get (p, "mix"), 30.0f);
    p.session.undo();  // the turn
    p.session.undo();  // the copy
    EXPECT_EQ (p.session.other(), bBeforeTheCopy) << "B is what it was before the copy";
    EXPECT_EQ (p.session.other().values[(size_t) params::mix],
               harness::parameter (p, "mix").getDefaultValue());
    EXPECT_EQ (harness::get (p, "mix"), 70.0f);

    p.session.redo();
    EXPECT_EQ (p.session.other().values[(size_t) params::mix],
               harness::parameter (p, "mix").convertTo0to1 (70.0f));
}

// Both slots, which one is active, and where each came from with its edited mark, survive a save
// and a restore exactly.
TEST_F (Session, BothSlotsTravelWithTheStateExactly)
{
    juce::Random rng (3);
    p.session.load (4);
    for (auto* parameter : p.bank.parameters())
        parameter->setValueNotifyingHost (rng.nextFloat());  // A: Deep Twelve, edited every way
    p.session.switchSlots();
    p.session.load (16);  // B: an untouched factory preset, and B active
    turn (p, "stereo", 33.0f);

    const auto blob = harness::saveState (p);
    PhaserProcessor restored;
    restored.setStateInformation (blob.getData(), (int) blob.getSize());

    EXPECT_EQ (restored.session.active(), 1);
    EXPECT_EQ (restored.bank.values(), p.bank.values());
    EXPECT_EQ (restored.bank.origin(), p.bank.origin());
    EXPECT_EQ (restored.session.other(), p.session.other());
    EXPECT_EQ (harness::saveState (restored), blob) << "and it saves the same bytes again";

    restored.session.switchSlots();
    p.session.switchSlots();
    EXPECT_EQ (restored.bank.values(), p.bank.values());
    EXPECT_EQ (restored.bank.current(), 4);
    EXPECT_TRUE (restored.bank.differsFromLoad (1e-4f));
}

TEST_F (Session, AStateFromBeforeTheSlotsOpensWithBEqualToAAndAActive)
{
    const juce::File data (TAVRO_TEST_DATA);
    juce::MemoryBlock blob;
    ASSERT_TRUE (data.getChildFile ("state-preset-13.bin").loadFileAsData (blob));

    p.session.switchSlots();
    p.session.load (2);
    p.setStateInformation (blob.getData(), (int) blob.getSize());

    EXPECT_EQ (p.session.active(), 0);
    EXPECT_TRUE (p.session.otherIsLikeActive());
    p.session.switchSlots();
    EXPECT_EQ (p.bank.current(), 13);
    EXPECT_EQ (harness::get (p, "mode"), 2.0f);
}

TEST_F (Session, AUserPresetsNameAndEditedMarkTravelWithTheState)
{
    p.bank.load (presets::Preset { "Pads", "Slow Bloom", { { "mix", 62.5f } } });
    turn (p, "depth", 12.0f);

    const auto blob = harness::saveState (p);
    PhaserProcessor restored;
    restored.setStateInformation (blob.getData(), (int) blob.getSize());
    const auto origin = restored.bank.origin();
    EXPECT_TRUE (origin.isUser());
    EXPECT_EQ (origin.name, "Slow Bloom");
    EXPECT_EQ (origin.category, "Pads");
    EXPECT_EQ (restored.getCurrentProgram(), 0) << "hosts still see factory programs only";
    EXPECT_TRUE (restored.bank.differsFromLoad (1e-4f));
    harness::set (restored, "depth", 70.0f);
    EXPECT_FALSE (restored.bank.differsFromLoad (1e-4f)) << "the snapshot came back too";

    // A name that could lead out of the presets folder is no preset's.
    juce::StringPairArray odd;
    odd.set ("userPreset", "../../etc/passwd");
    const auto bad = harness::stateWith (odd);
    restored.setStateInformation (bad.getData(), (int) bad.getSize());
    EXPECT_FALSE (restored.bank.origin().isUser());
}

// A host restores a state while a knob is held (on its own thread, or the message thread): the
// gesture that began before the restore makes no step, since what it started from is gone, and it
// leaves what it set last.
TEST_F (Session, ARestoreDuringAnOpenGestureLeavesNoStepToUndoIntoTheOldState)
{
    for (bool fromAnotherThread : { false, true })
    {
        SCOPED_TRACE (fromAnotherThread ? "restored on the host's thread" : "restored on the message thread");
        PhaserProcessor q;
        harness::set (q, "depth", 20.0f);
        const auto project = harness::saveState (q);
        turn (q, "mix", 80.0f);  // a step before the gesture

        auto& knob = harness::parameter (q, "mix");
        knob.beginChangeGesture();
        knob.setValueNotifyingHost (knob.convertTo0to1 (60.0f));
        if (fromAnotherThread)
            std::thread ([&] { q.setStateInformation (project.getData(), (int) project.getSize()); }).join();
        else
            q.setStateInformation (project.getData(), (int) project.getSize());
        knob.setValueNotifyingHost (knob.convertTo0to1 (30.0f));
        knob.endChangeGesture();

        EXPECT_FALSE (q.session.canUndo());
        q.session.undo();
        EXPECT_EQ (harness::get (q, "mix"), 30.0f) << "what the knob set last";
        EXPECT_EQ (harness::get (q, "depth"), 20.0f) << "what the project brought";

        // The next gesture is a step as usual, from the restored settings.
        turn (q, "depth", 55.0f);
        ASSERT_TRUE (q.session.canUndo());
        q.session.undo();
        EXPECT_EQ (harness::get (q, "depth"), 20.0f);
        EXPECT_FALSE (q.session.canUndo());
    }
}

// Automation moved the very parameter a panel step changed: undo takes it back to where the step
// started (the user asked for that), redo to where the step left it, each as one gesture the host
// hears; what automation moved that the step did not stays.
TEST_F (Session, UndoAfterAutomationMovedTheSameParameterTakesItBackToTheStepsStart)
{
    turn (p, "mix", 80.0f);
    harness::set (p, "mix", 30.0f);    // automation, on the same knob
    harness::set (p, "depth", 15.0f);  // and on another

    {
        ScopedHostEars ears (p);
        p.session.undo();
        EXPECT_EQ (harness::get (p, "mix"), 50.0f);
        EXPECT_EQ (harness::get (p, "depth"), 15.0f);
        EXPECT_EQ (ears.changes, 1);
        EXPECT_EQ (ears.begins, 1);
        EXPECT_EQ (ears.ends, 1);
    }

    harness::set (p, "mix", 10.0f);  // automation again, before the redo
    p.session.redo();
    EXPECT_EQ (harness::get (p, "mix"), 80.0f);
    EXPECT_EQ (harness::get (p, "depth"), 15.0f);
}
