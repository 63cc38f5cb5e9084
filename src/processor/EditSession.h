#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <functional>
#include <optional>
#include <vector>

#include "presets/Bank.h"

// What the user does to one instance's sound in the panel, kept by the instance rather than the
// window: the undo history and the two settings A and B.
//
// Every change made in the panel is one step: a gesture on a parameter made on the message thread
// (a knob from press to release, a switch), or a preset load, an A/B switch or an A/B copy made
// through this class. Wheel and arrow-key moves of one knob within half a second are one step. What
// is no panel change makes none: automation (no gestures, or not on the message thread), a host's
// program change (inside an Unrecorded scope) and a restored state (which also clears the
// history). A step undone sets each parameter it changed in a gesture of its own, as a user's edit.
//
// The history lives on the message thread. The slots are part of the saved state: they are read and
// written under the bank's lock, which the processor holds while it saves and restores.
class EditSession : private juce::AudioProcessorListener
{
public:
    EditSession (juce::AudioProcessor& processor, presets::Bank& bank);
    ~EditSession() override;

    // One slot's settings: the values a preset sets and where they came from. Values are normalised,
    // one per parameter in host order; those presets leave alone are carried but never applied.
    struct Sound
    {
        std::vector<float> values;
        presets::Origin origin;
        bool operator== (const Sound&) const = default;
    };

    static constexpr int kMaxSteps = 200;
    static constexpr double kNudgeSeconds = 0.5;

    bool canUndo() const;
    bool canRedo() const;
    void undo();
    void redo();

    // A gesture made while nudging is a wheel or arrow-key move of a knob: it joins the step of the
    // same knob's moves just before it, if the last came within half a second.
    void nudging (bool isNudging) { nudgeNext = isNudging; }

    // Preset loads from the panel.
    void load (int factoryIndex);
    void load (const presets::Preset& userPreset);

    // A and B: which one the panel edits (0 for A, 1 for B), switching between them and copying the
    // active one onto the other.
    int active() const;
    void switchSlots();
    void copyToOther();

    // The slot not being edited, and whether it holds what the active one does (the values a
    // preset sets, and where they came from).
    Sound other() const;
    bool otherIsLikeActive() const;

    // What the saved state brings: the active slot and the other one (none, from a state saved
    // before there were two: a copy of the settings just restored). Any thread but the audio
    // thread; clears the history.
    void restoreSlots (int activeSlot, std::optional<Sound> otherSound);

    // Held by a state restore around the time it holds the bank's lock (any thread).
    class Restoring
    {
    public:
        explicit Restoring (EditSession& s)
            : session (s)
        {
            session.restores.fetch_add (1);
        }
        ~Restoring() { session.restores.fetch_sub (1); }

    private:
        EditSession& session;
    };

    // Gestures on the message thread inside this scope make no step (a host's program change).
    class Unrecorded
    {
    public:
        explicit Unrecorded (EditSession& s);
        ~Unrecorded();

    private:
        EditSession& session;
        const bool counted;
    };

    // Seconds, for the half-second rule (a test sets its own clock).
    std::function<double()> clock;

private:
    // Everything a step may change: every parameter's value (the listening switches included, which
    // are panel changes too), the origin, and the slots.
    struct Snapshot
    {
        std::vector<float> values;
        presets::Origin origin;
        Sound other;
        int slot = 0;
        bool operator== (const Snapshot&) const = default;
    };

    struct Step
    {
        Snapshot before, after;
        bool nudge = false;
        int parameter = -1;
        double time = 0.0;
    };

    Snapshot capture() const;
    std::optional<Snapshot> captureInGesture() const;
    Sound live() const;
    void push (Step step);
    void moveTo (const Snapshot& target, const Snapshot& from);
    void record (const std::function<void()>& change);
    bool recording() const;
    void settle() const;

    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override;
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override;

    juce::AudioProcessor& processor;
    presets::Bank& bank;

    // Message thread.
    mutable std::vector<Step> steps;
    mutable size_t cursor = 0;  // steps before it are done, from it on undone
    int quiet = 0;
    int openGestures = 0;
    Step pending;
    bool pendingVoid = false;  // a restore came as the gesture began: it makes no step
    bool nudgeNext = false;

    // Guarded by the bank's lock.
    int slot = 0;
    Sound otherSlot;

    mutable std::atomic<bool> historyStale { false };  // set by a restore on any thread
    std::atomic<int> restores { 0 };                   // restores under way
};
