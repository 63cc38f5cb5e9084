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

// Control characters in a message (from a file's name, say) are escaped: one line, and nothing
// that a terminal would take for a command.
int fail (const juce::String& message)
{
    std::cerr << "tavro-render: " << presets::Library::printable (message) << std::endl;
    return 1;
}

bool sameFile (const juce::File& a, const juce::File& b)
{
    if (a == b || a.getLinkedTarget() == b.getLinkedTarget())
        return true;

    std::error_code ec;
    return std::filesystem::equivalent (a.getFullPathName().toStdString(), b.getFullPathName().toStdString(), ec);
}

// An input file (the main one or the key) and the number of samples it really holds. A header may
// claim more: a recording cut short, or a writer that could not go back to fill in the length.
// JUCE's memory-mapped readers (WAV and AIFF) map no byte beyond the file's end, so the samples one
// maps are the samples there are.
struct Input
{
    std::unique_ptr<juce::AudioFormatReader> reader;
    juce::int64 claimed = 0, held = 0;
};

Input openInput (juce::AudioFormatManager& formats, const juce::File& file)
{
    Input in;
    in.reader.reset (formats.createReaderFor (file));
    if (in.reader == nullptr)
        return in;

    in.claimed = in.held = std::max<juce::int64> (0, in.reader->lengthInSamples);

    for (int i = 0; i < formats.getNumKnownFormats(); ++i)
    {
        std::unique_ptr<juce::MemoryMappedAudioFormatReader> mapped (
            formats.getKnownFormat (i)->createMemoryMappedReader (file));
        if (mapped == nullptr || mapped->getFormatName() != in.reader->getFormatName())
            continue;

        // Every sample takes a byte at least: the file's size bounds the range to map (and its arithmetic).
        mapped->lengthInSamples = std::min (mapped->lengthInSamples, file.getSize());
        in.held = mapped->mapEntireFile() ? std::min (in.claimed, mapped->getMappedSection().getEnd()) : 0;
        break;
    }
    return in;
}

// The output is written next to its destination and moved into place only when it is complete;
// on every other way out, this deletes the unfinished file.
struct PartFile
{
    explicit PartFile (const juce::File& destination)
        : file (destination.getSiblingFile ("." + destination.getFileName() + ".part"))
    {
        file.deleteFile();  // one left by a render that died: JUCE's streams append to a file
    }
    ~PartFile()
    {
        if (! done)
            file.deleteFile();
    }

    // rename(2) replaces a file but never a folder, and moves nothing when it fails.
    bool moveTo (const juce::File& destination)
    {
        std::error_code ec;
        std::filesystem::rename (file.getFullPathName().toStdString(),
                                 destination.getFullPathName().toStdString(), ec);
        done = ! ec;
        return done;
    }

    juce::File file;
    bool done = false;
};

std::unique_ptr<juce::AudioFormatWriter> createWav (const juce::File& file, double sampleRate)
{
    auto stream = file.createOutputStream();
    if (stream == nullptr)
        return {};

    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (
        wav.createWriterFor (stream.get(), sampleRate, 2, 32, {}, 0));
    if (writer != nullptr)
        stream.release();  // now owned by the writer
    return writer;
}

// After the factory presets: the user's, as --preset takes them; unreadable ones and folders that
// cannot be opened to standard error. Names are printed with their control characters escaped.
void listUserPresets (const presets::Library& library, const presets::Bank& bank)
{
    using presets::Library;
    std::vector<Library::FolderProblem> problems;
    const auto entries = library.scan (&problems);
    const Library::Index index (entries);

    for (const auto& problem : problems)
        fail ("cannot open the folder " + problem.folder.getFullPathName() + " (" + problem.error + ")");
    if (entries.empty())
        return;

    std::cout << "user presets in " << Library::printable (library.folder().getFullPathName()) << ":\n";
    for (const auto& entry : entries)
    {
        const auto name = RenderOptions::presetArgument (entry, index, bank);
        if (entry.readable())
            std::cout << "    " << Library::printable (name) << "\n";
        else
            fail ("cannot read the preset " + name + " (" + entry.file.getFullPathName() +
                  "): " + entry.error);
    }
}

// A parameter's plain value as the parameter itself holds it (a host's value), and as the
// processor reads it (the tree's raw value). The two differ for a parameter no one has set: the
// tree computes its first raw value without snapping it to the parameter's steps.
float plainValue (juce::RangedAudioParameter& parameter)
{
    if (auto* number = dynamic_cast<juce::AudioParameterFloat*> (&parameter))
        return number->get();
    if (auto* choice = dynamic_cast<juce::AudioParameterChoice*> (&parameter))
        return (float) choice->getIndex();
    if (auto* toggle = dynamic_cast<juce::AudioParameterBool*> (&parameter))
        return toggle->get() ? 1.0f : 0.0f;
    return parameter.convertFrom0to1 (parameter.getValue());
}

float rawValue (PhaserProcessor& processor, const juce::RangedAudioParameter& parameter)
{
    return processor.parameters.plain (*params::find (parameter.paramID.toRawUTF8()));
}

// Sets a parameter through its normalised value, as a host does, unless it already holds the
// value: the round trip through the normalised value snaps a value to the parameter's steps (rate
// 0.35 becomes 0.35000002), so setting a parameter to what it holds, or a preset value to what a
// parameter plays, must leave it alone. A value on the parameter's steps comes out exactly.
void setUnlessHeld (PhaserProcessor& processor, juce::RangedAudioParameter& parameter, float value,
                    bool asAHostShowsIt)
{
    if (juce::exactlyEqual (rawValue (processor, parameter), value) ||
        (asAHostShowsIt && juce::exactlyEqual (plainValue (parameter), value)))
        return;
    parameter.setValueNotifyingHost (parameter.convertTo0to1 (value));
}

int render (const juce::StringArray& args);
} // namespace

int main (int argc, char* argv[])
{
    juce::ScopedJuceInitialiser_GUI juce;  // the processor's parameter tree uses the message manager

    juce::StringArray args;
    for (int i = 1; i < argc; ++i)
        args.add (juce::String::fromUTF8 (argv[i]));

    // Caught here so that the stack unwinds and no unfinished file stays behind.
    try
    {
        return render (args);
    }
    catch (const std::bad_alloc&)
    {
        return fail ("out of memory");
    }
}

namespace
{
int render (const juce::StringArray& args)
{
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
        listUserPresets (library, processor.bank);
        return 0;
    }

    // Settings: the preset first, then the single parameters on top. A user preset holds the values
    // the processor played when it was saved (below), each set unless a parameter already plays it,
    // so that it renders as the options that made it. The processor is fresh (one --preset only):
    // a parameter the preset leaves out holds its default already.
    if (options->preset >= 0)
        processor.setCurrentProgram (options->preset);
    if (options->userPreset.has_value())
        for (auto* parameter : processor.bank.parameters())
            for (const auto& setting : options->userPreset->values)
                if (setting.id == parameter->paramID)
                    setUnlessHeld (processor, *parameter, setting.value, false);
    for (const auto& [id, value] : options->settings)
        if (auto* parameter = processor.parameters.find (id))
            setUnlessHeld (processor, *parameter, value, true);

    if (options->savePreset.has_value())
    {
        presets::Preset preset { options->saveCategory, options->saveName, {} };
        for (auto* parameter : processor.bank.parameters())
            preset.values.push_back ({ parameter->paramID, rawValue (processor, *parameter) });
        if (const auto written = library.write (preset, *options->savePreset); written.failed())
            return fail (written.getErrorMessage());
        return 0;
    }

    // Check the files.
    const bool keyed = options->key != juce::File();
    if (! options->input.existsAsFile())
        return fail ("no such file: " + options->input.getFullPathName());
    if (sameFile (options->input, options->output))
        return fail ("the output would overwrite the input: " + options->output.getFullPathName());
    if (keyed && sameFile (options->key, options->output))
        return fail ("the output would overwrite the key: " + options->output.getFullPathName());
    if (keyed && ! options->key.existsAsFile())
        return fail ("no such file: " + options->key.getFullPathName());
    if (options->userPreset.has_value() && sameFile (options->presetFile, options->output))
        return fail ("the output would overwrite the preset: " + options->output.getFullPathName());
    if (options->output.isDirectory())
        return fail ("the output is a folder: " + options->output.getFullPathName());
    if (! options->output.getParentDirectory().isDirectory())
        return fail ("no such folder for the output: " + options->output.getParentDirectory().getFullPathName());

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    const auto input = openInput (formats, options->input);
    if (input.reader == nullptr)
        return fail ("cannot read " + options->input.getFullPathName() + " as WAV or AIFF audio");

    const int channels = (int) input.reader->numChannels;
    const double sampleRate = input.reader->sampleRate;
    if (channels < 1 || channels > 2)
        return fail (options->input.getFileName() + " has " + juce::String (channels)
                     + " channels; only mono and stereo files are supported");
    if (! (sampleRate > 0.0 && sampleRate < 1.0e7))
        return fail ("cannot handle the format of " + options->input.getFullPathName());

    if (input.held == 0)
        return fail (input.claimed > 0 ? options->input.getFileName() + " holds none of the " +
                                             juce::String (input.claimed) + " samples its header claims"
                                       : "no audio in " + options->input.getFullPathName());
    if (input.held < input.claimed)
        std::cerr << "tavro-render: warning: " << options->input.getFileName() << " holds " << input.held
                  << " of the " << input.claimed << " samples its header claims; rendering those"
                  << std::endl;

    // The key: mono or stereo at the input's rate; where it ends, silence.
    Input key;
    if (keyed)
    {
        key = openInput (formats, options->key);
        if (key.reader == nullptr)
            return fail ("cannot read " + options->key.getFullPathName() + " as WAV or AIFF audio");
        const int n = (int) key.reader->numChannels;
        if (n < 1 || n > 2)
            return fail (options->key.getFileName() + " has " + juce::String (n) +
                         " channels; only mono and stereo keys are supported");
        if (! juce::exactlyEqual (key.reader->sampleRate, sampleRate))
            return fail (options->key.getFileName() + " is at " + juce::String (key.reader->sampleRate) +
                         " Hz and " + options->input.getFileName() + " at " + juce::String (sampleRate) +
                         " Hz: the key needs the input's sample rate");
        if (key.held < key.claimed)
            std::cerr << "tavro-render: warning: " << options->key.getFileName() << " holds " << key.held
                      << " of the " << key.claimed << " samples its header claims; silence after those"
                      << std::endl;
    }

    // A mono file is rendered as mono in, stereo out: the two sides of the phaser differ. The key is
    // the input bus after the main one.
    const int keyChannels = keyed ? (int) key.reader->numChannels : 0;
    const auto channelSet = [] (int n)
    { return n == 2 ? juce::AudioChannelSet::stereo() : juce::AudioChannelSet::mono(); };
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (channelSet (channels));
    layout.inputBuses.add (keyed ? channelSet (keyChannels) : juce::AudioChannelSet::disabled());
    layout.outputBuses.add (juce::AudioChannelSet::stereo());
    if (! processor.setBusesLayout (layout))
        return fail ("the processor refused the layout of " + options->input.getFileName());

    if (keyed && processor.parameters.plain (params::key) < 0.5f)
        std::cerr << "tavro-render: note: the key is routed but switched off (add --set key=1)" << std::endl;

    RenderPlayHead playHead (options->bpm, options->playing, options->ppq);
    if (options->bpm > 0.0)
        processor.setPlayHead (&playHead);

    const int blockSize = options->blockSize;
    processor.setRateAndBufferSizeDetails (sampleRate, blockSize);
    processor.prepareToPlay (sampleRate, blockSize);

    PartFile part (options->output);
    auto writer = createWav (part.file, sampleRate);
    if (writer == nullptr)
        return fail ("cannot write " + options->output.getFullPathName());

    // Block by block, as a host bounces: the file read as it goes, the output written as it comes.
    // Like a host, the render compensates the latency: it runs that many samples of silence past
    // the end and leaves out as many at the start, so the output lines up with the input and keeps
    // its whole tail. The key plays on to its own end, as another track would. One buffer holds the
    // input's channels, then the key's; its first two come back as the output. Only the processing
    // is timed.
    const int latency = processor.getLatencySamples();
    juce::AudioBuffer<float> block (std::max (2, channels + keyChannels), blockSize);
    juce::MidiBuffer midi;
    double seconds = 0.0;
    size_t nextChange = 0;

    for (juce::int64 position = 0; position < input.held + latency;)
    {
        const int n = (int) std::min<juce::int64> (blockSize, input.held + latency - position);
        const int fromFile = (int) juce::jlimit<juce::int64> (0, n, input.held - position);

        block.clear();
        juce::AudioBuffer<float> mainBus (block.getArrayOfWritePointers(), channels, n);
        if (! input.reader->read (&mainBus, 0, fromFile, position, true, true))
            return fail ("error while reading " + options->input.getFullPathName());
        if (keyed)
        {
            const int fromKey = (int) juce::jlimit<juce::int64> (0, n, key.held - position);
            juce::AudioBuffer<float> keyBus (block.getArrayOfWritePointers() + channels, keyChannels, n);
            if (! key.reader->read (&keyBus, 0, fromKey, position, true, true))
                return fail ("error while reading " + options->key.getFullPathName());
        }

        // An automation point takes effect at its sample: the block is processed in pieces split
        // there, as a host's wrapper does, on the same grid of blocks.
        for (int start = 0; start < n;)
        {
            for (; nextChange < options->changes.size() &&
                   options->changes[nextChange].sample <= position + start;
                 ++nextChange)
                if (auto* parameter = processor.parameters.find (options->changes[nextChange].id))
                    parameter->setValueNotifyingHost (
                        parameter->convertTo0to1 (options->changes[nextChange].value));

            int length = n - start;
            if (nextChange < options->changes.size())
                length = (int) std::min<juce::int64> (length,
                                                      options->changes[nextChange].sample - position - start);

            juce::AudioBuffer<float> audio (block.getArrayOfWritePointers(), block.getNumChannels(), start,
                                            length);
            const auto began = std::chrono::steady_clock::now();
            processor.processBlock (audio, midi);
            seconds += std::chrono::duration<double> (std::chrono::steady_clock::now() - began).count();
            playHead.advance (length, sampleRate);
            start += length;
        }

        const int early = (int) juce::jlimit<juce::int64> (0, n, latency - position);
        juce::AudioBuffer<float> output (block.getArrayOfWritePointers(), 2, 0, n);
        if (! writer->writeFromAudioSampleBuffer (output, early, n - early))
            return fail ("cannot write " + options->output.getFullPathName());
        position += n;
    }
    processor.releaseResources();

    const bool flushed = writer->flush();
    writer.reset();  // completes the header
    if (! flushed || ! part.moveTo (options->output))
        return fail ("cannot write " + options->output.getFullPathName());

    if (options->stats)
    {
        const double audioSeconds = (double) input.held / sampleRate;
        std::cout << "rendered " << juce::String (audioSeconds, 2) << " s of audio in "
                  << juce::String (seconds, 4) << " s: realtime factor "
                  << juce::String (audioSeconds / std::max (seconds, 1e-9), 1) << "\n"
                  << "latency " << latency << " samples ("
                  << processor.parameters[params::quality].getCurrentValueAsText() << "), compensated\n";
    }
    return 0;
}
} // namespace
