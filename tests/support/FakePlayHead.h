#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

// A host transport for tests: fixed tempo, playing or stopped, at a given position in quarter notes.
struct FakePlayHead : juce::AudioPlayHead
{
    juce::Optional<PositionInfo> position;

    FakePlayHead (double bpm, bool playing, double ppq)
    {
        PositionInfo info;
        info.setBpm (bpm);
        info.setIsPlaying (playing);
        info.setPpqPosition (ppq);
        position = info;
    }

    FakePlayHead() = default;

    static FakePlayHead at (double bpm, bool playing, double ppq) { return { bpm, playing, ppq }; }

    juce::Optional<PositionInfo> getPosition() const override { return position; }
};
