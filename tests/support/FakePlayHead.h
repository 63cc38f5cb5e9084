#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

// A host transport for tests: fixed tempo, playing or stopped, at a given position in quarter notes.
struct FakePlayHead : juce::AudioPlayHead
{
    juce::Optional<PositionInfo> position;

    static FakePlayHead at (double bpm, bool playing, double ppq)
    {
        FakePlayHead head;
        PositionInfo info;
        info.setBpm (bpm);
        info.setIsPlaying (playing);
        info.setPpqPosition (ppq);
        head.position = info;
        return head;
    }

    juce::Optional<PositionInfo> getPosition() const override { return position; }
};
