#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

// A change of quality, heard as a fade through silence: out over 5 ms, then silent while the new
// filters fill (their latency) and the sections' first abrupt moments pass (2 ms more), and back in
// over 5 ms. Another change during the fade goes down from the level heard then, never up to full
// level first, so a host that switches every block never clicks. Lengths are in host samples.
class QualitySwitch
{
public:
    // Fully in at this rate, with the latency of the quality the road runs at.
    void prepare (double hostRate, int latency);

    // At a block's start, with the quality asked for and the one the road runs at: true when the road
    // is to switch to the one asked for now (faded out, the output is silent); then switched() next.
    bool follow (int requested, int active);

    // The road runs at its new quality with this latency: back in once it has passed.
    void switched (int latency);

    // Whether the block's output is faded (going out, silent, or coming back in).
    bool fading() const { return gain.isSmoothing() || gain.getTargetValue() < 0.5f; }

    // The block's fade, in place on its n samples (while fading()).
    void apply (float* left, float* right, int n);

    static int fadeLength (double rate) { return (int) (0.005 * rate); }
    static int holdLength (int latency, double rate) { return latency + (int) (0.002 * rate); }

private:
    // The part of the ramp that is silent: coming back in, the hold before the fade.
    float held() const;

    juce::SmoothedValue<float> gain { 1.0f };
    double rate = 48000.0;
    int latency = 0;
};
