#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

// The end of the road: gain matching (the wet level brought to the dry one's over two-second
// averages), the compare crossfade to the dry input and the output gain, in place on the wet signal.
class OutputStage
{
public:
    // The listening controls, as the block's parameters set them.
    struct Listening
    {
        bool gainMatch = false;
        bool compare = false;
        float outputDb = 0.0f;
    };

    // The glides' lengths and the averages' time at the rate the road runs at (what they hold stays).
    void setRate (double rate);

    // Back to where a run starts: gains at their values without a glide, the averages empty.
    void reset (const Listening&);

    // n samples of both sides; drySquares and wetSquares are the sums of the squares of both sides of
    // what went in and what the loop made. A block whose input had to be clipped (held) leaves the
    // averages as they were. Returns the peak of what it wrote.
    float process (float* wetL, float* wetR, const float* dryL, const float* dryR, int n, double drySquares,
                   double wetSquares, bool held, const Listening&);

    // What gain matching adds now, in dB (0 while it is off).
    float matchDb() const { return matchingDb; }

private:
    juce::SmoothedValue<float> outputGain;
    juce::SmoothedValue<float> compareMix;
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Multiplicative> matchGain { 1.0f };
    double powerDry = 0.0, powerWet = 0.0, powerCoef = 0.0;
    float matchingDb = 0.0f;
};
