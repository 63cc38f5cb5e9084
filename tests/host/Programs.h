#pragma once

#include <juce_core/juce_core.h>

#include <functional>

#include "host/WavFiles.h"
#include "support/Launch.h"
#ifdef TAVRO_LV2HOST
#include "host/PluginHost.h"
#endif
#ifdef TAVRO_CLAPHOST
#include "host/ClapPlugin.h"
#endif

// The command-line programs the host tests run, with audio handed over in WAV files: tavro-render,
// the reference the hosts are held to, and tavro-lv2host, our own LV2 host.
namespace programs
{

struct Run
{
    int exitCode = -1;  // -1 unless it exited by itself (a crash or a hang also fails the test)
    juce::String output;
    juce::AudioBuffer<float> audio;  // empty when the program wrote none
};

// Writes the input (and a key, when it has channels) to a temporary folder, runs the command that
// `make` builds from their paths and the output's, and reads the output back.
inline Run runOn (const juce::AudioBuffer<float>& input, const juce::AudioBuffer<float>& key,
                  double sampleRate,
                  const std::function<juce::StringArray (const juce::String& in, const juce::String& key,
                                                         const juce::String& out)>& make)
{
    const auto dir = juce::File::createTempFile ("tavro-programs");
    dir.createDirectory();
    const auto in = dir.getChildFile ("in.wav"), keyFile = dir.getChildFile ("key.wav"),
               out = dir.getChildFile ("out.wav");
    wav::write (in, input, sampleRate);
    if (key.getNumChannels() > 0)
        wav::write (keyFile, key, sampleRate);

    Run run;
    const auto outcome = launch::checked (
        make (in.getFullPathName(), key.getNumChannels() > 0 ? keyFile.getFullPathName() : juce::String(),
              out.getFullPathName()));
    run.output = outcome.output;
    run.exitCode = outcome.exitCode;
    if (outcome.started)
        run.audio = wav::read (out);
    dir.deleteRecursively();
    return run;
}

// How far apart two renders are: the largest difference of a sample; infinite when their shapes
// differ or they are empty (a render that failed).
inline float maxDifference (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    if (a.getNumSamples() != b.getNumSamples() || a.getNumChannels() != b.getNumChannels() ||
        a.getNumSamples() == 0)
        return INFINITY;
    float worst = 0.0f;
    for (int ch = 0; ch < a.getNumChannels(); ++ch)
        for (int i = 0; i < a.getNumSamples(); ++i)
            worst = std::max (worst, std::abs (a.getSample (ch, i) - b.getSample (ch, i)));
    return worst;
}

// What tavro-render makes of an input (and a key) with the given arguments; empty if it fails.
inline juce::AudioBuffer<float> tavroRender (const juce::AudioBuffer<float>& input,
                                             const juce::AudioBuffer<float>& key,
                                             const juce::StringArray& arguments, double sampleRate = 48000.0)
{
    auto run = runOn (input, key, sampleRate,
                      [&] (const juce::String& in, const juce::String& keyFile, const juce::String& out)
                      {
                          juce::StringArray command { TAVRO_RENDER, in, out };
                          if (keyFile.isNotEmpty())
                              command.addArray ({ "--key", keyFile });
                          command.addArray (arguments);
                          return command;
                      });
    return run.exitCode == 0 ? run.audio : juce::AudioBuffer<float>();
}

#ifdef TAVRO_LV2HOST
// The built LV2 in tavro-lv2host at 48 kHz, one pass; each setting is an option with its values
// ("-p mix 0"). A key with channels goes to the plug-in's side chain (-k).
inline Run lv2Host (const juce::AudioBuffer<float>& input, const juce::StringArray& settings,
                    const juce::AudioBuffer<float>& key = {}, const juce::String& uri = TAVRO_LV2_URI)
{
    return runOn (input, key, 48000.0,
                  [&] (const juce::String& in, const juce::String& keyFile, const juce::String& out)
                  {
                      juce::StringArray command {
                          "env",
                          "LV2_PATH=" + host::lv2Bundle().getParentDirectory().getFullPathName(),
                          TAVRO_LV2HOST,
                          "-n",
                          "1",
                          "-o",
                          out
                      };
                      for (const auto& s : settings)
                          command.addArray (juce::StringArray::fromTokens (s, false));
                      if (keyFile.isNotEmpty())
                          command.addArray ({ "-k", keyFile });
                      command.addArray ({ in, uri });
                      return command;
                  });
}
#endif

#ifdef TAVRO_CLAPHOST
// The built CLAP in tavro-clap-host, our own CLAP host; `arguments` come before the files. A key with
// channels goes to the key port (-k).
inline Run clapHost (const juce::AudioBuffer<float>& input, const juce::StringArray& arguments,
                     const juce::AudioBuffer<float>& key = {}, double sampleRate = 48000.0,
                     const juce::String& plugin = clapplugin::file().getFullPathName())
{
    return runOn (input, key, sampleRate,
                  [&] (const juce::String& in, const juce::String& keyFile, const juce::String& out)
                  {
                      juce::StringArray command { TAVRO_CLAPHOST, "-o", out };
                      command.addArray (arguments);
                      if (keyFile.isNotEmpty())
                          command.addArray ({ "-k", keyFile });
                      command.addArray ({ in, plugin });
                      return command;
                  });
}
#endif

}  // namespace programs
