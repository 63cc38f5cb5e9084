#include "processor/Oversampler.h"

#include <algorithm>
#include <cmath>

Oversampler::Oversampler (Filter f)
    : kind (f)
{
    const auto type = f == Filter::polyphaseIir ? juce::dsp::Oversampling<float>::filterHalfBandPolyphaseIIR
                                                : juce::dsp::Oversampling<float>::filterHalfBandFIREquiripple;

    // JUCE's standard (not maximum) quality: it meets the aliasing we aim for with fewer all-pass
    // sections, so it costs less. Whole-sample latency, so that the host can compensate it exactly.
    for (int q = 1; q < kQualities; ++q)
        chains[q - 1] = std::make_unique<juce::dsp::Oversampling<float>> (2, (size_t) q, type, false, true);
}

void Oversampler::prepare (int maxBlock)
{
    // The chains only grow: preparing again for the same or a smaller block allocates nothing.
    if (maxBlock > prepared || prepared == 0)
    {
        prepared = std::max ({ 1, maxBlock, prepared });
        for (auto& c : chains)
            c->initProcessing ((size_t) prepared);
    }

    for (auto& c : chains)
        c->reset();
}

int Oversampler::latency (int quality) const
{
    if (quality <= 0)
        return 0;
    return (int) std::lround (chains[quality - 1]->getLatencyInSamples());
}

void Oversampler::reset (int quality)
{
    if (quality > 0)
        chain (quality).reset();
}

juce::dsp::AudioBlock<float> Oversampler::up (int quality, const float* const* channels, int n)
{
    return chain (quality).processSamplesUp (juce::dsp::AudioBlock<const float> (channels, 2, (size_t) n));
}

void Oversampler::down (int quality, float* const* channels, int n)
{
    juce::dsp::AudioBlock<float> block (channels, 2, (size_t) n);
    chain (quality).processSamplesDown (block);
}
