#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <cmath>
#include <functional>

#include "processor/PhaserProcessor.h"

// Small helpers for driving a PhaserProcessor the way a host does.
namespace harness
{

inline params::Index indexOf (const juce::String& id)
{
    const auto index = params::find (id.toRawUTF8());
    if (! index)
        throw std::runtime_error ("no parameter " + id.toStdString());
    return *index;
}

inline juce::RangedAudioParameter& parameter (PhaserProcessor& p, const juce::String& id)
{
    return p.parameters[indexOf (id)];
}

// Sets a parameter by its plain value, as a host or the editor would.
inline void set (PhaserProcessor& p, const juce::String& id, float plainValue)
{
    auto& param = parameter (p, id);
    param.setValueNotifyingHost (param.convertTo0to1 (plainValue));
}

// Asks for a bus layout as a host does before it prepares: the main input, the key (none unless
// given) and the output.
inline bool setLayout (PhaserProcessor& p, juce::AudioChannelSet in, juce::AudioChannelSet out,
                       juce::AudioChannelSet key = juce::AudioChannelSet::disabled())
{
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (in);
    layout.inputBuses.add (key);
    layout.outputBuses.add (out);
    return p.setBusesLayout (layout);
}

// The plain value the processor holds, exactly as the parameter's last change left it.
inline float get (PhaserProcessor& p, const juce::String& id) { return p.parameters.store (indexOf (id)).load(); }

// Overwrites the held value directly (what a corrupt host or state could leave behind).
inline void poke (PhaserProcessor& p, const juce::String& id, float rawValue)
{
    p.parameters.store (indexOf (id)).store (rawValue);
}

inline juce::MemoryBlock saveState (PhaserProcessor& p)
{
    juce::MemoryBlock block;
    p.getStateInformation (block);
    return block;
}

// The saved state of a fresh instance, its root attributes changed as a project from another build
// could have them (an empty value removes the attribute).
inline juce::MemoryBlock stateWith (const juce::StringPairArray& attributes)
{
    PhaserProcessor source;
    const auto saved = saveState (source);
    auto xml = juce::AudioProcessor::getXmlFromBinary (saved.getData(), (int) saved.getSize());
    for (const auto& key : attributes.getAllKeys())
    {
        if (attributes[key].isEmpty())
            xml->removeAttribute (key);
        else
            xml->setAttribute (key, attributes[key]);
    }
    juce::MemoryBlock blob;
    juce::AudioProcessor::copyXmlToBinary (*xml, blob);
    return blob;
}

inline juce::MemoryBlock stateWithProgram (int index)
{
    juce::StringPairArray attributes;
    attributes.set ("preset", juce::String (index));
    return stateWith (attributes);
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

// A layout with the input (mono or stereo) on the main bus, a key beside it (off, mono or stereo)
// and a stereo output.
inline bool setKeyLayout (PhaserProcessor& p, int inputChannels, int keyChannels)
{
    auto set = [] (int channels)
    {
        return channels == 0   ? juce::AudioChannelSet::disabled()
               : channels == 1 ? juce::AudioChannelSet::mono()
                               : juce::AudioChannelSet::stereo();
    };
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (set (inputChannels));
    layout.inputBuses.add (set (keyChannels));
    layout.outputBuses.add (juce::AudioChannelSet::stereo());
    return p.setBusesLayout (layout);
}

// Runs an input and a key through a processor laid out for them (setKeyLayout), in blocks of
// blockSize, as a host lays out its buffers: the input's channels, then the key's. Returns the
// stereo output.
inline juce::AudioBuffer<float> processWithKey (PhaserProcessor& p, const juce::AudioBuffer<float>& input,
                                                const juce::AudioBuffer<float>& key, int blockSize)
{
    const int ins = input.getNumChannels(), keys = key.getNumChannels(), length = input.getNumSamples();
    juce::AudioBuffer<float> output (2, length), io (std::max (ins + keys, 2), blockSize);
    juce::MidiBuffer midi;
    for (int start = 0; start < length; start += blockSize)
    {
        const int n = std::min (blockSize, length - start);
        juce::AudioBuffer<float> block (io.getArrayOfWritePointers(), io.getNumChannels(), n);
        block.clear();
        for (int ch = 0; ch < ins; ++ch)
            block.copyFrom (ch, 0, input, ch, start, n);
        for (int ch = 0; ch < keys; ++ch)
            block.copyFrom (ins + ch, 0, key, ch, start, std::clamp (key.getNumSamples() - start, 0, n));
        p.processBlock (block, midi);
        for (int ch = 0; ch < 2; ++ch)
            output.copyFrom (ch, start, block, ch, 0, n);
    }
    return output;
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
