/*
 * Carries float audio to disk and back through JUCE's audio formats, so a test can hand samples to
 * another program and load its answer. The return value tells of failure: write gives false, read
 * an empty buffer.
 */
#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

// 32-bit float WAV files for handing audio to and from other programs.
namespace wav
{

inline bool write (const juce::File& file, const juce::AudioBuffer<float>& audio, double sampleRate)
{
    // JUCE's file output stream appends to a file that exists, so the old one goes first or the
    // new WAV would follow its bytes.
    file.deleteFile();
    std::unique_ptr<juce::OutputStream> stream (file.createOutputStream().release());
    if (stream == nullptr)
        return false;

    juce::WavAudioFormat format;
    std::unique_ptr<juce::AudioFormatWriter> writer (
        format.createWriterFor (stream.get(), sampleRate, (unsigned) audio.getNumChannels(), 32, {}, 0));
    // Without a writer the stream was never taken over, so its unique_ptr still closes it on this
    // return.
    if (writer == nullptr)
        return false;

    stream.release();  // the writer owns it now
    return writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
}

inline juce::AudioBuffer<float> read (const juce::File& file)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));
    if (reader == nullptr)
        return {};

    juce::AudioBuffer<float> audio ((int) reader->numChannels, (int) reader->lengthInSamples);
    reader->read (&audio, 0, audio.getNumSamples(), 0, true, true);
    return audio;
}

} // namespace wav
