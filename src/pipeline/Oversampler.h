#pragma once

#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

// The filters around the road at 2x and 4x: the input is up-sampled, the road runs at the higher rate
// on the result, and the mixed output is down-sampled. Dry and wet both pass through here, so they
// stay aligned. Standard quality never comes here.
class Oversampler
{
public:
    enum class Filter
    {
        linearPhaseFir,  // JUCE's equiripple half-band FIR stages: ten times the latency, more CPU
        polyphaseIir     // polyphase all-pass IIR half-band stages: what the plug-in uses
    };

    static constexpr int kQualities = 3;  // Standard, 2x, 4x

    explicit Oversampler (Filter = Filter::polyphaseIir);
    ~Oversampler();
    Oversampler (Oversampler&&) noexcept;
    Oversampler& operator= (Oversampler&&) noexcept;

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

    // After how many host samples the IIR stages' memories too small to hear go to zero. JUCE's way,
    // 0, does it after every block, so the output depends on the block size by a few 1e-8; a fixed
    // period, counted from the last reset whatever the blocks, makes it depend on nothing.
    void snapEvery (int hostSamples) { snapPeriod = std::max (0, hostSamples); }

    // Up-samples n host samples (n <= maxBlock) of two channels; the returned block holds
    // factor x n samples, to be processed in place and handed back through down().
    juce::dsp::AudioBlock<float> up (int quality, const float* const* channels, int n);

    // Down-samples the processed block of the last up() into n host samples of two channels.
    void down (int quality, float* const* channels, int n);

    // One 2x half-band stage of the IIR chains: two all-pass paths, one per output phase, with the
    // two sides and the two paths in the four lanes of one vector. The same arithmetic as JUCE's
    // polyphase IIR stage, sample for sample, at a fraction of its cost.
    class HalfBand
    {
    public:
        using V4 = float __attribute__ ((vector_size (16)));

        // JUCE's design for the stage at this position in a chain (its standard quality).
        explicit HalfBand (int position);

        void reset();

        // n samples of two sides in, 2n out; and back. snap: memories too small to hear go to zero
        // afterwards.
        void up (const float* inL, const float* inR, float* outL, float* outR, int n, bool snap);
        void down (const float* inL, const float* inR, float* outL, float* outR, int n, bool snap);

    private:
        struct Paths
        {
            Paths (float transitionWidth, float stopbandDb);
            void reset();
            void snapToZero();

            // Per section, the coefficients of the lanes: left and right of the direct path, then of
            // the delayed path. When the delayed path is one section shorter, its lanes skip the
            // last section.
            std::vector<V4> alpha, state;
            int bothPaths = 0;
            bool directOnlyLast = false;
        };

        Paths forUp, forDown;
        float downDelay[2] {};  // the delayed path's last output per side
    };

private:
    juce::dsp::Oversampling<float>& chain (int quality) { return *chains[quality - 1]; }

    // How many of the next `left` host samples to process before the memories may snap to zero, and
    // whether they do after them; `count` is the host samples since the last snap.
    std::pair<int, bool> nextPiece (int left, int& count) const;

    // The filters' own delay is fractional; a first-order Thiran all-pass after the down-sampling
    // brings it to the next whole sample (as JUCE's integer-latency option does, without its
    // general-purpose delay line, which cost as much as the filters themselves).
    struct WholeSampleDelay
    {
        void setDelay (float fraction);
        void reset() { x1[0] = x1[1] = y1[0] = y1[1] = 0.0f; }
        void process (float* left, float* right, int n);

        float fraction = 0.0f, alpha = 0.0f;
        float x1[2] {}, y1[2] {};
    };

    Filter kind;
    std::unique_ptr<juce::dsp::Oversampling<float>> chains[kQualities - 1];  // the FIR kind
    std::vector<HalfBand> iirStages[kQualities - 1];                           // the IIR kind
    float chainLatency[kQualities - 1] {};  // before the delay to the whole sample, in host samples
    WholeSampleDelay toWhole[kQualities - 1];
    juce::AudioBuffer<float> rates[kQualities - 1];  // the IIR kind's signal at 2x and 4x
    int prepared = 0;
    int snapPeriod = 0;
    int upSinceSnap[kQualities - 1] {}, downSinceSnap[kQualities - 1] {};
};
