// tavro-render: renders an audio file through PhaserProcessor, offline, the way a host would.

#include <juce_audio_formats/juce_audio_formats.h>

#include <chrono>
#include <filesystem>
#include <iostream>
#include <optional>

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

// An audio file's samples (its own channels) and rate.
struct Audio
{
    juce::AudioBuffer<float> audio;
    double sampleRate = 0.0;
};

// Reads a mono or stereo WAV or AIFF file; with `length` above 0, exactly that many samples (silence
// after the file's end). On a mistake, returns nothing and sets `error` to a one-line message.
std::optional<Audio> readAudio (juce::AudioFormatManager& formats, const juce::File& file, int length,
                                juce::String& error)
{
    if (! file.existsAsFile())
    {
        error = "no such file: " + file.getFullPathName();
        return std::nullopt;
    }

    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));
    if (reader == nullptr)
    {
        error = "cannot read " + file.getFullPathName() + " as WAV or AIFF audio";
        return std::nullopt;
    }

    const int channels = (int) reader->numChannels;
    if (channels < 1 || channels > 2)
    {
        error = file.getFileName() + " has " + juce::String (channels) +
                " channels; only mono and stereo files are supported";
        return std::nullopt;
    }
    if (! (reader->sampleRate > 0.0) || reader->lengthInSamples > std::numeric_limits<int>::max())
    {
        error = "cannot handle the format of " + file.getFullPathName();
        return std::nullopt;
    }

    Audio result;
    result.sampleRate = reader->sampleRate;
    const int available = (int) reader->lengthInSamples;
    result.audio.setSize (channels, length > 0 ? length : available);
    result.audio.clear();
    if (! reader->read (&result.audio, 0, std::min (available, result.audio.getNumSamples()), 0, true, true))
    {
        error = "error while reading " + file.getFullPathName();
        return std::nullopt;
    }
    return result;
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
    juce::String error;
    const auto options = RenderOptions::parse (args, processor, error);
    if (! options)
        return fail (error);

    if (options->listPresets)
    {
        for (int i = 0; i < processor.getNumPrograms(); ++i)
            std::cout << juce::String (i).paddedLeft (' ', 2) << "  " << processor.getProgramName (i) << "\n";
        return 0;
    }

    // Read the input, and the key.
    if (! options->input.existsAsFile())
        return fail ("no such file: " + options->input.getFullPathName());
    if (sameFile (options->input, options->output))
        return fail ("the output would overwrite the input: " + options->output.getFullPathName());
    if (options->key != juce::File() && sameFile (options->key, options->output))
        return fail ("the output would overwrite the key: " + options->output.getFullPathName());
    if (! options->output.getParentDirectory().isDirectory())
        return fail ("no such folder for the output: " + options->output.getParentDirectory().getFullPathName());

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    const auto input = readAudio (formats, options->input, 0, error);
    if (! input)
        return fail (error);

    const int length = input->audio.getNumSamples();
    const double sampleRate = input->sampleRate;
    std::optional<Audio> key;
    if (options->key != juce::File())
    {
        // The key as long as the input: what is missing at its end is silence.
        key = readAudio (formats, options->key, length, error);
        if (! key)
            return fail (error);
        if (! juce::exactlyEqual (key->sampleRate, sampleRate))
            return fail (options->key.getFileName() + " is at " + juce::String (key->sampleRate) +
                         " Hz and " + options->input.getFileName() + " at " + juce::String (sampleRate) +
                         " Hz: the key needs the input's sample rate");
    }

    // A mono file is rendered as mono in, stereo out: the two sides of the phaser differ. The key is
    // the input bus after the main one.
    const int inputs = input->audio.getNumChannels(), keys = key ? key->audio.getNumChannels() : 0;
    auto channelSet = [] (int n)
    { return n == 2 ? juce::AudioChannelSet::stereo() : juce::AudioChannelSet::mono(); };
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (channelSet (inputs));
    layout.inputBuses.add (key ? channelSet (keys) : juce::AudioChannelSet::disabled());
    layout.outputBuses.add (juce::AudioChannelSet::stereo());
    if (! processor.setBusesLayout (layout))
        return fail ("the processor refused the layout of " + options->input.getFileName());

    // Settings: the preset first, then the single parameters on top.
    if (options->preset >= 0)
        processor.setCurrentProgram (options->preset);
    for (const auto& [id, value] : options->settings)
        if (auto* parameter = processor.apvts.getParameter (id))
            parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));

    if (key && processor.apvts.getRawParameterValue ("key")->load() < 0.5f)
        std::cerr << "tavro-render: note: the key is routed but switched off (add --set key=1)" << std::endl;

    RenderPlayHead playHead (options->bpm, options->playing, options->ppq);
    if (options->bpm > 0.0)
        processor.setPlayHead (&playHead);

    processor.setRateAndBufferSizeDetails (sampleRate, options->blockSize);
    processor.prepareToPlay (sampleRate, options->blockSize);

    // Process block by block as a host does: the input's channels, then the key's, in one buffer
    // whose first two channels come back as the output. Only the processing is timed.
    juce::AudioBuffer<float> audio (2, length);
    juce::AudioBuffer<float> io (std::max (inputs + keys, 2), options->blockSize);
    juce::MidiBuffer midi;
    std::chrono::steady_clock::duration spent {};
    for (int offset = 0; offset < length; offset += options->blockSize)
    {
        const int n = std::min (options->blockSize, length - offset);
        juce::AudioBuffer<float> block (io.getArrayOfWritePointers(), io.getNumChannels(), n);
        block.clear();
        for (int ch = 0; ch < inputs; ++ch)
            block.copyFrom (ch, 0, input->audio, ch, offset, n);
        for (int ch = 0; ch < keys; ++ch)
            block.copyFrom (inputs + ch, 0, key->audio, ch, offset, n);

        const auto start = std::chrono::steady_clock::now();
        processor.processBlock (block, midi);
        spent += std::chrono::steady_clock::now() - start;

        for (int ch = 0; ch < 2; ++ch)
            audio.copyFrom (ch, offset, block, ch, 0, n);
        playHead.advance (n, sampleRate);
    }
    const double seconds = std::chrono::duration<double> (spent).count();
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
