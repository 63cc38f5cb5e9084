// The built CLAP in tavro-clap-host, our own CLAP host, against tavro-render: the same output bit for
// bit at every quality, with the key, with automation points at chosen samples, with a mono input, and
// after a state saved and restored through the host.

#include <gtest/gtest.h>

#include "host/ClapPlugin.h"
#include "host/PluginHost.h"
#include "host/Programs.h"

namespace claprender
{
juce::AudioBuffer<float> signal (int channels, int length, uint32_t seed, bool bursts = false)
{
    juce::AudioBuffer<float> b (channels, length);
    juce::Random rng ((juce::int64) seed);
    for (int ch = 0; ch < channels; ++ch)
        for (int i = 0; i < length; ++i)
        {
            const float level = bursts ? ((i / 3000) % 2 == 0 ? 0.9f : 0.0f) : 0.3f;
            b.setSample (ch, i,
                         level * (2.0f * rng.nextFloat() - 1.0f) + 0.2f * std::sin (0.01f * (float) i));
        }
    return b;
}

struct Case
{
    const char* what;
    juce::StringArray clap, render;  // the same settings, as each program takes them
    int inputChannels = 2, keyChannels = 0;
};
}  // namespace claprender

using namespace claprender;

TEST (ClapRender, EveryQualityKeyAutomationAndMonoMatchTheRendererBitForBit)
{
    const Case cases[] = {
        { "defaults", {}, {} },
        { "Standard, classic 12",
          { "-p", "Mix", "80", "-p", "Feedback", "-60", "-p", "Stages", "3" },
          { "--set", "mix=80", "--set", "feedback=-60", "--set", "stages=3" } },
        { "2x, dual, hot",
          { "-p", "Quality", "1", "-p", "Mode", "1", "-p", "Warmth", "100", "-p", "Feedback", "60" },
          { "--set", "quality=1", "--set", "mode=1", "--set", "warmth=100", "--set", "feedback=60" } },
        { "4x, barber down",
          { "-p", "Quality", "2", "-p", "Mode", "2", "-p", "Barber Direction", "1" },
          { "--set", "quality=2", "--set", "mode=2", "--set", "direction=1" } },
        { "the key at 4x",
          { "-p", "Quality", "2", "-p", "Key Input", "1", "-p", "Shape", "4", "-p", "Duck", "70" },
          { "--set", "quality=2", "--set", "key=1", "--set", "shape=4", "--set", "duck=70" },
          2,
          2 },
        { "a mono key",
          { "-p", "Key Input", "1", "-p", "Duck", "100" },
          { "--set", "key=1", "--set", "duck=100" },
          2,
          1 },
        { "automation at chosen samples",
          { "-e", "1000",  "Mix",      "100", "-e", "1000",  "Mode",      "2",
            "-e", "9999",  "Output",   "-6",  "-e", "20000", "Quality",   "1",
            "-e", "30001", "Feedback", "-80", "-e", "41000", "Key Input", "1" },
          { "--at", "1000", "mix=100", "--at", "1000", "mode=2", "--at", "9999", "output=-6", "--at", "20000",
            "quality=1", "--at", "30001", "feedback=-80", "--at", "41000", "key=1" },
          2,
          2 },
        { "a mono input in blocks of 100",
          { "-b", "100", "-p", "Stereo", "180" },
          { "--block", "100", "--set", "stereo=180" },
          1 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto input = signal (c.inputChannels, 48000, 3);
        const auto key =
            c.keyChannels > 0 ? signal (c.keyChannels, 30000, 5, true) : juce::AudioBuffer<float>();

        const auto clap = programs::clapHost (input, c.clap, key);
        ASSERT_EQ (clap.exitCode, 0) << clap.output;
        const auto rendered = programs::tavroRender (input, key, c.render);
        ASSERT_EQ (rendered.getNumSamples(), 48000);
        EXPECT_EQ (programs::maxDifference (clap.audio, rendered), 0.0f);
    }
}

// A state saved through the host restores in another run to the same bytes and the same sound. (A
// restored value may differ from the one set in its last bit, as the state keeps each value as its
// parameter holds it; so the runs compared both start from a state.)
TEST (ClapRender, AStateSavedThroughTheHostPlaysTheSame)
{
    const auto dir = juce::File::createTempFile ("clapstate");
    ASSERT_TRUE (dir.createDirectory());
    const auto file = [&dir] (const char* name) { return dir.getChildFile (name).getFullPathName(); };
    const auto input = signal (2, 24000, 7);

    const auto set = programs::clapHost (input, { "-p", "Mode", "1", "-p", "Depth", "33.3", "-p", "Quality",
                                                  "1", "-p", "Tone", "45", "-S", file ("first.bin") });
    ASSERT_EQ (set.exitCode, 0) << set.output;
    const auto once = programs::clapHost (input, { "-s", file ("first.bin"), "-S", file ("second.bin") });
    ASSERT_EQ (once.exitCode, 0) << once.output;
    const auto twice = programs::clapHost (input, { "-s", file ("second.bin") });
    ASSERT_EQ (twice.exitCode, 0) << twice.output;

    juce::MemoryBlock first, second;
    juce::File (file ("first.bin")).loadFileAsData (first);
    juce::File (file ("second.bin")).loadFileAsData (second);
    EXPECT_EQ (first, second);
    EXPECT_EQ (programs::maxDifference (once.audio, twice.audio), 0.0f);
    EXPECT_LT (programs::maxDifference (set.audio, once.audio), 1e-5f);
    EXPECT_GT (programs::maxDifference (once.audio, programs::clapHost (input, {}).audio), 0.01f)
        << "the state made a difference";
    dir.deleteRecursively();
}

// Mistakes get a one-line error naming what is wrong, a non-zero exit and no output file.
TEST (ClapRender, MistakesGetAOneLineErrorAndNoOutput)
{
    struct Mistake
    {
        juce::StringArray arguments;
        juce::String plugin;
        int exitCode;
        const char* says;
    };
    const Mistake mistakes[] = {
        { { "-p", "nonsense", "1" }, clapplugin::file().getFullPathName(), 1, "no parameter 'nonsense'" },
        { { "-p", "Mix", "250" }, clapplugin::file().getFullPathName(), 1, "parameter 'Mix' takes" },
        { { "-e", "-5", "Mix", "20" }, clapplugin::file().getFullPathName(), 1, "-e takes a sample number" },
        { { "-b", "0" }, clapplugin::file().getFullPathName(), 1, "-b takes a whole number" },
        { {}, host::lv2Bundle().getChildFile ("libTAVRO Phaser.so").getFullPathName(), 2, "no clap_entry" },
        { {}, "/nonexistent/x.clap", 2, "cannot load" },
    };

    const auto input = signal (2, 4800, 1);
    for (const auto& m : mistakes)
    {
        const auto run = programs::clapHost (input, m.arguments, {}, 48000.0, m.plugin);
        EXPECT_EQ (run.exitCode, m.exitCode) << m.says << "\n" << run.output;
        EXPECT_TRUE (run.output.startsWith ("tavro-clap-host: ")) << run.output;
        EXPECT_TRUE (run.output.contains (m.says)) << run.output;
        EXPECT_EQ (run.audio.getNumSamples(), 0) << m.says;
    }
}
