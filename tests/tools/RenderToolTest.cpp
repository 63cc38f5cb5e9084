#include <gtest/gtest.h>

#include "host/WavFiles.h"
#include "support/Harness.h"
#include "support/UserPresets.h"

// tavro-render as a user runs it: a separate process, files in and out.
namespace
{
struct Result
{
    int exitCode = -1;
    juce::String output;
};

Result render (const juce::StringArray& args, int streams = juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr)
{
    juce::StringArray command { TAVRO_RENDER };
    command.addArray (args);
    juce::ChildProcess process;
    Result r;
    if (process.start (command, streams))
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
    ScopedUserPresets userPresets;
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

    // What PhaserProcessor itself gives for the same settings.
    juce::AudioBuffer<float> inProcess (const std::vector<std::pair<const char*, float>>& settings, int preset = -1)
    {
        PhaserProcessor p;
        if (preset >= 0)
            p.setCurrentProgram (preset);
        for (const auto& [id, value] : settings)
            harness::set (p, id, value);
        p.prepareToPlay (44100.0, 512);
        auto copy = signal;
        harness::process (p, copy, 512);
        return copy;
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

TEST_F (RenderTool, RefusesBadInputWithOneLineAndWritesNothing)
{
    const auto text = dir.getChildFile ("notes.wav");
    text.replaceWithText ("not audio");
    const auto broken = dir.getChildFile ("broken.tavropreset");
    broken.replaceWithText ("<TAVROPhaserPreset version=\"1\"><PARAM id=\"mix\" value=\"lots\"/></TAVROPhaserPreset>");
    const auto wide = dir.getChildFile ("wide.tavropreset");
    wide.replaceWithText ("<TAVROPhaserPreset version=\"1\"><PARAM id=\"stereo\" value=\"170\"/></TAVROPhaserPreset>");
    const auto in = input.getFullPathName(), out = output.getFullPathName();
    const auto saved = dir.getChildFile ("saved.tavropreset").getFullPathName();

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
        { { in, out, "--preset", "20" }, "there is no factory preset 20" },
        { { in, out, "--preset", broken.getFullPathName() }, "cannot use the preset" },
        { { in, out, "--preset", dir.getChildFile ("gone.tavropreset").getFullPathName() }, "no such preset file" },
        { { in, out, "--name", "Mine" }, "go with --save-preset" },
        { { "--save-preset", saved, "--set", "quality=1" }, "quality is not part of a preset" },
        { { "--save-preset", saved, "--name", "a/b" }, "not allowed in file names" },
        { { "--save-preset", saved, in }, "takes no audio files" },
        { { "--save-preset", wide.getFullPathName(), "--preset", wide.getFullPathName() }, "would overwrite the --preset" },
        { { in, out, "--loud" }, "unknown option --loud" },
    };

    for (const auto& [args, message] : cases)
    {
        const auto r = render (args);
        EXPECT_NE (r.exitCode, 0) << args.joinIntoString (" ");
        EXPECT_TRUE (r.output.startsWith ("tavro-render: ")) << r.output;
        EXPECT_TRUE (r.output.contains (message)) << r.output;
        EXPECT_EQ (juce::StringArray::fromLines (r.output.trimEnd()).size(), 1) << r.output;
        EXPECT_FALSE (output.exists()) << args.joinIntoString (" ");
        EXPECT_FALSE (juce::File (saved).exists()) << args.joinIntoString (" ");
    }
    EXPECT_EQ (wav::read (input).getNumSamples(), signal.getNumSamples()) << "the input is untouched";
    EXPECT_TRUE (broken.loadFileAsString().contains ("lots")) << "and so are the presets";
    EXPECT_TRUE (wide.loadFileAsString().contains ("170"));
}

// A saved preset renders as the settings it was saved from, bit for bit: as a file, and by its name
// and category in the user's presets folder.
TEST_F (RenderTool, SavedPresetsRenderAsTheSettingsTheyWereSavedFrom)
{
    const juce::StringArray settings { "--preset", "Bass Wobble", "--set", "mix=61.3", "--set", "feedback=-33.3",
                                       "--set", "rate=0.37" };
    const auto file = dir.getChildFile ("wobble.tavropreset");
    auto save = juce::StringArray { "--save-preset", file.getFullPathName(), "--category", "Low End" };
    save.addArray (settings);
    ASSERT_EQ (render (save).exitCode, 0);
    EXPECT_TRUE (file.loadFileAsString().contains ("name=\"wobble\" category=\"Low End\"")) << "named after the file";

    const auto direct = dir.getChildFile ("direct.wav");
    auto args = juce::StringArray { input.getFullPathName(), direct.getFullPathName() };
    args.addArray (settings);
    ASSERT_EQ (render (args).exitCode, 0);
    ASSERT_EQ (render ({ input.getFullPathName(), output.getFullPathName(), "--preset", file.getFullPathName() }).exitCode, 0);
    EXPECT_EQ (harness::maxAbsDifference (wav::read (output), wav::read (direct)), 0.0);
    EXPECT_GT (harness::maxAbsDifference (wav::read (output), inProcess ({}, 11)), 0.001) << "not just Bass Wobble";

    // Into the user's folder, then by name and by category and name; --set still goes on top.
    const auto mine = userPresets.library.fileFor ("Low End", "Mine");
    ASSERT_TRUE (mine.getParentDirectory().createDirectory().wasOk());
    ASSERT_TRUE (file.copyFileTo (mine));
    for (const auto* name : { "Mine", "low end/mine" })
    {
        output.deleteFile();
        const auto r = render ({ input.getFullPathName(), output.getFullPathName(), "--preset", name });
        ASSERT_EQ (r.exitCode, 0) << r.output;
        EXPECT_EQ (harness::maxAbsDifference (wav::read (output), wav::read (direct)), 0.0) << name;
    }
}

TEST_F (RenderTool, ListsUserPresetsAfterTheFactoryOnesAndUnreadableOnesAsErrors)
{
    ASSERT_TRUE (userPresets.library.save ({ "Pads", "Slow Bloom", { { "mix", 40 } } }).wasOk());
    ASSERT_TRUE (userPresets.library.save ({ "", "Plain", {} }).wasOk());
    userPresets.library.fileFor ("Pads", "Broken").replaceWithText ("<TAVROPhaserPreset version=\"1\">");

    const auto out = render ({ "--list-presets" }, juce::ChildProcess::wantStdOut);
    EXPECT_EQ (out.exitCode, 0);
    const auto lines = juce::StringArray::fromLines (out.output.trimEnd());
    ASSERT_EQ (lines.size(), 23) << out.output;
    EXPECT_TRUE (lines[19].contains ("19  Mix Bus: Subtle Motion"));
    EXPECT_EQ (lines[20], "user presets in " + userPresets.library.folder().getFullPathName() + ":");
    EXPECT_EQ (lines[21].trim(), "Plain");
    EXPECT_EQ (lines[22].trim(), "Pads/Slow Bloom");

    const auto errors = render ({ "--list-presets" }, juce::ChildProcess::wantStdErr);
    EXPECT_EQ (errors.exitCode, 0);
    EXPECT_TRUE (errors.output.startsWith ("tavro-render: cannot read the preset Pads/Broken")) << errors.output;
    EXPECT_TRUE (errors.output.contains ("not well-formed XML")) << errors.output;
}
