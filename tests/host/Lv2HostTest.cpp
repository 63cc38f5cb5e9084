/*
 * Runs the tavro-lv2host program with option strings and checks its audio, its messages and the
 * state files it writes. The first tests compare rendered noise with the input or with a run at
 * default settings. The next ones feed it wrong options and damaged state files and expect a short
 * error without audio. The last one chains several runs through files, each restoring with -s what
 * an earlier one saved with -S, so its steps depend on their order.
 */
#include <gtest/gtest.h>

#include "host/Programs.h"
#include "host/HostState.h"
#include "host/PluginHost.h"
#include "host/WavFiles.h"

// The built LV2 bundle in our own lilv-based host (tavro-lv2host), which knows nothing of JUCE:
// parameters arrive by patch:Set, as from any plain LV2 host.
namespace
{
// Seeded, so separate runs within a test get identical input and any difference between their
// outputs comes from the settings.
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

    // With no wet signal the output must match to 1e-6 at the same index, so a delay of even one
    // sample would fail on this noise.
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
    // The host lists the parameters in the order of the options, so reordering the settings above
    // means changing this text too.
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
    // Root mean square over both channels. The noise itself, even within ±0.25, has about 0.14, so
    // 0.02 is roughly a seventh of the input's level.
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
    // Wrong options exit with 1, a plug-in that is not installed with 2. The texts are fragments
    // of the message, each naming the offending value or URI.
    const Case cases[] = {
        { { "-p nonsense 1" }, TAVRO_LV2_URI, 1, "no writable parameter 'nonsense'" },
        { { "-p mix 250" }, TAVRO_LV2_URI, 1, "parameter 'mix' takes 0 .. 100, not 250" },
        { { "-p mix loud" }, TAVRO_LV2_URI, 1, "'loud' is not a number" },
        { { "-b 0" }, TAVRO_LV2_URI, 1, "-b takes a whole number" },
        { {}, "urn:tavro:not-installed", 2, "no LV2 plug-in <urn:tavro:not-installed>" },
    };

    // Silence will do as input, since none of these runs may get as far as writing audio.
    juce::AudioBuffer<float> input (2, 4800);
    input.clear();
    for (const auto& c : cases)
    {
        const auto run = programs::lv2Host (input, c.settings, {}, c.uri);
        EXPECT_EQ (run.exitCode, c.exitCode) << c.says << "\n" << run.output;
        // Output must begin with the program's name, so nothing else may be printed before the
        // error.
        EXPECT_TRUE (run.output.startsWith ("tavro-lv2host: ")) << run.output;
        EXPECT_TRUE (run.output.contains (c.says)) << run.output;
        EXPECT_EQ (run.audio.getNumSamples(), 0) << c.says;
    }
}

// A file handed over as a saved state that is none (not Turtle, cut short, no preset, another
// plug-in's) gets a one-line error and a non-zero exit; lilv never sees it (it crashed on the one
// without a preset, and restored part of the one cut short).
TEST (Lv2Host, AStateFileThatIsNoStateGetsAOneLineError)
{
    // createTempFile only picks an unused name; the directory has to be created separately.
    const auto dir = juce::File::createTempFile ("lv2notstate");
    ASSERT_TRUE (dir.createDirectory());
    const auto input = testSignal();
    const auto saved = dir.getChildFile ("saved.ttl");
    // A real state is saved first, because several cases below are made by damaging it. The check
    // for pset:Preset makes sure there is something to damage.
    ASSERT_EQ (programs::lv2Host (input, { "-S " + saved.getFullPathName() }).exitCode, 0);
    const auto state = saved.loadFileAsString();
    ASSERT_TRUE (state.contains ("pset:Preset")) << state;

    // The first two texts are valid Turtle, even the empty one, so the complaint is about missing
    // state and not about syntax. The cuts at half the length and just before the last closing
    // bracket leave a statement open. The last case is whole Turtle whose plug-in URI has been
    // exchanged.
    const std::pair<juce::String, const char*> cases[] = {
        { "@prefix x: <http://example.org/> .\nx:a x:b x:c .\n", "holds no LV2 state" },
        { "", "holds no LV2 state" },
        { state.substring (0, state.length() / 2), "is not whole Turtle" },
        { state.substring (0, state.lastIndexOf ("]")), "is not whole Turtle" },
        { "VC2!\x01\x02 not Turtle at all", "is not whole Turtle" },
        { state.replace (TAVRO_LV2_URI, "urn:another:plugin"), "holds no state of <" TAVRO_LV2_URI ">" },
    };
    for (const auto& [text, says] : cases)
    {
        const auto file = dir.getChildFile ("state.ttl");
        ASSERT_TRUE (file.replaceWithText (text));
        const auto run = programs::lv2Host (input, { "-s " + file.getFullPathName() });
        EXPECT_EQ (run.exitCode, 1) << says << "\n" << run.output;
        EXPECT_TRUE (run.output.startsWith ("tavro-lv2host: ") && run.output.contains (says)) << run.output;
        // Trailing line breaks are trimmed first, so that the count is of lines with text: exactly
        // one.
        EXPECT_EQ (juce::StringArray::fromLines (run.output.trimEnd()).size(), 1) << run.output;
        EXPECT_EQ (run.audio.getNumSamples(), 0) << says;
    }
    dir.deleteRecursively();
}

// A/B through a plain LV2 host's state (lilv's Turtle): a project saved while B was being edited
// comes back with both settings, and saves and restores to itself exactly.
TEST (Lv2Host, BothABSettingsTravelWithTheStateExactly)
{
    const auto dir = juce::File::createTempFile ("lv2state");
    ASSERT_TRUE (dir.createDirectory());
    const auto file = [&dir] (const char* name) { return dir.getChildFile (name).getFullPathName(); };
    const auto read = [&dir] (const char* name)
    {
        juce::MemoryBlock blob;
        dir.getChildFile (name).loadFileAsData (blob);
        return blob;
    };

    const auto input = testSignal();
    // Two separate runs give the two settings: a.ttl gets depth, mode and feedback, b.ttl gets mix
    // and stages. The values differ between them, so a mix-up of A and B shows below.
    ASSERT_EQ (programs::lv2Host (input, { "-p depth 12.3", "-p mode 2", "-p feedback -40", "-S " + file ("a.ttl") })
                   .exitCode,
               0);
    ASSERT_EQ (programs::lv2Host (input, { "-p mix 61", "-p stages 5", "-S " + file ("b.ttl") }).exitCode, 0);
    const auto xa = hoststate::ours (host::Format::lv2, read ("a.ttl"));
    const auto xb = hoststate::ours (host::Format::lv2, read ("b.ttl"));
    ASSERT_TRUE (xa != nullptr && xb != nullptr) << read ("a.ttl").toString();
    // 12.3 has no exact float form, hence the tolerance.
    EXPECT_NEAR (hoststate::valueIn (*xa, "depth"), 12.3, 1e-5) << "the state holds what the host set";

    host::PluginHost pluginHost;
    const auto presetIds = hoststate::presetIds (pluginHost, host::Format::lv2);
    ASSERT_GT (presetIds.size(), 10);
    // Puts the project together from both: b.ttl serves as the lilv file, and its plug-in part is
    // replaced by one that holds both settings with B being edited.
    const auto project =
        hoststate::withOurs (host::Format::lv2, read ("b.ttl"), hoststate::editingB (*xa, *xb, presetIds));
    ASSERT_TRUE (dir.getChildFile ("project.ttl").replaceWithData (project.getData(), project.getSize()));

    // Restores the project and saves it again in one run, so once.ttl shows what the plug-in
    // itself took over.
    const auto once = programs::lv2Host (input, { "-s " + file ("project.ttl"), "-S " + file ("once.ttl") });
    ASSERT_EQ (once.exitCode, 0) << once.output;
    const auto x1 = hoststate::ours (host::Format::lv2, read ("once.ttl"));
    ASSERT_NE (x1, nullptr);
    EXPECT_EQ (x1->getStringAttribute ("slot"), "B");
    EXPECT_NEAR (hoststate::valueIn (*x1, "mix"), 61.0, 1e-5);
    // The setting being edited sits at the top level, here B with mix 61; the other one, A with
    // depth 12.3, is in the SLOT child.
    const auto* savedA = x1->getChildByName ("SLOT");
    ASSERT_NE (savedA, nullptr) << x1->toString();
    EXPECT_NEAR (hoststate::valueIn (*savedA, "depth"), 12.3, 1e-5);
    // Compared exactly, since a small whole number such as 2 survives as a float without rounding.
    EXPECT_EQ (hoststate::valueIn (*savedA, "mode"), 2.0);

    // The second round starts from the plug-in's own save, not from the assembled project, so
    // saving and restoring must now change nothing.
    ASSERT_EQ (programs::lv2Host (input, { "-s " + file ("once.ttl"), "-S " + file ("twice.ttl") }).exitCode, 0);
    const auto x2 = hoststate::ours (host::Format::lv2, read ("twice.ttl"));
    ASSERT_NE (x2, nullptr);
    // The false means that the order of attributes counts as well, not only their values.
    EXPECT_TRUE (x2->isEquivalentTo (x1.get(), false)) << x1->toString() << "\n" << x2->toString();
    dir.deleteRecursively();
}
