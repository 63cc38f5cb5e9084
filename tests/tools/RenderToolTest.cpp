#include <gtest/gtest.h>

#include "host/WavFiles.h"
#include "support/Harness.h"

// tavro-render as a user runs it: a separate process, files in and out.
namespace
{
struct Result
{
    int exitCode = -1;
    juce::String output;
};

Result render (const juce::StringArray& args)
{
    juce::StringArray command { TAVRO_RENDER };
    command.addArray (args);
    juce::ChildProcess process;
    Result r;
    if (process.start (command))
    {
        r.output = process.readAllProcessOutput();
        process.waitForProcessToFinish (60000);
        r.exitCode = (int) process.getExitCode();
    }
    return r;
}

class RenderTool : public testing::Test
{
protected:
    juce::TemporaryFile folderFile;
    juce::File dir = folderFile.getFile();
    juce::File input = dir.getChildFile ("in.wav");
    juce::File output = dir.getChildFile ("out.wav");
    juce::AudioBuffer<float> signal = harness::noise (2, 30000, 0.4f, 9);

    void SetUp() override
    {
        dir.createDirectory();
        ASSERT_TRUE (wav::write (input, signal, 44100.0));
    }

    void TearDown() override { dir.deleteRecursively(); }

    // What PhaserProcessor itself gives for the same settings (and key).
    juce::AudioBuffer<float> inProcess (const std::vector<std::pair<const char*, float>>& settings,
                                        int preset = -1, const juce::AudioBuffer<float>& key = {})
    {
        PhaserProcessor p;
        if (preset >= 0)
            p.setCurrentProgram (preset);
        for (const auto& [id, value] : settings)
            harness::set (p, id, value);
        EXPECT_TRUE (harness::setKeyLayout (p, 2, key.getNumChannels()));
        p.prepareToPlay (44100.0, 512);
        return harness::processWithKey (p, signal, key, 512);
    }

    // A key at the input's rate, or another: a kick on each side, shorter than the input.
    juce::File writeKey (const char* name, int channels, double rate = 44100.0)
    {
        const auto file = dir.getChildFile (name);
        const auto key = harness::makeBuffer (channels, 20000,
                                              [] (int ch, int i)
                                              {
                                                  return (0.7f - 0.2f * (float) ch) *
                                                         std::exp (-(float) (i % 11025) / 2000.0f) *
                                                         std::sin (0.02f * (float) i);
                                              });
        EXPECT_TRUE (wav::write (file, key, rate));
        return file;
    }
};
} // namespace

TEST_F (RenderTool, RendersThroughThePluginsOwnProcessor)
{
    const auto r = render ({ input.getFullPathName(), output.getFullPathName(), "--set", "mix=60", "--set", "stages=3",
                             "--set", "feedback=-30" });
    ASSERT_EQ (r.exitCode, 0) << r.output;

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (output));
    ASSERT_NE (reader, nullptr);
    EXPECT_EQ (reader->sampleRate, 44100.0);
    EXPECT_EQ (reader->numChannels, 2u);
    EXPECT_EQ (reader->bitsPerSample, 32u);
    EXPECT_TRUE (reader->usesFloatingPointData);

    const auto rendered = wav::read (output);
    ASSERT_EQ (rendered.getNumSamples(), signal.getNumSamples());
    EXPECT_EQ (harness::maxAbsDifference (rendered, inProcess ({ { "mix", 60 }, { "stages", 3 }, { "feedback", -30 } })), 0.0);
    EXPECT_GT (harness::maxAbsDifference (rendered, signal), 0.05);
}

TEST_F (RenderTool, PresetsByNumberOrNameAndTheirList)
{
    const auto byName = dir.getChildFile ("a.wav"), byNumber = dir.getChildFile ("b.wav");
    ASSERT_EQ (render ({ input.getFullPathName(), byName.getFullPathName(), "--preset", "Synth: Endless Rise" }).exitCode, 0);
    ASSERT_EQ (render ({ input.getFullPathName(), byNumber.getFullPathName(), "--preset", "13" }).exitCode, 0);
    EXPECT_EQ (harness::maxAbsDifference (wav::read (byName), wav::read (byNumber)), 0.0);
    EXPECT_EQ (harness::maxAbsDifference (wav::read (byName), inProcess ({}, 13)), 0.0);

    const auto list = render ({ "--list-presets" });
    EXPECT_EQ (list.exitCode, 0);
    EXPECT_EQ (juce::StringArray::fromLines (list.output.trimEnd()).size(), 20);
    EXPECT_TRUE (list.output.contains ("13  Synth: Endless Rise"));
}

TEST_F (RenderTool, PrintsTheProjectVersion)
{
    // Whatever else is on the line, --version answers alone and touches no file.
    for (const auto& args : { juce::StringArray { "--version" }, { input.getFullPathName(), output.getFullPathName(), "--version" } })
    {
        const auto r = render (args);
        EXPECT_EQ (r.exitCode, 0);
        EXPECT_EQ (r.output, juce::String ("tavro-render ") + TAVRO_VERSION + "\n");
    }
    EXPECT_FALSE (output.exists());
}

TEST_F (RenderTool, MonoAndAiffInputs)
{
    const auto aiff = dir.getChildFile ("mono.aiff");
    {
        juce::AiffAudioFormat format;
        auto stream = aiff.createOutputStream();
        std::unique_ptr<juce::AudioFormatWriter> writer (format.createWriterFor (stream.get(), 48000.0, 1, 24, {}, 0));
        ASSERT_NE (writer, nullptr);
        stream.release();
        writer->writeFromAudioSampleBuffer (signal, 0, signal.getNumSamples());
    }

    ASSERT_EQ (render ({ aiff.getFullPathName(), output.getFullPathName() }).exitCode, 0);
    const auto rendered = wav::read (output);
    EXPECT_EQ (rendered.getNumChannels(), 2) << "a mono file comes out in stereo";
    EXPECT_GT (harness::rms (rendered, 1), 0.05);
}

TEST_F (RenderTool, TempoAndTransport)
{
    const auto free = dir.getChildFile ("free.wav"), locked = dir.getChildFile ("locked.wav");
    ASSERT_EQ (render ({ input.getFullPathName(), free.getFullPathName(), "--set", "sync=1", "--bpm", "90" }).exitCode, 0);
    ASSERT_EQ (render ({ input.getFullPathName(), locked.getFullPathName(), "--set", "sync=1", "--bpm", "90", "--playing",
                         "--ppq", "0.5" }).exitCode, 0);
    EXPECT_GT (harness::maxAbsDifference (wav::read (free), wav::read (locked)), 0.01) << "locked to quarter note 0.5";
}

TEST_F (RenderTool, ReportsTheRealtimeFactor)
{
    const auto r = render ({ input.getFullPathName(), output.getFullPathName(), "--stats", "--block", "64" });
    EXPECT_EQ (r.exitCode, 0);
    EXPECT_TRUE (r.output.contains ("realtime factor")) << r.output;
}

TEST_F (RenderTool, QualityRendersAsInProcessAndStatsTellTheLatency)
{
    for (int quality : { 0, 1, 2 })
    {
        SCOPED_TRACE (quality);
        PhaserProcessor p;
        harness::set (p, "quality", (float) quality);
        p.prepareToPlay (44100.0, 512);
        EXPECT_EQ (p.getLatencySamples() > 0, quality > 0);

        const auto r = render ({ input.getFullPathName(), output.getFullPathName(), "--set",
                                 "quality=" + juce::String (quality), "--stats" });
        ASSERT_EQ (r.exitCode, 0) << r.output;
        EXPECT_TRUE (r.output.contains ("latency " + juce::String (p.getLatencySamples()) + " samples"))
            << r.output;
        EXPECT_EQ (
            harness::maxAbsDifference (wav::read (output), inProcess ({ { "quality", (float) quality } })),
            0.0);
    }
}

// The key file into the key input, mono or stereo, followed by silence where it ends.
TEST_F (RenderTool, KeyFileFeedsTheKeyInputAsInProcess)
{
    const std::vector<std::pair<const char*, float>> settings { { "key", 1 },
                                                                { "duck", 100 },
                                                                { "shape", 4 } };
    const auto args = [&] (const juce::File& key)
    {
        return juce::StringArray { input.getFullPathName(),
                                   output.getFullPathName(),
                                   "--key",
                                   key.getFullPathName(),
                                   "--set",
                                   "key=1",
                                   "--set",
                                   "duck=100",
                                   "--set",
                                   "shape=4" };
    };

    for (int channels : { 1, 2 })
    {
        const auto key = writeKey (channels == 1 ? "mono-key.wav" : "stereo-key.wav", channels);
        const auto r = render (args (key));
        ASSERT_EQ (r.exitCode, 0) << r.output;
        const auto rendered = wav::read (output);
        ASSERT_EQ (rendered.getNumSamples(), signal.getNumSamples());
        EXPECT_EQ (harness::maxAbsDifference (rendered, inProcess (settings, -1, wav::read (key))), 0.0)
            << channels << " channel key";
        EXPECT_GT (harness::maxAbsDifference (rendered, inProcess ({ { "duck", 100 }, { "shape", 4 } })),
                   0.01)
            << "the key, not the input, drives the envelope and the ducking";
    }

    // Routed but switched off: nothing changes, and a note says why.
    const auto r = render ({ input.getFullPathName(), output.getFullPathName(), "--key",
                             writeKey ("key.wav", 2).getFullPathName() });
    EXPECT_EQ (r.exitCode, 0);
    EXPECT_TRUE (r.output.contains ("--set key=1")) << r.output;
    EXPECT_EQ (harness::maxAbsDifference (wav::read (output), inProcess ({})), 0.0);
}

TEST_F (RenderTool, RefusesBadInputWithOneLineAndWritesNothing)
{
    const auto text = dir.getChildFile ("notes.wav");
    text.replaceWithText ("not audio");
    const auto in = input.getFullPathName(), out = output.getFullPathName();

    const std::pair<juce::StringArray, const char*> cases[] = {
        { { dir.getChildFile ("missing.wav").getFullPathName(), out }, "no such file" },
        { { text.getFullPathName(), out }, "cannot read" },
        { { in, out, "--set", "wobble=3" }, "unknown parameter 'wobble'" },
        { { in, out, "--set", "mix=lots" }, "not a number" },
        { { in, out, "--set", "mix=101" }, "mix takes a value from 0 to 100" },
        { { in, out, "--set", "stages=2.5" }, "stages takes a whole number from 0 to 5" },
        { { in, out, "--set", "mix" }, "--set needs ID=VALUE" },
        { { in, in }, "would overwrite the input" },
        { { in, dir.getChildFile ("no/such/dir.wav").getFullPathName() }, "no such folder" },
        { { in }, "need an input and an output file" },
        { { in, out, "--playing" }, "--playing needs --bpm" },
        { { in, out, "--bpm", "0" }, "--bpm takes a tempo" },
        { { in, out, "--block", "0" }, "--block takes a whole number" },
        { { in, out, "--preset", "Nope" }, "--list-presets" },
        { { in, out, "--loud" }, "unknown option --loud" },
        { { in, out, "--key" }, "--key needs an audio file" },
        { { in, out, "--key", dir.getChildFile ("no-key.wav").getFullPathName() }, "no such file" },
        { { in, out, "--key", text.getFullPathName() }, "cannot read" },
        { { in, out, "--key", writeKey ("fast.wav", 1, 48000.0).getFullPathName(), "--set", "key=1" },
          "the key needs the input's sample rate" },
        { { in, out, "--key", out }, "would overwrite the key" },
    };

    for (const auto& [args, message] : cases)
    {
        const auto r = render (args);
        EXPECT_NE (r.exitCode, 0) << args.joinIntoString (" ");
        EXPECT_TRUE (r.output.startsWith ("tavro-render: ")) << r.output;
        EXPECT_TRUE (r.output.contains (message)) << r.output;
        EXPECT_EQ (juce::StringArray::fromLines (r.output.trimEnd()).size(), 1) << r.output;
        EXPECT_FALSE (output.exists()) << args.joinIntoString (" ");
    }
    EXPECT_EQ (wav::read (input).getNumSamples(), signal.getNumSamples()) << "the input is untouched";
}
