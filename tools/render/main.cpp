// tavro-render: renders an audio file through PhaserProcessor, offline, the way a host would.

#include <juce_audio_formats/juce_audio_formats.h>

#include <chrono>
#include <filesystem>
#include <iostream>

#include "RenderOptions.h"
#include "processor/PhaserProcessor.h"

namespace
{
// The host transport during the render: a fixed tempo, playing from a position, or stopped.
class RenderPlayHead : public juce::AudioPlayHead
{
public:
    RenderPlayHead (double bpmIn, bool playingIn, double ppqIn) : bpm (bpmIn), playing (playingIn), ppq (ppqIn) {}

    void advance (int samples, double sampleRate)
    {
        if (playing)
            ppq += samples / sampleRate * bpm / 60.0;
    }

    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setBpm (bpm);
        info.setIsPlaying (playing);
        if (playing)
            info.setPpqPosition (ppq);
        return info;
    }

private:
    double bpm;
    bool playing;
    double ppq;
};

int fail (const juce::String& message)
{
    std::cerr << "tavro-render: " << message << std::endl;
    return 1;
}

bool sameFile (const juce::File& a, const juce::File& b)
{
    if (a == b || a.getLinkedTarget() == b.getLinkedTarget())
        return true;

    std::error_code ec;
    return std::filesystem::equivalent (a.getFullPathName().toStdString(), b.getFullPathName().toStdString(), ec);
}

bool writeWav (const juce::File& file, const juce::AudioBuffer<float>& audio, double sampleRate)
{
    auto stream = file.createOutputStream();
    if (stream == nullptr)
        return false;

    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (
        wav.createWriterFor (stream.get(), sampleRate, (unsigned) audio.getNumChannels(), 32, {}, 0));
    if (writer == nullptr)
        return false;

    stream.release();  // now owned by the writer
    return writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples()) && writer->flush();
}

// After the factory presets: the user's, as --preset takes them; unreadable ones to standard error.
void listUserPresets (const presets::Library& library)
{
    const auto entries = library.scan();
    if (entries.empty())
        return;

    std::cout << "user presets in " << library.folder().getFullPathName() << ":\n";
    for (const auto& entry : entries)
    {
        const auto name = entry.category.isEmpty() ? entry.name : entry.category + "/" + entry.name;
        if (entry.readable())
            std::cout << "    " << name << "\n";
        else
            std::cerr << "tavro-render: cannot read the preset " << name << " (" << entry.file.getFullPathName()
                      << "): " << entry.error << std::endl;
    }
}
} // namespace

int main (int argc, char* argv[])
{
    juce::ScopedJuceInitialiser_GUI juce;  // the processor's parameter tree uses the message manager

    juce::StringArray args;
    for (int i = 1; i < argc; ++i)
        args.add (juce::String::fromUTF8 (argv[i]));

    if (args.contains ("--version"))
    {
        std::cout << "tavro-render " << TAVRO_VERSION << "\n";
        return 0;
    }

    if (args.isEmpty() || args.contains ("--help") || args.contains ("-h"))
    {
        std::cout << RenderOptions::usage();
        return args.isEmpty() ? 2 : 0;
    }

    PhaserProcessor processor;
    const presets::Library library;
    juce::String error;
    const auto options = RenderOptions::parse (args, processor, library, error);
    if (! options)
        return fail (error);

    if (options->listPresets)
    {
        for (int i = 0; i < processor.getNumPrograms(); ++i)
            std::cout << juce::String (i).paddedLeft (' ', 2) << "  " << processor.getProgramName (i) << "\n";
        listUserPresets (library);
        return 0;
    }

    // Settings: the preset first, then the single parameters on top.
    if (options->preset >= 0)
        processor.setCurrentProgram (options->preset);
    if (options->userPreset.has_value())
        processor.bank.load (*options->userPreset);
    for (const auto& [id, value] : options->settings)
        if (auto* parameter = processor.apvts.getParameter (id))
            parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));

    if (options->savePreset.has_value())
    {
        presets::Preset preset { options->saveCategory, options->saveName, {} };
        for (auto* parameter : processor.bank.parameters())
            preset.values.push_back ({ parameter->paramID, parameter->convertFrom0to1 (parameter->getValue()) });
        if (const auto written = library.write (preset, *options->savePreset); written.failed())
            return fail (written.getErrorMessage());
        return 0;
    }

    // Read the input.
    if (! options->input.existsAsFile())
        return fail ("no such file: " + options->input.getFullPathName());
    if (sameFile (options->input, options->output))
        return fail ("the output would overwrite the input: " + options->output.getFullPathName());
    if (options->userPreset.has_value() && sameFile (options->presetFile, options->output))
        return fail ("the output would overwrite the preset: " + options->output.getFullPathName());
    if (! options->output.getParentDirectory().isDirectory())
        return fail ("no such folder for the output: " + options->output.getParentDirectory().getFullPathName());

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (options->input));
    if (reader == nullptr)
        return fail ("cannot read " + options->input.getFullPathName() + " as WAV or AIFF audio");

    const int channels = (int) reader->numChannels;
    const double sampleRate = reader->sampleRate;
    if (channels < 1 || channels > 2)
        return fail (options->input.getFileName() + " has " + juce::String (channels)
                     + " channels; only mono and stereo files are supported");
    if (! (sampleRate > 0.0) || reader->lengthInSamples > std::numeric_limits<int>::max())
        return fail ("cannot handle the format of " + options->input.getFullPathName());

    // A mono file is rendered as mono in, stereo out: the two sides of the phaser differ.
    juce::AudioBuffer<float> audio (2, (int) reader->lengthInSamples);
    audio.clear();
    if (! reader->read (&audio, 0, audio.getNumSamples(), 0, true, channels == 2))
        return fail ("error while reading " + options->input.getFullPathName());

    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (channels == 2 ? juce::AudioChannelSet::stereo() : juce::AudioChannelSet::mono());
    layout.outputBuses.add (juce::AudioChannelSet::stereo());
    processor.setBusesLayout (layout);

    RenderPlayHead playHead (options->bpm, options->playing, options->ppq);
    if (options->bpm > 0.0)
        processor.setPlayHead (&playHead);

    processor.setRateAndBufferSizeDetails (sampleRate, options->blockSize);
    processor.prepareToPlay (sampleRate, options->blockSize);

    // Process, timing only the processing.
    juce::MidiBuffer midi;
    const auto start = std::chrono::steady_clock::now();
    for (int offset = 0; offset < audio.getNumSamples(); offset += options->blockSize)
    {
        const int n = std::min (options->blockSize, audio.getNumSamples() - offset);
        juce::AudioBuffer<float> block (audio.getArrayOfWritePointers(), 2, offset, n);
        processor.processBlock (block, midi);
        playHead.advance (n, sampleRate);
    }
    const double seconds = std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
    processor.releaseResources();

    // Write next to the destination first, so a failed write never leaves half a file behind.
    const auto temporary = options->output.getSiblingFile ("." + options->output.getFileName() + ".part");
    if (! writeWav (temporary, audio, sampleRate) || ! temporary.moveFileTo (options->output))
    {
        temporary.deleteFile();
        return fail ("cannot write " + options->output.getFullPathName());
    }

    if (options->stats)
    {
        const double audioSeconds = audio.getNumSamples() / sampleRate;
        std::cout << "rendered " << juce::String (audioSeconds, 2) << " s of audio in "
                  << juce::String (seconds, 4) << " s: realtime factor "
                  << juce::String (audioSeconds / std::max (seconds, 1e-9), 1) << "\n"
                  << "latency " << processor.getLatencySamples() << " samples ("
                  << processor.apvts.getParameter ("quality")->getCurrentValueAsText() << ")\n";
    }
    return 0;
}
