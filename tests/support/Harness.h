#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <cmath>
#include <functional>

#include "processor/PhaserProcessor.h"

// Small helpers for driving a PhaserProcessor the way a host does.
namespace harness
{

inline juce::RangedAudioParameter& parameter (PhaserProcessor& p, const juce::String& id)
{
    auto* param = p.apvts.getParameter (id);
    if (param == nullptr)
        throw std::runtime_error ("no parameter " + id.toStdString());
    return *param;
}

// Sets a parameter by its plain value, as a host or the editor would.
inline void set (PhaserProcessor& p, const juce::String& id, float plainValue)
{
    auto& param = parameter (p, id);
    param.setValueNotifyingHost (param.convertTo0to1 (plainValue));
}

// Asks for a bus layout with one input and one output bus, as a host does before it prepares.
inline bool setLayout (PhaserProcessor& p, juce::AudioChannelSet in, juce::AudioChannelSet out)
{
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (in);
    layout.outputBuses.add (out);
    return p.setBusesLayout (layout);
}

inline float get (PhaserProcessor& p, const juce::String& id) { return p.apvts.getRawParameterValue (id)->load(); }

// Overwrites the tree's raw value directly (what a corrupt host or state could leave behind).
inline void poke (PhaserProcessor& p, const juce::String& id, float rawValue)
{
    p.apvts.getRawParameterValue (id)->store (rawValue);
}

inline juce::MemoryBlock saveState (PhaserProcessor& p)
{
    juce::MemoryBlock block;
    p.getStateInformation (block);
    return block;
}

// A stereo buffer whose sample i of channel ch is f(ch, i).
inline juce::AudioBuffer<float> makeBuffer (int channels, int samples, const std::function<float (int, int)>& f)
{
    juce::AudioBuffer<float> b (channels, samples);
    for (int ch = 0; ch < channels; ++ch)
        for (int i = 0; i < samples; ++i)
            b.setSample (ch, i, f (ch, i));
    return b;
}

inline juce::AudioBuffer<float> sine (int channels, int samples, double hz, double sampleRate, float amplitude,
                                      int offset = 0)
{
    return makeBuffer (channels, samples, [=] (int, int i) {
        return amplitude * (float) std::sin (2.0 * juce::MathConstants<double>::pi * hz * (i + offset) / sampleRate);
    });
}

// Deterministic white noise in [-amplitude, amplitude].
inline juce::AudioBuffer<float> noise (int channels, int samples, float amplitude, juce::int64 seed = 1)
{
    juce::Random rng (seed);
    return makeBuffer (channels, samples, [&] (int, int) { return amplitude * (2.0f * rng.nextFloat() - 1.0f); });
}

// Runs a whole signal through the processor in blocks of blockSize, in place.
inline void process (PhaserProcessor& p, juce::AudioBuffer<float>& signal, int blockSize)
{
    juce::MidiBuffer midi;
    for (int start = 0; start < signal.getNumSamples(); start += blockSize)
    {
        const int n = std::min (blockSize, signal.getNumSamples() - start);
        juce::AudioBuffer<float> block (signal.getArrayOfWritePointers(), signal.getNumChannels(), start, n);
        p.processBlock (block, midi);
    }
}

inline double rms (const juce::AudioBuffer<float>& b, int channel, int start = 0, int count = -1)
{
    if (count < 0)
        count = b.getNumSamples() - start;
    double sum = 0.0;
    for (int i = start; i < start + count; ++i)
        sum += (double) b.getSample (channel, i) * b.getSample (channel, i);
    return std::sqrt (sum / std::max (1, count));
}

inline double maxAbsDifference (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    double worst = 0.0;
    for (int ch = 0; ch < std::min (a.getNumChannels(), b.getNumChannels()); ++ch)
        for (int i = 0; i < std::min (a.getNumSamples(), b.getNumSamples()); ++i)
            worst = std::max (worst, (double) std::fabs (a.getSample (ch, i) - b.getSample (ch, i)));
    return worst;
}

} // namespace harness
