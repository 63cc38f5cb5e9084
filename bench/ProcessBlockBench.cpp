// The cost of processBlock at 48 kHz stereo in 512-sample blocks, per mode and stage count, as
// ns per sample per channel and as a realtime factor.

#include <benchmark/benchmark.h>
#include <juce_events/juce_events.h>

#include "engine/SampleLoop.h"
#include "processor/PhaserProcessor.h"
#include "support/HeadlessDisplay.h"

namespace
{
constexpr double fs = 48000.0;
constexpr int blockSize = 512;

void setPlain (PhaserProcessor& p, const char* id, float value)
{
    auto* parameter = p.parameters.find (id);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}

juce::AudioBuffer<float> noise (int samples, float amplitude)
{
    juce::Random rng (1);
    juce::AudioBuffer<float> b (2, samples);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < samples; ++i)
            b.setSample (ch, i, amplitude * (2.0f * rng.nextFloat() - 1.0f));
    return b;
}

void report (benchmark::State& state, int blocks)
{
    const double samples = (double) state.iterations() * blocks * blockSize;
    state.counters["ns/sample/ch"] = benchmark::Counter (samples * 2.0, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["x realtime"] = benchmark::Counter (samples / fs, benchmark::Counter::kIsRate);
}

// Steady noise through a prepared processor, one block per iteration; a key bus of keyChannels gets
// noise from elsewhere in the source.
void streamNoise (benchmark::State& state, PhaserProcessor& p, int keyChannels = 0)
{
    p.prepareToPlay (fs, blockSize);

    const auto source = noise (blockSize * 64, 0.3f);
    juce::AudioBuffer<float> block (2 + keyChannels, blockSize);
    juce::MidiBuffer midi;
    int offset = 0;

    for (auto _ : state)
    {
        block.copyFrom (0, 0, source, 0, offset, blockSize);
        block.copyFrom (1, 0, source, 1, offset, blockSize);
        for (int ch = 0; ch < keyChannels; ++ch)
            block.copyFrom (2 + ch, 0, source, ch, (offset + source.getNumSamples() / 2) % source.getNumSamples(), blockSize);
        p.processBlock (block, midi);
        offset = (offset + blockSize) % source.getNumSamples();
    }
    report (state, 1);
}

// args: mode, stages choice index, and 1 to force the generic (SSE2) build of the sample loop
void processBlock (benchmark::State& state)
{
    ph::useKernel (state.range (2) != 0 ? ph::Kernel::generic : ph::Kernel::automatic);
    PhaserProcessor p;
    setPlain (p, "mode", (float) state.range (0));
    setPlain (p, "stages", (float) state.range (1));
    streamNoise (state, p);
    ph::useKernel (ph::Kernel::automatic);
}

// args: stages choice index, quality (0 Standard, 1 2x, 2 4x), and 1 for JUCE's FIR filters instead
// of the IIR ones the plug-in uses. Classic mode; compare the rows of one stage count with each other.
void processBlockAtQuality (benchmark::State& state)
{
    PhaserProcessor p;
    p.useOversamplingFilter (state.range (2) != 0 ? Oversampler::Filter::linearPhaseFir
                                                  : Oversampler::Filter::polyphaseIir);
    setPlain (p, "stages", (float) state.range (0));
    setPlain (p, "quality", (float) state.range (1));
    streamNoise (state, p);
}

// args: quality, and 1 for the key on; Classic 8 with the envelope shape and ducking, a stereo key
// bus beside the input either way. What the key's copy and its up-sampling filters cost.
void processBlockWithKey (benchmark::State& state)
{
    PhaserProcessor p;
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (juce::AudioChannelSet::stereo());
    layout.inputBuses.add (juce::AudioChannelSet::stereo());
    layout.outputBuses.add (juce::AudioChannelSet::stereo());
    p.setBusesLayout (layout);
    setPlain (p, "quality", (float) state.range (0));
    setPlain (p, "key", (float) state.range (1));
    setPlain (p, "shape", 4.0f);
    setPlain (p, "duck", 50.0f);
    streamNoise (state, p, 2);
}

// A loud burst, then silence: the filters' tails decay into denormal territory unless flushed.
void decayingTail (benchmark::State& state)
{
    PhaserProcessor p;
    setPlain (p, "feedback", 90.0f);
    p.prepareToPlay (fs, blockSize);
    const auto loud = noise (blockSize, 0.9f);
    juce::AudioBuffer<float> block (2, blockSize);
    juce::MidiBuffer midi;

    for (auto _ : state)
    {
        state.PauseTiming();
        block.makeCopyOf (loud);
        p.processBlock (block, midi);
        block.clear();
        state.ResumeTiming();

        for (int i = 0; i < 200; ++i)  // about two seconds of silence
        {
            block.clear();
            p.processBlock (block, midi);
        }
    }
    report (state, 200);
}
} // namespace

BENCHMARK (processBlock)
    ->ArgNames ({ "mode", "stages", "generic" })
    ->ArgsProduct ({ { 0, 1, 2 }, { 0, 2, 3, 5 }, { 0 } })  // Classic, Dual, Barber x 4, 8, 12, 24 stages
    ->Args ({ 0, 2, 1 })                                    // Classic 8 on any x86-64
    ->Unit (benchmark::kMicrosecond);
BENCHMARK (processBlockAtQuality)
    ->ArgNames ({ "stages", "quality", "fir" })
    ->ArgsProduct ({ { 2, 3 }, { 0, 1, 2 }, { 0 } })  // Classic 8 and 12 at Standard, 2x, 4x
    ->ArgsProduct ({ { 2, 3 }, { 1, 2 }, { 1 } })     // the same with the FIR filters
    ->Unit (benchmark::kMicrosecond);
BENCHMARK (processBlockWithKey)
    ->ArgNames ({ "quality", "key" })
    ->ArgsProduct ({ { 0, 1, 2 }, { 0, 1 } })
    ->Unit (benchmark::kMicrosecond);
BENCHMARK (decayingTail)->Unit (benchmark::kMillisecond);

int main (int argc, char** argv)
{
    prepareHeadlessDisplay();
    juce::ScopedJuceInitialiser_GUI juce;
    benchmark::Initialize (&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
