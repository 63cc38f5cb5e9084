/*
 * Starts the renderer as a child process on files in a temporary folder, then checks its exit
 * code, its text and the audio it writes. The reference is a PhaserProcessor run inside the test
 * with the same settings; where the two must be identical, the largest difference has to be 0.0.
 * The fixture writes a noise file before each test, deletes the folder afterwards and empties the
 * user presets folder on both sides, so no test sees another's files. The tests go from plain
 * renders through automation, latency and key input to refused arguments, presets, pipes, closed
 * folders and audio headers that claim too much.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include "host/WavFiles.h"
#include "support/Harness.h"
#include "support/HostilePresets.h"
#include "support/Launch.h"
#include "support/UserPresets.h"

// tavro-render as a user runs it: a separate process, files in and out.
namespace
{
// Which of the child's output streams the caller gets back. Listing presets needs them apart,
// because names and complaints go to different streams.
enum Streams
{
    // The default, so a message is found whichever stream it went to, and a count of its lines
    // covers both.
    both,
    stdOutOnly,
    stdErrOnly
};

// A crash or a hang of the renderer fails the test (exitCode is then -1).
launch::Outcome render (const juce::StringArray& args, Streams streams = both)
{
    // The arguments stay separate entries, so a preset name with spaces, such as "Synth: Endless
    // Rise", needs no quoting.
    juce::StringArray command { TAVRO_RENDER };
    command.addArray (args);
    // The two flags ask for standard output and standard error, in that order: stdOutOnly gives
    // true and false, stdErrOnly gives false and true, both gives true twice.
    return launch::checked (command, { 60000, streams != stdErrOnly, streams != stdOutOnly });
}

// The order of the members matters: they are initialised as declared, and dir takes its path from
// folderFile, input and output theirs from dir.
class RenderTool : public testing::Test
{
protected:
    // Emptied when the fixture is built and again when it goes, so presets of an earlier test
    // cannot turn up in a list or a search by name. Building it throws if the folder lies outside
    // the temporary one.
    ScopedUserPresets userPresets;
    // Only lends a unique path. No file is created there, which leaves the name free for the
    // folder that SetUp makes.
    juce::TemporaryFile folderFile;
    juce::File dir = folderFile.getFile();
    juce::File input = dir.getChildFile ("in.wav");
    juce::File output = dir.getChildFile ("out.wav");
    // About 0.68 s at 44100 Hz. 30000 is no multiple of 512: 58 full blocks cover 29696 samples,
    // so a render also meets a short last block of 304.
    juce::AudioBuffer<float> signal = harness::noise (2, 30000, 0.4f, 9);

    void SetUp() override
    {
        // The folder has to exist before the input can be written into it. If the write fails, the
        // fatal assertion keeps the test body from running.
        dir.createDirectory();
        ASSERT_TRUE (wav::write (input, signal, 44100.0));
    }

    // Also runs when a fatal assertion ended the test early, so the folder goes either way.
    void TearDown() override { dir.deleteRecursively(); }

    // What PhaserProcessor itself gives for the same settings (and key), with its latency compensated
    // as a host does: as many samples of silence run past the end, and left out at the start.
    juce::AudioBuffer<float> inProcess (const std::vector<std::pair<const char*, float>>& settings,
                                        int preset = -1, const juce::AudioBuffer<float>& key = {})
    {
        // A new processor for each call, so no filter state or setting carries over from one
        // comparison to the next.
        PhaserProcessor p;
        // The preset goes in before the single settings, which then override it, just as --set
        // goes on top of --preset. With -1 no program is chosen at all.
        if (preset >= 0)
            p.setCurrentProgram (preset);
        for (const auto& [id, value] : settings)
            harness::set (p, id, value);
        // An empty key has no channels, which asks for a layout without key input. This is EXPECT
        // because a fatal assertion cannot be used in a function that returns a value.
        EXPECT_TRUE (harness::setKeyLayout (p, 2, key.getNumChannels()));
        // Comes after the settings because the latency read next depends on the quality chosen by
        // then.
        p.prepareToPlay (44100.0, 512);

        // With a latency of L, output sample i + L belongs to input sample i. So n + L samples go
        // in and samples L to L + n - 1 are kept. For L = 100, 30100 would go in and 100 to 30099
        // come out; without the extra input the last 100 would be missing.
        const int n = signal.getNumSamples(), latency = p.getLatencySamples();
        juce::AudioBuffer<float> padded (2, n + latency);
        // A new AudioBuffer's contents are undefined, so the samples past the input are silent
        // only because of this.
        padded.clear();
        for (int ch = 0; ch < 2; ++ch)
            padded.copyFrom (ch, 0, signal, ch, 0, n);
        const auto processed = harness::processWithKey (p, padded, key, 512);

        // Has the input's length again, which lets the tests compare it with a rendered file index
        // by index.
        juce::AudioBuffer<float> out (2, n);
        for (int ch = 0; ch < 2; ++ch)
            out.copyFrom (ch, 0, processed, ch, latency, n);
        return out;
    }

    // A key at the input's rate, or another: a kick on each side, shorter than the input.
    juce::File writeKey (const char* name, int channels, double rate = 44100.0)
    {
        const auto file = dir.getChildFile (name);
        // 20000 samples against the input's 30000, so the last 10000 samples of a render have no
        // key left and must get silence. A different rate changes only what the file states, not
        // the number of samples.
        const auto key = harness::makeBuffer (channels, 20000,
                                              [] (int ch, int i)
                                              {
                                                  // The left side is scaled by 0.7 and the right by
                                                  // 0.5, so swapping or dropping a side changes the
                                                  // result. The decay starts again at sample 11025, a
                                                  // quarter of a second at 44100 Hz, which gives two
                                                  // kicks in 20000 samples.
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
    // Sits where an unfinished output is kept during a render. The new render has to succeed in
    // spite of it.
    dir.getChildFile (".out.wav.part").replaceWithText ("left by a render that died");
    const auto r = render ({ input.getFullPathName(), output.getFullPathName(), "--set", "mix=60", "--set", "stages=3",
                             "--set", "feedback=-30" });
    ASSERT_EQ (r.exitCode, 0) << r.output;

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    // The header is read through JUCE directly, to check how the file is stored and not just its
    // samples. Storing 32-bit floats keeps the processor's output unrounded, which the comparison
    // with 0.0 below relies on.
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (output));
    ASSERT_NE (reader, nullptr);
    EXPECT_EQ (reader->sampleRate, 44100.0);
    EXPECT_EQ (reader->numChannels, 2u);
    EXPECT_EQ (reader->bitsPerSample, 32u);
    EXPECT_TRUE (reader->usesFloatingPointData);

    const auto rendered = wav::read (output);
    ASSERT_EQ (rendered.getNumSamples(), signal.getNumSamples());
    EXPECT_EQ (harness::maxAbsDifference (rendered, inProcess ({ { "mix", 60 }, { "stages", 3 }, { "feedback", -30 } })), 0.0);
    // Agreement with the reference alone would also hold if both passed the input through
    // unchanged; this shows that something was done to it.
    EXPECT_GT (harness::maxAbsDifference (rendered, signal), 0.05);
}

// An automation point takes effect at its sample: the block holding it is processed in two parts,
// the value set between them, on the same grid of 512-sample blocks; nothing before it changes.
TEST_F (RenderTool, AutomationPointsTakeEffectAtTheirSample)
{
    // Neither point lies on a block boundary: 10000 is 272 samples into the block at 9728, and
    // 20001 is 33 samples into the block at 19968. Two points share sample 10000, so both values
    // have to be in place before it is processed.
    const auto r = render ({ input.getFullPathName(), output.getFullPathName(), "--set", "mix=40", "--at",
                             "10000", "mix=100", "--at", "10000", "mode=1", "--at", "20001", "quality=2" });
    ASSERT_EQ (r.exitCode, 0) << r.output;
    const auto rendered = wav::read (output);
    ASSERT_EQ (rendered.getNumSamples(), signal.getNumSamples());

    // Driven by hand because inProcess sets its values once, before the first block.
    PhaserProcessor p;
    harness::set (p, "mix", 40.0f);
    p.prepareToPlay (44100.0, 512);
    juce::AudioBuffer<float> expected (signal);
    juce::MidiBuffer midi;
    for (int start = 0; start < expected.getNumSamples(); start += 512)
    {
        const int n = std::min (512, expected.getNumSamples() - start);
        // One pass for each part of a block. The block at 9728 gives the parts 9728 to 9999 and
        // 10000 to 10239; a block without a point gives one part. The step is from = to at the end
        // of the body.
        for (int from = start; from < start + n;)
        {
            // Set before the part that begins here is processed, so sample 10000 is the first to
            // be played with the new values.
            if (from == 10000)
            {
                harness::set (p, "mix", 100.0f);
                harness::set (p, "mode", 1.0f);
            }
            if (from == 20001)
                harness::set (p, "quality", 2.0f);
            int to = start + n;
            // Only points after from may end the part. If a point equal to from counted, the part
            // starting at 10000 would also end there, have no samples, and the loop would stand
            // still.
            for (const int at : { 10000, 20001 })
                if (at > from && at < to)
                    to = at;
            // Refers to expected's own memory from this sample on and copies nothing, so
            // processBlock works in place and expected turns into the result piece by piece.
            juce::AudioBuffer<float> part (expected.getArrayOfWritePointers(), 2, from, to - from);
            p.processBlock (part, midi);
            from = to;
        }
    }
    EXPECT_EQ (harness::maxAbsDifference (rendered, expected), 0.0);

    // The same render without any points. Equality up to sample 9999 shows that a change is not
    // applied early, at the start of its block at 9728.
    const auto plain = inProcess ({ { "mix", 40 } });
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 10000; ++i)
            ASSERT_EQ (rendered.getSample (ch, i), plain.getSample (ch, i)) << "before its sample: " << i;
    // And the points do something: had they been ignored, the two would be equal to the end as
    // well.
    EXPECT_GT (harness::maxAbsDifference (rendered, plain), 0.05);
}

TEST_F (RenderTool, PresetsByNumberOrNameAndTheirList)
{
    // Two output files, since both renders are needed at once for the comparison.
    const auto byName = dir.getChildFile ("a.wav"), byNumber = dir.getChildFile ("b.wav");
    ASSERT_EQ (render ({ input.getFullPathName(), byName.getFullPathName(), "--preset", "Synth: Endless Rise" }).exitCode, 0);
    ASSERT_EQ (render ({ input.getFullPathName(), byNumber.getFullPathName(), "--preset", "13" }).exitCode, 0);
    EXPECT_EQ (harness::maxAbsDifference (wav::read (byName), wav::read (byNumber)), 0.0);
    // Ties the number to the processor's own program index: both count from 0, so 13 is the
    // fourteenth preset.
    EXPECT_EQ (harness::maxAbsDifference (wav::read (byName), inProcess ({}, 13)), 0.0);

    const auto list = render ({ "--list-presets" });
    EXPECT_EQ (list.exitCode, 0);
    // The fixture has emptied the user's folder, so only the 20 factory presets are listed,
    // numbered 0 to 19, without a heading for the user's own.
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
        // Compared whole, line feed included, with both streams captured: a warning or a second
        // line would fail it.
        EXPECT_EQ (r.output, juce::String ("tavro-render ") + TAVRO_VERSION + "\n");
    }
    // The second command names a good input and an output, so a render would have left a file
    // here.
    EXPECT_FALSE (output.exists());
}

TEST_F (RenderTool, MonoAndAiffInputs)
{
    const auto aiff = dir.getChildFile ("mono.aiff");
    {
        // The inner scope matters: the writer completes the file when it is destroyed, so it has
        // to be gone before the render reads it.
        juce::AiffAudioFormat format;
        auto stream = aiff.createOutputStream();
        std::unique_ptr<juce::AudioFormatWriter> writer (format.createWriterFor (stream.get(), 48000.0, 1, 24, {}, 0));
        ASSERT_NE (writer, nullptr);
        // The writer owns the stream once it has been created, so the unique_ptr has to let go or
        // the stream would be deleted twice. Letting go before the null check would leak it if no
        // writer was made.
        stream.release();
        writer->writeFromAudioSampleBuffer (signal, 0, signal.getNumSamples());
    }

    ASSERT_EQ (render ({ aiff.getFullPathName(), output.getFullPathName() }).exitCode, 0);
    const auto rendered = wav::read (output);
    EXPECT_EQ (rendered.getNumChannels(), 2) << "a mono file comes out in stereo";
    // Channel 1 is the right side. Two channels with the second left silent would pass the count
    // above but not this.
    EXPECT_GT (harness::rms (rendered, 1), 0.05);
}

TEST_F (RenderTool, TempoAndTransport)
{
    // Both renders are synced at 90 bpm; only the second has a running transport and a position,
    // so a difference can only come from those. A quarter note lasts 29400 samples at this tempo,
    // so the input covers just over one.
    const auto free = dir.getChildFile ("free.wav"), locked = dir.getChildFile ("locked.wav");
    ASSERT_EQ (render ({ input.getFullPathName(), free.getFullPathName(), "--set", "sync=1", "--bpm", "90" }).exitCode, 0);
    ASSERT_EQ (render ({ input.getFullPathName(), locked.getFullPathName(), "--set", "sync=1", "--bpm", "90", "--playing",
                         "--ppq", "0.5" }).exitCode, 0);
    EXPECT_GT (harness::maxAbsDifference (wav::read (free), wav::read (locked)), 0.01) << "locked to quarter note 0.5";
}

TEST_F (RenderTool, ReportsTheRealtimeFactor)
{
    // Only the presence of the figure is checked, since its value depends on the machine. The
    // block size differs from the 512 used for the in-process renders.
    const auto r = render ({ input.getFullPathName(), output.getFullPathName(), "--stats", "--block", "64" });
    EXPECT_EQ (r.exitCode, 0);
    EXPECT_TRUE (r.output.contains ("realtime factor")) << r.output;
}

TEST_F (RenderTool, QualityRendersAsInProcessAndStatsTellTheLatency)
{
    for (int quality : { 0, 1, 2 })
    {
        SCOPED_TRACE (quality);
        // Only asked for its latency, so it needs no audio, but the quality has to be set before
        // it is prepared.
        PhaserProcessor p;
        harness::set (p, "quality", (float) quality);
        p.prepareToPlay (44100.0, 512);
        // Compares two truth values: quality 0 must have no latency at all, 1 and 2 must have
        // some. How much is left to the processor.
        EXPECT_EQ (p.getLatencySamples() > 0, quality > 0);

        const auto r = render ({ input.getFullPathName(), output.getFullPathName(), "--set",
                                 "quality=" + juce::String (quality), "--stats" });
        ASSERT_EQ (r.exitCode, 0) << r.output;
        EXPECT_TRUE (r.output.contains ("latency " + juce::String (p.getLatencySamples()) + " samples"))
            << r.output;
        // inProcess drops the latency at the start, so a render that left it in would be shifted
        // and fail here even though it reported the right number.
        EXPECT_EQ (
            harness::maxAbsDifference (wav::read (output), inProcess ({ { "quality", (float) quality } })),
            0.0);
    }
}

// The key file into the key input, mono or stereo, followed by silence where it ends.
TEST_F (RenderTool, KeyFileFeedsTheKeyInputAsInProcess)
{
    // At 4x the key runs through the latency's worth of tail as the input does.
    for (const auto& [channels, quality] : { std::pair (1, 0), { 2, 0 }, { 2, 2 } })
    {
        // The same values the command line gives below. Both lists have to be changed together, or
        // the comparison sets two different renders side by side.
        const std::vector<std::pair<const char*, float>> settings {
            { "key", 1 }, { "duck", 100 }, { "shape", 4 }, { "quality", (float) quality }
        };
        const auto key = writeKey (channels == 1 ? "mono-key.wav" : "stereo-key.wav", channels);
        const auto r = render ({ input.getFullPathName(), output.getFullPathName(), "--key",
                                 key.getFullPathName(), "--set", "key=1", "--set", "duck=100", "--set",
                                 "shape=4", "--set", "quality=" + juce::String (quality) });
        ASSERT_EQ (r.exitCode, 0) << r.output;
        const auto rendered = wav::read (output);
        ASSERT_EQ (rendered.getNumSamples(), signal.getNumSamples());
        // The key is read back from its file, so both sides are fed the same samples, however the
        // file stores them.
        EXPECT_EQ (harness::maxAbsDifference (rendered, inProcess (settings, -1, wav::read (key))), 0.0)
            << channels << " channel key, quality " << quality;
        // The same settings without the key. If the renderer accepted the file but never fed it
        // in, the two would come out alike.
        EXPECT_GT (
            harness::maxAbsDifference (
                rendered, inProcess ({ { "duck", 100 }, { "shape", 4 }, { "quality", (float) quality } })),
            0.01)
            << "the key, not the input, drives the envelope and the ducking";
    }

    // Routed but switched off: nothing changes, and a note says why.
    const auto r = render ({ input.getFullPathName(), output.getFullPathName(), "--key",
                             writeKey ("key.wav", 2).getFullPathName() });
    EXPECT_EQ (r.exitCode, 0);
    EXPECT_TRUE (r.output.contains ("--set key=1")) << r.output;
    // The reference has no key input at all, so the unused key must leave no trace in the audio.
    EXPECT_EQ (harness::maxAbsDifference (wav::read (output), inProcess ({})), 0.0);
}

// Like a host, the render compensates the latency of 2x and 4x: with the dry signal alone (mix 0), a
// low tone comes out where Standard puts it, to its last sample.
TEST_F (RenderTool, OutputLinesUpWithTheInputAndKeepsItsTailAtEveryQuality)
{
    const int n = 20000;
    const auto tone = harness::makeBuffer (2, n, [] (int, int i) {
        // The smallest of the three wins: i / 441 climbs to 1 over the first 441 samples and the
        // last term falls to 0 at the final one, so the fade is about 0.5 at sample 220. A hard
        // edge would spread into high frequencies, where the qualities need not agree as closely
        // as on a low tone.
        const double fade = std::min ({ 1.0, i / 441.0, (n - 1 - i) / 441.0 });  // 10 ms in and out
        return (float) (0.5 * fade * std::sin (2.0 * juce::MathConstants<double>::pi * 200.0 * i / 44100.0));
    });
    // Replaces the noise that SetUp wrote, so lengths here are checked against n and not against
    // signal.
    ASSERT_TRUE (wav::write (input, tone, 44100.0));

    // Filled on the pass with quality 0, which therefore has to come first in the list.
    juce::AudioBuffer<float> standard;
    for (int quality : { 0, 1, 2 })
    {
        const auto r = render ({ input.getFullPathName(), output.getFullPathName(), "--set", "mix=0", "--set",
                                 "quality=" + juce::String (quality) });
        ASSERT_EQ (r.exitCode, 0) << r.output;
        const auto rendered = wav::read (output);
        ASSERT_EQ (rendered.getNumSamples(), n) << quality;

        // The limit is tight enough to catch a shift of one sample: a 200 Hz tone of amplitude 0.5
        // changes by up to 0.5 * 2 * pi * 200 / 44100, about 0.014, from one sample to the next.
        if (quality == 0)
            standard = rendered;
        else
            EXPECT_LT (harness::maxAbsDifference (rendered, standard), 1e-3) << quality;
    }
}

TEST_F (RenderTool, RefusesBadInputWithOneLineAndWritesNothing)
{
    // Has the right extension but the wrong contents, so it gets past a check for existence and
    // fails on reading.
    const auto text = dir.getChildFile ("notes.wav");
    text.replaceWithText ("not audio");
    const auto broken = dir.getChildFile ("broken.tavropreset");
    // Well-formed XML with a value that is no number, so it is the value that is refused and not
    // the markup.
    broken.replaceWithText (
        "<TAVROPhaserPreset version=\"1\"><PARAM id=\"mix\" value=\"lots\"/></TAVROPhaserPreset>");
    const auto wide = dir.getChildFile ("wide.tavropreset");
    wide.replaceWithText (
        "<TAVROPhaserPreset version=\"1\"><PARAM id=\"stereo\" value=\"170\"/></TAVROPhaserPreset>");
    const auto folder = dir.getChildFile ("empty.wav");  // a folder, whatever its name says
    ASSERT_TRUE (folder.createDirectory());
    const auto in = input.getFullPathName(), out = output.getFullPathName();
    // Shared by the rows that save a preset. The loop checks after each case that it still does
    // not exist.
    const auto saved = dir.getChildFile ("saved.tavropreset").getFullPathName();
    const auto pipe = dir.getChildFile ("pipe.tavropreset"), nullLink = dir.getChildFile ("null.tavropreset");
    // Opening a named pipe for reading waits until someone opens the other end, so the renderer
    // has to find out what the path is before it opens it.
    ASSERT_EQ (::mkfifo (pipe.getFullPathName().toRawUTF8(), 0644), 0);
    ASSERT_EQ (::symlink ("/dev/null", nullLink.getFullPathName().toRawUTF8()), 0);
    // Has to live through the loop. Its fired flag, read at the end, tells whether something
    // waited on a pipe in this folder.
    const hostile::PipeWatchdog watchdog (dir);

    // Arguments and a piece of the message expected for them. Apart from what a row is about, its
    // paths are usable, so the refusal can be put down to that one thing. The calls to writeKey
    // run while the table is built, so that key file exists before the first case.
    const std::pair<juce::StringArray, const char*> cases[] = {
        { { dir.getChildFile ("missing.wav").getFullPathName(), out }, "no such file" },
        { { text.getFullPathName(), out }, "cannot read" },
        { { in, out, "--set", "wobble=3" }, "unknown parameter 'wobble'" },
        { { in, out, "--set", "mix=lots" }, "not a number" },
        { { in, out, "--set", "mix=0x10" }, "not a number" },  // not read as 16
        { { in, out, "--set", "mix=inf" }, "not a number" },
        { { in, out, "--bpm", "0x40" }, "--bpm needs a number" },
        { { in, out, "--preset", "0x3" }, "--list-presets" },
        { { in, out, "--set", "mix=101" }, "mix takes a value from 0 to 100" },
        { { in, out, "--set", "stages=2.5" }, "stages takes a whole number from 0 to 5" },
        { { in, out, "--set", "mix" }, "--set needs ID=VALUE" },
        { { in, out, "--at", "100", "mix" }, "--at needs ID=VALUE" },
        { { in, out, "--at", "-1", "mix=50" }, "--at needs a sample number" },
        { { in, out, "--at", "1.5", "mix=50" }, "--at needs a sample number" },
        { { in, out, "--at", "100", "mix=120" }, "mix takes a value from 0 to 100" },
        { { "--save-preset", saved, "--at", "100", "mix=50" }, "a preset holds no such change" },
        { { in, in }, "would overwrite the input" },
        { { in, dir.getChildFile ("no/such/dir.wav").getFullPathName() }, "no such folder" },
        { { in, folder.getFullPathName() }, "the output is a folder" },
        { { in }, "need an input and an output file" },
        { { in, out, "--playing" }, "--playing needs --bpm" },
        { { in, out, "--bpm", "0" }, "--bpm takes a tempo" },
        { { in, out, "--block", "0" }, "--block takes a whole number" },
        { { in, out, "--preset", "Nope" }, "--list-presets" },
        { { in, out, "--preset", "20" }, "there is no factory preset 20" },
        { { in, out, "--preset", broken.getFullPathName() }, "cannot use the preset" },
        { { in, out, "--preset", dir.getChildFile ("gone.tavropreset").getFullPathName() },
          "no such preset file" },
        { { in, out, "--name", "Mine" }, "go with --save-preset" },
        { { "--save-preset", saved, "--set", "quality=1" }, "quality is not part of a preset" },
        { { "--save-preset", saved, "--set", "key=1" },
          "gain_match, compare, quality and key stay with the instance" },
        { { "--save-preset", pipe.getFullPathName() }, "is not a file but a named pipe" },
        { { "--save-preset", nullLink.getFullPathName() }, "is not a file but a character device" },
        { { "--save-preset", "/proc/self/fd/1" }, "is not a file but a named pipe" },  // our end of a pipe
        { { "--save-preset", saved, "--name", "a/b" }, "not allowed in file names" },
        { { "--save-preset", saved, in }, "takes no audio files" },
        { { "--save-preset", wide.getFullPathName(), "--preset", wide.getFullPathName() },
          "would overwrite the --preset" },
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
        // Captures both streams, so the single line demanded below is all that the renderer says.
        const auto r = render (args);
        EXPECT_NE (r.exitCode, 0) << args.joinIntoString (" ");
        EXPECT_TRUE (r.output.startsWith ("tavro-render: ")) << r.output;
        EXPECT_TRUE (r.output.contains (message)) << r.output;
        EXPECT_EQ (juce::StringArray::fromLines (r.output.trimEnd()).size(), 1) << r.output;
        // Checked after each case and not once at the end. Nothing deletes these files in between,
        // so the first case reported is the one that created them.
        EXPECT_FALSE (output.exists()) << args.joinIntoString (" ");
        EXPECT_FALSE (juce::File (saved).exists()) << args.joinIntoString (" ");
    }
    // One row gives the input as its own output; a file opened for writing before that check would
    // be empty by now.
    EXPECT_EQ (wav::read (input).getNumSamples(), signal.getNumSamples()) << "the input is untouched";
    EXPECT_TRUE (broken.loadFileAsString().contains ("lots")) << "and so are the presets";
    EXPECT_TRUE (wide.loadFileAsString().contains ("170"));
    EXPECT_TRUE (folder.isDirectory()) << "a folder is never an output";
    // lstat looks at the entry itself. Saving by moving a new file into place would have left an
    // ordinary file where the pipe was.
    struct stat st = {};
    EXPECT_TRUE (::lstat (pipe.getFullPathName().toRawUTF8(), &st) == 0 && S_ISFIFO (st.st_mode));
    // The link has to survive as a link: existence alone would also hold if a preset file had
    // taken its place.
    EXPECT_EQ (nullLink.getLinkedTarget(), juce::File ("/dev/null")) << "a device is never replaced";
    EXPECT_FALSE (watchdog.fired);
}

// A saved preset renders as the settings it was saved from, bit for bit: as a file, and by its name
// and category in the user's presets folder.
TEST_F (RenderTool, SavedPresetsRenderAsTheSettingsTheyWereSavedFrom)
{
    // Used for the saved preset and for the direct render. The values have decimals, so rounding
    // on the way into the file would show up in the audio.
    const juce::StringArray settings { "--preset", "Bass Wobble",    "--set", "mix=61.3",
                                       "--set",    "feedback=-33.3", "--set", "rate=0.37" };
    const auto file = dir.getChildFile ("wobble.tavropreset");
    auto save = juce::StringArray { "--save-preset", file.getFullPathName(), "--category", "Low End" };
    save.addArray (settings);
    ASSERT_EQ (render (save).exitCode, 0);
    EXPECT_TRUE (file.loadFileAsString().contains ("name=\"wobble\" category=\"Low End\""))
        << "named after the file";

    // The reference for the rest of the test: the same options given straight to a render, with no
    // preset file in between.
    const auto direct = dir.getChildFile ("direct.wav");
    auto args = juce::StringArray { input.getFullPathName(), direct.getFullPathName() };
    args.addArray (settings);
    ASSERT_EQ (render (args).exitCode, 0);
    ASSERT_EQ (
        render ({ input.getFullPathName(), output.getFullPathName(), "--preset", file.getFullPathName() })
            .exitCode,
        0);
    EXPECT_EQ (harness::maxAbsDifference (wav::read (output), wav::read (direct)), 0.0);
    // Program 11 is the preset the settings start from. Without this, a file that lost the three
    // --set values would go unnoticed if the direct render ignored them too.
    EXPECT_GT (harness::maxAbsDifference (wav::read (output), inProcess ({}, 11)), 0.001)
        << "not just Bass Wobble";

    // Into the user's folder, then by name and by category and name; --set still goes on top.
    const auto mine = userPresets.library.fileFor ("Low End", "Mine");
    // Copying a file does not create the folder it goes into, so the category's folder is made
    // first.
    ASSERT_TRUE (mine.getParentDirectory().createDirectory().wasOk());
    // The text inside still says name="wobble", so finding it as "Mine" shows that the file's name
    // decides.
    ASSERT_TRUE (file.copyFileTo (mine));
    for (const auto* name : { "Mine", "low end/mine" })
    {
        // Without this, a render that wrote nothing would pass on the file of the round before.
        output.deleteFile();
        const auto r = render ({ input.getFullPathName(), output.getFullPathName(), "--preset", name });
        ASSERT_EQ (r.exitCode, 0) << r.output;
        EXPECT_EQ (harness::maxAbsDifference (wav::read (output), wav::read (direct)), 0.0) << name;
    }
}

TEST_F (RenderTool, ListsUserPresetsAfterTheFactoryOnesAndUnreadableOnesAsErrors)
{
    // Saved before "Plain" but listed after it: presets without a category come first in the list,
    // whatever the order of saving.
    ASSERT_TRUE (userPresets.library.save ({ "Pads", "Slow Bloom", { { "mix", 40 } } }).wasOk());
    ASSERT_TRUE (userPresets.library.save ({ "", "Plain", {} }).wasOk());
    // The root element is never closed, so the file can be opened but not parsed. It goes into the
    // Pads folder that the save of "Slow Bloom" has made.
    userPresets.library.fileFor ("Pads", "Broken").replaceWithText ("<TAVROPhaserPreset version=\"1\">");

    const auto out = render ({ "--list-presets" }, stdOutOnly);
    EXPECT_EQ (out.exitCode, 0);
    const auto lines = juce::StringArray::fromLines (out.output.trimEnd());
    // 20 factory presets, the heading and the two readable user presets. The broken one is missing
    // here because it is reported on the other stream.
    ASSERT_EQ (lines.size(), 23) << out.output;
    EXPECT_TRUE (lines[19].contains ("19  Mix Bus: Subtle Motion"));
    EXPECT_EQ (lines[20], "user presets in " + userPresets.library.folder().getFullPathName() + ":");
    EXPECT_EQ (lines[21].trim(), "Plain");
    EXPECT_EQ (lines[22].trim(), "Pads/Slow Bloom");

    // Still exit code 0: one unreadable preset does not make the list a failure.
    const auto errors = render ({ "--list-presets" }, stdErrOnly);
    EXPECT_EQ (errors.exitCode, 0);
    EXPECT_TRUE (errors.output.startsWith ("tavro-render: cannot read the preset Pads/Broken"))
        << errors.output;
    EXPECT_TRUE (errors.output.contains ("not well-formed XML")) << errors.output;
}

// A preset renders as the options that made it, sample for sample, and a parameter set to the value
// it holds (its default) changes nothing: values go to the file as the processor plays them, in the
// shortest text that reads back to the same value.
TEST_F (RenderTool, APresetRendersAsTheOptionsThatMadeItAndADefaultChangesNothing)
{
    // Renders the fixture's input with the given options and returns the audio. Calls whose files
    // must exist together need different names. The check is not fatal because the lambda returns
    // a value.
    const auto renderWith = [this] (const juce::String& name, const juce::StringArray& options)
    {
        const auto file = dir.getChildFile (name);
        auto args = juce::StringArray { input.getFullPathName(), file.getFullPathName() };
        args.addArray (options);
        const auto r = render (args);
        EXPECT_EQ (r.exitCode, 0) << r.output;
        return wav::read (file);
    };

    const auto defaults = renderWith ("defaults.wav", {});
    // Four defaults spelled out. The text "0.35" has to become the very float the processor
    // already holds; a neighbouring value could change the samples.
    EXPECT_EQ (harness::maxAbsDifference (renderWith ("own.wav", { "--set", "rate=0.35", "--set", "warmth=30",
                                                                   "--set", "mix=50", "--set", "stages=2" }),
                                          defaults),
               0.0);

    const auto file = dir.getChildFile ("full.tavropreset");
    ASSERT_EQ (render ({ "--save-preset", file.getFullPathName(), "--set", "mix=100" }).exitCode, 0);
    // The float nearest to 0.35 is about 0.349999994. Written with that many digits it would be
    // correct too, but longer than needed to read back the same value.
    EXPECT_TRUE (file.loadFileAsString().contains ("<PARAM id=\"rate\" value=\"0.35\"/>"))
        << file.loadFileAsString();
    EXPECT_EQ (harness::maxAbsDifference (renderWith ("preset.wav", { "--preset", file.getFullPathName() }),
                                          renderWith ("set.wav", { "--set", "mix=100" })),
               0.0);
}

// --list-presets shows each user preset as --preset takes it: the name where nothing comes first,
// else Category/Name ("/Name" without a category); letter case aside in any script; control
// characters escaped.
TEST_F (RenderTool, ListAndPresetAgreeOnEveryUserPresetsName)
{
    // One user preset and the way the list must show it. The mix value differs from row to row and
    // serves as a mark: reading it back tells which preset an argument has picked.
    struct Fixture
    {
        const char* category;
        const char* name;
        float mix;
        const char* listedAs;  // the line in the list
    };
    // Two presets are called "Wobble"; the one without a category takes the bare name and the
    // other needs "Bass/Wobble". The UTF-8 text is split into two literals because a hex escape
    // takes in any hex digits that follow, and "be" would be read as part of it.
    const Fixture fixtures[] = {
        { "", "Wobble", 11, "Wobble" },
        { "Bass", "Wobble", 12, "Bass/Wobble" },
        { "", "Endless Rise", 13, "/Endless Rise" },  // a factory preset's name
        { "", "3", 14, "/3" },                        // a factory preset's number
        { "",
          "\xc3\x9c"
          "berschall",
          15,
          "\xc3\x9c"
          "berschall" },
        { "Keys", "Esc\x1b[31mRed", 16, "Keys/Esc\\x1b[31mRed" },
        { "Keys", "Two\nLines", 17, "Keys/Two\\nLines" },
    };
    const auto& library = userPresets.library;
    for (const auto& f : fixtures)
    {
        // The bytes are UTF-8, and juce::String's plain constructor from char* is meant for ASCII
        // only.
        const auto category = juce::String::fromUTF8 (f.category), name = juce::String::fromUTF8 (f.name);
        ASSERT_TRUE (library.fileFor (category, name).getParentDirectory().createDirectory().wasOk());
        // The file's name is the preset's; the text holds one without control characters.
        ASSERT_TRUE (
            library.write ({ category, "Any", { { "mix", f.mix } } }, library.fileFor (category, name))
                .wasOk());
    }

    const auto listed = render ({ "--list-presets" });
    ASSERT_EQ (listed.exitCode, 0) << listed.output;
    auto lines =
        juce::StringArray::fromLines (listed.output.fromFirstOccurrenceOf ("user presets in", false, false));
    lines.remove (0);
    lines.removeEmptyStrings();
    lines.trim();
    // Both streams were captured, so a complaint about one of the presets would count as a line
    // too many.
    ASSERT_EQ (lines.size(), (int) std::size (fixtures)) << listed.output;

    const auto chosen = dir.getChildFile ("chosen.tavropreset");
    // Finds out which preset an argument picks without rendering audio: has the renderer save it
    // to a file and returns the mix found there. For "bass/wobble" that is 12.
    const auto mixOf = [&] (const juce::String& argument)
    {
        // Otherwise a failed save would leave the last call's file to be read as this one's
        // answer.
        chosen.deleteFile();
        const auto r = render ({ "--save-preset", chosen.getFullPathName(), "--preset", argument });
        const auto entry = presets::Library (dir).read (chosen);
        // The entry has to be readable before its preset is dereferenced; after a failed run there
        // may be no file behind it.
        if (r.exitCode == 0 && entry.readable())
            for (const auto& v : entry.preset->values)
                if (v.id == "mix")
                    return v.value;
        // NaN equals nothing, not even itself, so a preset that was not found fails the comparison
        // whatever value was expected.
        return NAN;
    };
    for (const auto& f : fixtures)
    {
        const auto line = juce::String::fromUTF8 (f.listedAs);
        EXPECT_TRUE (lines.contains (line)) << line << " in\n" << listed.output;
        // A line with an escape shows the name but is not the name: "\x1b" in the list is four
        // characters and stands for one. Only lines without a backslash are given back as
        // arguments.
        if (! line.containsChar ('\\'))
        {
            EXPECT_EQ (mixOf (line), f.mix) << line;
        }
    }
    // The opposite letter case of the fixture, the first letter included: a comparison that folds
    // ASCII letters only would miss it.
    EXPECT_EQ (mixOf (juce::String::fromUTF8 ("\xc3\xbc"
                                              "BERSCHALL")),
               15.0f);
    EXPECT_EQ (mixOf ("bass/wobble"), 12.0f);
    // The user's preset of this name has mix 13 and is reached as "/Endless Rise"; the bare name
    // goes to the factory one.
    EXPECT_EQ (mixOf ("Endless Rise"), 50.0f) << "the factory preset: its mix";

    // The argument holds a real escape character. Printed as it is, it could act on the terminal
    // that shows the message.
    const auto unknown = render ({ "--save-preset", chosen.getFullPathName(), "--preset",
                                   "esc\x1b"
                                   "x" });
    EXPECT_NE (unknown.exitCode, 0);
    EXPECT_TRUE (unknown.output.contains ("esc\\x1bx")) << "escaped in an error too: " << unknown.output;
    EXPECT_EQ (juce::StringArray::fromLines (unknown.output.trimEnd()).size(), 1);
}

// A named pipe or a device in the presets folder holds nothing up: it is listed as unreadable with
// what it is, and the others are found.
TEST_F (RenderTool, PipesAndDevicesInThePresetsFolderHoldNothingUp)
{
    const auto& library = userPresets.library;
    // Comes first because mkfifo and symlink create no folders: this save makes the presets folder
    // and Pads in it.
    ASSERT_TRUE (library.save ({ "Pads", "Fine", { { "mix", 21 } } }).wasOk());
    ASSERT_EQ (::mkfifo (library.fileFor ("", "Pipe").getFullPathName().toRawUTF8(), 0644), 0);
    // Reading /dev/zero never reaches an end, so a reader that did not check for a device would go
    // on until the time or the memory ran out.
    ASSERT_EQ (::symlink ("/dev/zero", library.fileFor ("Pads", "Zero").getFullPathName().toRawUTF8()), 0);
    const hostile::PipeWatchdog watchdog (library.folder());

    const auto listed = render ({ "--list-presets" });
    EXPECT_EQ (listed.exitCode, 0);
    EXPECT_TRUE (listed.output.contains ("Pads/Fine")) << listed.output;
    EXPECT_TRUE (listed.output.contains ("cannot read the preset Pipe") &&
                 listed.output.contains ("named pipe"))
        << listed.output;
    EXPECT_TRUE (listed.output.contains ("character device")) << listed.output;

    const auto chosen = dir.getChildFile ("chosen.tavropreset");
    // The search for "Fine" goes through a folder that also holds the pipe and the device, and
    // neither may stop it.
    EXPECT_EQ (render ({ "--save-preset", chosen.getFullPathName(), "--preset", "Fine" }).exitCode, 0);
    // Asked for by name, the pipe is an error with a failing exit code; in the list above it was
    // only remarked on.
    const auto pipe = render ({ "--save-preset", chosen.getFullPathName(), "--preset", "Pipe" });
    EXPECT_NE (pipe.exitCode, 0);
    EXPECT_TRUE (pipe.output.contains ("not a file but a named pipe")) << pipe.output;
    EXPECT_FALSE (watchdog.fired) << "a reader waited on the pipe";
}

// A folder that cannot be opened is reported as such, not as missing: as an ordinary user (root
// opens any folder).
TEST_F (RenderTool, AFolderThatCannotBeOpenedSaysSo)
{
    // Not the fixture's presets folder but one of this test's own. Its path below "data" has to be
    // the one the renderer looks for under XDG_DATA_HOME, which the command points there.
    const presets::Library library (dir.getChildFile ("data/TAVRO Phaser/Presets"));
    // This category's folder loses its permissions below and gets them back at the end; until then
    // an ordinary user could not delete what it holds, and TearDown has to.
    ASSERT_TRUE (library.save ({ "Closed", "Inside", {} }).wasOk());
    ASSERT_TRUE (library.save ({ "", "Open", {} }).wasOk());
    ::chmod (library.folder().getChildFile ("Closed").getFullPathName().toRawUTF8(), 0);

    // env sets the variable for the child alone, so the test process and the tests after it keep
    // theirs.
    juce::StringArray command { "env", "XDG_DATA_HOME=" + dir.getChildFile ("data").getFullPathName() };
    // Permission bits do not stop root, so under root the command changes to another user and
    // group first and drops the extra groups as well.
    if (::geteuid() == 0)
        command.addArray ({ "setpriv", "--reuid=65534", "--regid=65534", "--clear-groups" });
    command.add (TAVRO_RENDER);
    for (const auto& [args, says] :
         { std::pair (juce::StringArray { "--list-presets" }, "cannot open the folder"),
           std::pair (juce::StringArray { "--preset", "Closed/Inside", "--save-preset",
                                          "/nonexistent/x.tavropreset" },
                      "cannot open the folder") })
    {
        // Works on a copy, since both cases start from the same command.
        auto full = command;
        full.addArray (args);
        const auto said = launch::checked (full).output;
        // The message has to name the folder and give the system's reason, so "no such preset"
        // would not do.
        EXPECT_TRUE (said.contains (says) && said.contains ("Closed") && said.contains ("Permission denied"))
            << said;
    }
    ::chmod (library.folder().getChildFile ("Closed").getFullPathName().toRawUTF8(), 0755);
}

namespace
{
// The render's address space in the table below: 1 GB, but not under AddressSanitizer, whose shadow
// memory alone needs terabytes of it.
#if defined(__has_feature)
 #if __has_feature(address_sanitizer)
  #define TAVRO_UNDER_ASAN 1
 #endif
#endif
#ifdef TAVRO_UNDER_ASAN
const juce::String kLimit;
#else
// The unit of ulimit -v is 1024 bytes, so 1048576 of them make 1 GB. The && keeps the renderer
// from starting at all if the limit cannot be set.
const juce::String kLimit = "ulimit -v 1048576 && ";
#endif

// JUCE's writeShort and writeInt put the low byte first, which is the order a WAV header and its
// samples need.
void put16 (juce::MemoryOutputStream& s, int v) { s.writeShort ((short) v); }
// Unsigned, so that a claim such as 0xffffffff fits; the cast keeps the same 32 bits.
void put32 (juce::MemoryOutputStream& s, juce::uint32 v) { s.writeInt ((int) v); }

// A 16-bit stereo PCM WAV holding `frames` frames of a ramp (and `oddBytes` of one more), whose
// data chunk claims `claimedBytes`; before the data, a chunk of the given type claiming `chunkClaim`
// bytes and holding 16 if asked.
juce::MemoryBlock lyingWav (int frames, juce::uint32 claimedBytes, const char* chunk = nullptr,
                            juce::uint32 chunkClaim = 0, int oddBytes = 0)
{
    juce::MemoryOutputStream s;
    s.write ("RIFF", 4);
    // A RIFF size leaves out the first 8 bytes: 4 for "WAVE", 24 for the fmt chunk and 8 for the
    // data header make 36, plus the data. It follows the claim, not the real length, and wraps: a
    // claim of 0xffffffff gives 35.
    put32 (s, 36 + claimedBytes);
    s.write ("WAVEfmt ", 8);
    put32 (s, 16);
    put16 (s, 1);  // PCM
    put16 (s, 2);
    put32 (s, 44100);
    // Bytes per second, followed by bytes per frame, two channels of two bytes each, and bits per
    // sample.
    put32 (s, 44100 * 4);
    put16 (s, 4);
    put16 (s, 16);
    if (chunk != nullptr)
    {
        // The chunk really holds 16 bytes, "INFO" and 12 zeros. A reader that skips as far as
        // chunkClaim says passes over the data chunk behind it.
        s.write (chunk, 4);
        put32 (s, chunkClaim);
        s.write ("INFO", 4);
        s.writeRepeatedByte (0, 12);
    }
    s.write ("data", 4);
    put32 (s, claimedBytes);
    // Two samples of two bytes for each frame. 50 frames give 200 bytes, 244 with the 44 of the
    // header; oddBytes = 2 adds one sample, half a frame. The data depends on frames alone and
    // never on the claim.
    for (int i = 0; i < frames * 2 + oddBytes / 2; ++i)
        put16 (s, (i * 97) % 20000 - 10000);
    return s.getMemoryBlock();
}

// The same ramp as an AIFF of 100 frames, cut after the 50th.
juce::MemoryBlock cutAiff()
{
    juce::AudioBuffer<float> ramp (2, 100);
    // i % 2 is the channel and i / 2 the frame, the same interleaved order in which lyingWav
    // writes its samples, so both files hold the same sound.
    for (int i = 0; i < 200; ++i)
        ramp.setSample (i % 2, i / 2, (float) ((i * 97) % 20000 - 10000) / 32768.0f);

    juce::MemoryBlock file;
    {
        // The block is complete only after this scope: the writer finishes the header when it is
        // destroyed, and deletes the stream it owns.
        juce::AiffAudioFormat aiff;
        std::unique_ptr<juce::AudioFormatWriter> writer (aiff.createWriterFor (new juce::MemoryOutputStream (file, false), 44100.0, 2, 16, {}, 0));
        writer->writeFromAudioSampleBuffer (ramp, 0, 100);
    }
    // Takes 50 frames of two 2-byte samples, 200 bytes, off the end, where the sound data lies.
    // The header still promises 100 frames.
    file.setSize (file.getSize() - 200);
    return file;
}
} // namespace

// Headers that claim more than the file holds: the render reads what is there, warns of the rest,
// and never allocates what the file cannot back. Run in 1 GB of address space (where no sanitizer
// needs more): a 4 GB claim in a 244-byte file once ran it out of memory, leaving its unfinished
// output behind, and a bext chunk claiming 4 GB made JUCE's reader write through a null pointer.
TEST_F (RenderTool, WavHeadersThatLieGetWhatTheFileHolds)
{
    struct Case
    {
        const char* what;
        juce::MemoryBlock file;
        int exitCode;
        int samplesOut;    // -1: no output
        const char* says;  // in its one line, if anything
        // Only the AIFF row gives another name, so that the extension fits the contents.
        const char* name = "lying.wav";
    };
    // Stops before the number of frames claimed, which differs from row to row.
    const char* const warning = "holds 50 of the";
    const Case cases[] = {
        { "honest", lyingWav (50, 200), 0, 50, nullptr },
        { "244 bytes claiming 4 GB", lyingWav (50, 0xffffffff), 0, 50, warning },
        { "cut short: 50 of 1000 frames", lyingWav (50, 4000), 0, 50, warning },
        { "cut in the middle of a frame", lyingWav (50, 4000, nullptr, 0, 2), 0, 50, warning },
        { "an AIFF cut short", cutAiff(), 0, 50, warning, "lying.aiff" },
        // A chunk before the data that claims 4 GB holds the data, as far as the header goes.
        { "a bext chunk claiming 4 GB", lyingWav (50, 200, "bext", 0xfffffff0), 1, -1, "no audio in" },
        { "a LIST chunk claiming 4 GB", lyingWav (50, 200, "LIST", 0xfffffff0), 1, -1, "no audio in" },
        { "no samples", lyingWav (0, 0), 1, -1, "no audio in" },
    };

    const auto honest = dir.getChildFile ("honest.wav");
    for (const auto& c : cases)
    {
        const auto file = dir.getChildFile (c.name);
        ASSERT_TRUE (file.replaceWithData (c.file.getData(), c.file.getSize()));
        // The rows share one output path, so a file left by the row before would hide that this
        // one wrote nothing.
        output.deleteFile();

        // The shell limits itself, and exec then puts the renderer in its place, so the limit
        // stays and the exit code is the renderer's own. The argument after the command text
        // becomes $0, the program, and the rest become $@; quoted like this, paths reach it
        // unsplit.
        const auto run = launch::checked ({ "/bin/sh", "-c", kLimit + "exec \"$0\" \"$@\"", TAVRO_RENDER,
                                            file.getFullPathName(), output.getFullPathName() },
                                          { 60000 });
        const auto& said = run.output;

        EXPECT_EQ (run.exitCode, c.exitCode) << c.what << ": " << said;
        if (c.says == nullptr)
            EXPECT_TRUE (said.isEmpty()) << c.what << ": " << said;
        else
            EXPECT_TRUE (said.startsWith ("tavro-render: ") && said.contains (c.says)
                         && juce::StringArray::fromLines (said.trimEnd()).size() == 1) << c.what << ": " << said;
        // Works both ways: a refused file must leave no output, and a usable one must leave some.
        EXPECT_EQ (output.existsAsFile(), c.samplesOut >= 0) << c.what;
        if (c.samplesOut > 0)
        {
            // The samples there are, rendered as from a file that holds just those.
            const auto rendered = wav::read (output);
            EXPECT_EQ (rendered.getNumSamples(), c.samplesOut) << c.what;
            // 50 whole frames with a true header. It serves for the AIFF as well, and for the file
            // cut within a frame, whose extra half frame must not be heard.
            const auto exact = lyingWav (50, 200);
            const auto exactFile = dir.getChildFile ("exact.wav");
            ASSERT_TRUE (exactFile.replaceWithData (exact.getData(), exact.getSize()));
            ASSERT_EQ (render ({ exactFile.getFullPathName(), honest.getFullPathName() }).exitCode, 0);
            EXPECT_EQ (harness::maxAbsDifference (rendered, wav::read (honest)), 0.0) << c.what;
        }

        // The unfinished output's name begins with a dot, as in the first test; findChildFiles
        // includes hidden files unless told to leave them out.
        juce::Array<juce::File> unfinished;
        dir.findChildFiles (unfinished, juce::File::findFiles, false, "*.part");
        EXPECT_TRUE (unfinished.isEmpty()) << c.what;
    }
}
