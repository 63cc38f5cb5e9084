#pragma once

#include <juce_dsp/juce_dsp.h>

#include <memory>

// The filters around the road at 2x and 4x: the input is up-sampled, the road runs at the higher rate
// on the result, and the mixed output is down-sampled. Dry and wet both pass through here, so they
// stay aligned. Standard quality never comes here.
class Oversampler
{
public:
    enum class Filter
    {
        linearPhaseFir,  // JUCE's equiripple half-band FIR stages: ten times the latency, more CPU
        polyphaseIir     // JUCE's polyphase all-pass IIR stages: what the plug-in uses
    };

    static constexpr int kQualities = 3;  // Standard, 2x, 4x

    explicit Oversampler (Filter = Filter::polyphaseIir);

    static int factor (int quality) { return 1 << quality; }

    Filter filter() const { return kind; }

    // Sizes both chains for blocks of up to maxBlock host samples (they only grow) and clears them;
    // processing allocates nothing.
    void prepare (int maxBlock);
    int maxBlock() const { return prepared; }

    // The delay the chain of a quality adds, in host samples (whole samples; 0 at Standard).
    int latency (int quality) const;

    // Filter memories of a quality back to silence.
    void reset (int quality);

    // Up-samples n host samples (n <= maxBlock) of two channels; the returned block holds
    // factor x n samples, to be processed in place and handed back through down().
    juce::dsp::AudioBlock<float> up (int quality, const float* const* channels, int n);

    // Down-samples the processed block of the last up() into n host samples of two channels.
    void down (int quality, float* const* channels, int n);

private:
    juce::dsp::Oversampling<float>& chain (int quality) { return *chains[quality - 1]; }

    Filter kind;
    std::unique_ptr<juce::dsp::Oversampling<float>> chains[kQualities - 1];
    int prepared = 0;
};
