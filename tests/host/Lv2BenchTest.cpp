/*
 * Plays one second of repeatable noise through the separate lv2bench program and judges the
 * plug-in by what comes back. runLv2Bench hands the input over as a WAV file in a temporary
 * directory, passes settings as command-line options, and returns exit code, printed text and
 * rendered audio together in a Run. The tests look at the exit code before the audio, because the
 * audio is read only after the process has started and ended.
 */
#include <gtest/gtest.h>

#include "host/PluginHost.h"
#include "host/WavFiles.h"

// The built LV2 bundle in an independent, lilv-based host (lv2bench), parameters set by patch:Set.
namespace
{
struct Run
{
    // Stays -1 when the process cannot be started, so the tests' check for 0 fails in that case
    // too.
    int exitCode = -1;
    juce::String output;
    juce::AudioBuffer<float> audio;
};

Run runLv2Bench (const juce::AudioBuffer<float>& input, const juce::StringArray& settings)
{
    const auto dir = juce::File::createTempFile ("lv2bench");
    dir.createDirectory();
    const auto in = dir.getChildFile ("in.wav");
    const auto out = dir.getChildFile ("out.wav");
    wav::write (in, input, 48000.0);

    // LV2_PATH names directories that contain bundles, hence the bundle's parent; env sets it for
    // the child process alone.
    juce::StringArray command { "env", "LV2_PATH=" + host::lv2Bundle().getParentDirectory().getFullPathName(),
                                TAVRO_LV2BENCH, "-n", "1", "-o", out.getFullPathName() };
    // "-p mix 0" becomes the three arguments -p, mix and 0. Quotes are not honoured, so a value
    // cannot contain spaces.
    for (const auto& s : settings)
        command.addArray (juce::StringArray::fromTokens (s, false));
    command.add (in.getFullPathName());
    command.add (TAVRO_LV2_URI);

    Run run;
    juce::ChildProcess process;
    if (process.start (command))
    {
        // Reading first drains the pipe until the child closes it; waiting first could block a
        // child that prints more than the pipe holds.
        run.output = process.readAllProcessOutput();
        process.waitForProcessToFinish (60000);
        run.exitCode = (int) process.getExitCode();
        run.audio = wav::read (out);
    }
    dir.deleteRecursively();
    return run;
}

juce::AudioBuffer<float> testSignal()
{
    // The fixed seed gives each run the same noise, between -0.25 and 0.25, so outputs can be
    // compared sample by sample.
    juce::Random rng (3);
    juce::AudioBuffer<float> b (2, 48000);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < b.getNumSamples(); ++i)
            b.setSample (ch, i, 0.25f * (2.0f * rng.nextFloat() - 1.0f));
    return b;
}
} // namespace

TEST (Lv2Bench, MixAtZeroPassesTheInputThrough)
{
    const auto input = testSignal();
    const auto run = runLv2Bench (input, { "-p mix 0" });
    ASSERT_EQ (run.exitCode, 0) << run.output;
    EXPECT_TRUE (run.output.contains ("out_nonfinite=0")) << run.output;
    ASSERT_EQ (run.audio.getNumSamples(), input.getNumSamples());

    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < input.getNumSamples(); ++i)
            ASSERT_NEAR (run.audio.getSample (ch, i), input.getSample (ch, i), 1e-6f) << ch << ":" << i;
}

TEST (Lv2Bench, SettingsReachTheEngine)
{
    const auto input = testSignal();
    const auto defaults = runLv2Bench (input, {});
    const auto wet = runLv2Bench (input, { "-p mix 100", "-p feedback -80", "-p mode 1", "-p stages 5" });
    ASSERT_EQ (defaults.exitCode, 0) << defaults.output;
    ASSERT_EQ (wet.exitCode, 0) << wet.output;
    EXPECT_TRUE (wet.output.contains ("parameters sent (patch:Set")) << wet.output;
    EXPECT_TRUE (wet.output.contains ("mix=100")) << wet.output;

    double difference = 0.0;
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < input.getNumSamples(); ++i)
        {
            ASSERT_TRUE (std::isfinite (wet.audio.getSample (ch, i)));
            difference += std::pow (wet.audio.getSample (ch, i) - defaults.audio.getSample (ch, i), 2.0);
        }
    // Root mean square of the difference over both channels, 2 * 48000 = 96000 samples.
    EXPECT_GT (std::sqrt (difference / (2.0 * input.getNumSamples())), 0.02);
}
