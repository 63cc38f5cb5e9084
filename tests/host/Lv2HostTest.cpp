#include <gtest/gtest.h>

#include "host/Programs.h"

// The built LV2 bundle in our own lilv-based host (tavro-lv2host), which knows nothing of JUCE:
// parameters arrive by patch:Set, as from any plain LV2 host.
namespace
{
juce::AudioBuffer<float> testSignal()
{
    juce::Random rng (3);
    juce::AudioBuffer<float> b (2, 48000);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < b.getNumSamples(); ++i)
            b.setSample (ch, i, 0.25f * (2.0f * rng.nextFloat() - 1.0f));
    return b;
}
}  // namespace

TEST (Lv2Host, MixAtZeroPassesTheInputThrough)
{
    const auto input = testSignal();
    const auto run = programs::lv2Host (input, { "-p mix 0" });
    ASSERT_EQ (run.exitCode, 0) << run.output;
    EXPECT_TRUE (run.output.contains ("out_nonfinite=0")) << run.output;
    ASSERT_EQ (run.audio.getNumSamples(), input.getNumSamples());

    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < input.getNumSamples(); ++i)
            ASSERT_NEAR (run.audio.getSample (ch, i), input.getSample (ch, i), 1e-6f) << ch << ":" << i;
}

TEST (Lv2Host, SettingsReachTheEngine)
{
    const auto input = testSignal();
    const auto defaults = programs::lv2Host (input, {});
    const auto wet =
        programs::lv2Host (input, { "-p mix 100", "-p feedback -80", "-p mode 1", "-p stages 5" });
    ASSERT_EQ (defaults.exitCode, 0) << defaults.output;
    ASSERT_EQ (wet.exitCode, 0) << wet.output;
    EXPECT_TRUE (
        wet.output.contains ("patch:Set sent before the first block: mix=100,feedback=-80,mode=1,stages=5"))
        << wet.output;

    double difference = 0.0;
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < input.getNumSamples(); ++i)
        {
            ASSERT_TRUE (std::isfinite (wet.audio.getSample (ch, i)));
            difference += std::pow (wet.audio.getSample (ch, i) - defaults.audio.getSample (ch, i), 2.0);
        }
    EXPECT_GT (std::sqrt (difference / (2.0 * input.getNumSamples())), 0.02);
}

// Mistakes get a one-line error naming what is wrong, a non-zero exit and no output file.
TEST (Lv2Host, MistakesGetAOneLineErrorAndNoOutput)
{
    struct Case
    {
        juce::StringArray settings;
        juce::String uri;
        int exitCode;
        const char* says;
    };
    const Case cases[] = {
        { { "-p nonsense 1" }, TAVRO_LV2_URI, 1, "no writable parameter 'nonsense'" },
        { { "-p mix 250" }, TAVRO_LV2_URI, 1, "parameter 'mix' takes 0 .. 100, not 250" },
        { { "-p mix loud" }, TAVRO_LV2_URI, 1, "'loud' is not a number" },
        { { "-b 0" }, TAVRO_LV2_URI, 1, "-b takes a whole number" },
        { {}, "urn:tavro:not-installed", 2, "no LV2 plug-in <urn:tavro:not-installed>" },
    };

    juce::AudioBuffer<float> input (2, 4800);
    input.clear();
    for (const auto& c : cases)
    {
        const auto run = programs::lv2Host (input, c.settings, {}, c.uri);
        EXPECT_EQ (run.exitCode, c.exitCode) << c.says << "\n" << run.output;
        EXPECT_TRUE (run.output.startsWith ("tavro-lv2host: ")) << run.output;
        EXPECT_TRUE (run.output.contains (c.says)) << run.output;
        EXPECT_EQ (run.audio.getNumSamples(), 0) << c.says;
    }
}
