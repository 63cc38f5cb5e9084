#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <optional>

#include "presets/Bank.h"
#include "processor/EditSession.h"
#include "processor/Parameters.h"

// The saved state is the parameters' tree as XML (every PARAM with its plain value) inside JUCE's
// binary envelope: magic, length, single-line XML, zero byte. Beside the parameters it holds where
// they came from (the "preset" index of a factory preset, or a user preset's "userPreset" name and
// "userCategory") with a LOADED child, the values that preset left for the edited mark; and the
// A/B slots: "slot" is "B" while B is the one being edited, and a SLOT child holds the other one
// (its values, where they came from and its own LOADED), left out while it is the same as the
// active one. A state without them opens with B equal to A and A active. What else a tree holds (a
// later version's attributes and children, the editor's zoom) is carried along.
namespace savedstate
{
// What a state restores.
struct Contents
{
    juce::ValueTree parameters;  // the parameters' tree: a PARAM with a plain number for each
    presets::Origin origin;
    int activeSlot = 0;
    std::optional<EditSession::Sound> otherSlot;
};

// A blob of ours, checked and read; nothing when it is not one (and then nothing changes). A
// parameter the blob does not mention keeps the value it has now, unless it came after the first
// parameter set: a blob without it may be older than it, so it takes its default.
std::optional<Contents> read (const void* data, int sizeInBytes, const Parameters&, const presets::Bank&);

// The parameters' tree with no preset load half done.
juce::ValueTree parametersBetweenLoads (Parameters&, const presets::Bank&);

// The tree a save writes: the parameters' tree with where they came from and the other slot
// (none: it is the same as the active one).
juce::ValueTree write (juce::ValueTree parameters, const presets::Origin&, int activeSlot,
                       const std::optional<EditSession::Sound>& otherSlot, const presets::Bank&);
} // namespace savedstate
