#include "pipeline/Oversampler.h"

#include <algorithm>
#include <cmath>

namespace
{
// JUCE's standard (not maximum) quality for the stage at a position in a chain: it meets the
// aliasing we aim for with fewer all-pass sections, so it costs less.
struct StageDesign
{
    float widthUp, stopbandUp, widthDown, stopbandDown;
};

StageDesign designFor (int position)
{
    const float first = position == 0 ? 0.5f : 1.0f;
    return { 0.12f * first, -70.0f + 8.0f * (float) position, 0.15f * first, -60.0f + 8.0f * (float) position };
}
} // namespace

//==============================================================================
Oversampler::HalfBand::Paths::Paths (float width, float stopband)
{
    const auto design = juce::dsp::FilterDesign<float>::designIIRLowpassHalfBandPolyphaseAllpassMethod (width, stopband);

    // The direct path's sections, then the delayed path's after its leading one-sample delay.
    std::vector<float> direct, delayed;
    for (int i = 0; i < design.directPath.size(); ++i)
        direct.push_back (design.directPath.getObjectPointer (i)->coefficients[0]);
    for (int i = 1; i < design.delayedPath.size(); ++i)
        delayed.push_back (design.delayedPath.getObjectPointer (i)->coefficients[0]);

    // JUCE splits the sections the same way: the direct path has the odd one.
    jassert (direct.size() == delayed.size() || direct.size() == delayed.size() + 1);
    bothPaths = (int) delayed.size();
    directOnlyLast = direct.size() > delayed.size();

    for (size_t i = 0; i < direct.size(); ++i)
    {
        const float d = direct[i], e = i < delayed.size() ? delayed[i] : 0.0f;
        alpha.push_back (V4 { d, d, e, e });
    }
    state.assign (alpha.size(), V4 {});
}

void Oversampler::HalfBand::Paths::reset() { std::fill (state.begin(), state.end(), V4 {}); }

// As JUCE does after each block: memories too small to hear go to zero rather than decay for ever.
void Oversampler::HalfBand::Paths::snapToZero()
{
    for (auto& v : state)
        for (int lane = 0; lane < 4; ++lane)
            if (! (v[lane] < -1.0e-8f || v[lane] > 1.0e-8f))
                v[lane] = 0.0f;
}

Oversampler::HalfBand::HalfBand (int position)
    : forUp (designFor (position).widthUp, designFor (position).stopbandUp)
    , forDown (designFor (position).widthDown, designFor (position).stopbandDown)
{
}

void Oversampler::HalfBand::reset()
{
    forUp.reset();
    forDown.reset();
    downDelay[0] = downDelay[1] = 0.0f;
}

namespace
{
using V4 = Oversampler::HalfBand::V4;

// The sections of both paths on four lanes: out = a x + s, s = x - a out, section after section.
inline V4 allpasses (const V4* alpha, V4* state, int bothPaths, bool directOnlyLast, V4 x)
{
    for (int n = 0; n < bothPaths; ++n)
    {
        const V4 y = alpha[n] * x + state[n];
        state[n] = x - alpha[n] * y;
        x = y;
    }

    if (directOnlyLast)
    {
        const V4 y = alpha[bothPaths] * x + state[bothPaths];
        state[bothPaths] = x - alpha[bothPaths] * y;
        x = V4 { y[0], y[1], x[2], x[3] };  // the delayed path has no such section
    }

    return x;
}
} // namespace

void Oversampler::HalfBand::up (const float* inL, const float* inR, float* outL, float* outR, int n,
                                bool snap)
{
    auto& p = forUp;
    V4* state = p.state.data();
    const V4* alpha = p.alpha.data();

    for (int i = 0; i < n; ++i)
    {
        const V4 y = allpasses (alpha, state, p.bothPaths, p.directOnlyLast, V4 { inL[i], inR[i], inL[i], inR[i] });
        outL[2 * i] = y[0];
        outR[2 * i] = y[1];
        outL[2 * i + 1] = y[2];
        outR[2 * i + 1] = y[3];
    }

    if (snap)
        p.snapToZero();
}

void Oversampler::HalfBand::down (const float* inL, const float* inR, float* outL, float* outR, int n,
                                  bool snap)
{
    auto& p = forDown;
    V4* state = p.state.data();
    const V4* alpha = p.alpha.data();
    float delayL = downDelay[0], delayR = downDelay[1];

    for (int i = 0; i < n; ++i)
    {
        const V4 x { inL[2 * i], inR[2 * i], inL[2 * i + 1], inR[2 * i + 1] };
        const V4 y = allpasses (alpha, state, p.bothPaths, p.directOnlyLast, x);
        outL[i] = (delayL + y[0]) * 0.5f;
        outR[i] = (delayR + y[1]) * 0.5f;
        delayL = y[2];
        delayR = y[3];
    }

    downDelay[0] = delayL;
    downDelay[1] = delayR;
    if (snap)
        p.snapToZero();
}

//==============================================================================
Oversampler::Oversampler (Filter f)
    : kind (f)
{
    const auto type = f == Filter::polyphaseIir ? juce::dsp::Oversampling<float>::filterHalfBandPolyphaseIIR
                                                : juce::dsp::Oversampling<float>::filterHalfBandFIREquiripple;

    for (int q = 1; q < kQualities; ++q)
    {
        // JUCE's chain: the FIR kind runs through it; for the IIR kind it gives the latency of the
        // same stages, which run here.
        auto juceChain = std::make_unique<juce::dsp::Oversampling<float>> (2, (size_t) q, type, false, false);
        chainLatency[q - 1] = juceChain->getLatencyInSamples();

        if (f == Filter::polyphaseIir)
            for (int position = 0; position < q; ++position)
                iirStages[q - 1].emplace_back (position);
        else
            chains[q - 1] = std::move (juceChain);

        // Whole-sample latency, so that the host can compensate it exactly: the rest of the next
        // whole sample is added after the down-sampling.
        const float latency = chainLatency[q - 1];
        float fraction = 1.0f - (latency - std::floor (latency));
        if (fraction > 0.9999f)
            fraction = 0.0f;
        else if (fraction < 0.618f)
            fraction += 1.0f;  // the all-pass's phase is flattest between 0.618 and 1.618 samples
        toWhole[q - 1].setDelay (fraction);
    }
}

Oversampler::~Oversampler() = default;
Oversampler::Oversampler (Oversampler&&) noexcept = default;
Oversampler& Oversampler::operator= (Oversampler&&) noexcept = default;

void Oversampler::WholeSampleDelay::setDelay (float d)
{
    fraction = d;
    alpha = (1.0f - d) / (1.0f + d);
}

void Oversampler::WholeSampleDelay::process (float* left, float* right, int n)
{
    if (fraction <= 0.0f)
        return;

    // y[n] = x[n-1] + alpha (x[n] - y[n-1]) on both sides, interleaved so the two recursions overlap.
    float xl = x1[0], xr = x1[1], yl = y1[0], yr = y1[1];
    for (int i = 0; i < n; ++i)
    {
        const float l = left[i], r = right[i];
        yl = xl + alpha * (l - yl);
        yr = xr + alpha * (r - yr);
        xl = l;
        xr = r;
        left[i] = yl;
        right[i] = yr;
    }
    x1[0] = xl;
    x1[1] = xr;
    y1[0] = yl;
    y1[1] = yr;
}

void Oversampler::prepare (int maxBlock)
{
    // The buffers only grow: preparing again for the same or a smaller block allocates nothing.
    if (maxBlock > prepared || prepared == 0)
    {
        prepared = std::max ({ 1, maxBlock, prepared });
        for (int q = 1; q < kQualities; ++q)
        {
            if (chains[q - 1] != nullptr)
                chains[q - 1]->initProcessing ((size_t) prepared);
            rates[q - 1].setSize (2, factor (q) * prepared);
        }
    }

    for (int q = 1; q < kQualities; ++q)
        reset (q);
}

int Oversampler::latency (int quality) const
{
    if (quality <= 0)
        return 0;
    return (int) std::lround (chainLatency[quality - 1] + toWhole[quality - 1].fraction);
}

void Oversampler::reset (int quality)
{
    if (quality <= 0)
        return;

    if (chains[quality - 1] != nullptr)
        chain (quality).reset();
    for (auto& stage : iirStages[quality - 1])
        stage.reset();
    toWhole[quality - 1].reset();
    upSinceSnap[quality - 1] = downSinceSnap[quality - 1] = 0;
}

std::pair<int, bool> Oversampler::nextPiece (int left, int& count) const
{
    if (snapPeriod == 0)
        return { left, true };

    const int piece = std::min (left, snapPeriod - count);
    count += piece;
    const bool snap = count == snapPeriod;
    if (snap)
        count = 0;
    return { piece, snap };
}

juce::dsp::AudioBlock<float> Oversampler::up (int quality, const float* const* channels, int n)
{
    if (chains[quality - 1] != nullptr)
        return chain (quality).processSamplesUp (juce::dsp::AudioBlock<const float> (channels, 2, (size_t) n));

    // Stage by stage, each doubling the rate: 2x into the first rate buffer, 4x into the second; in
    // pieces that end where the memories snap.
    for (int done = 0; done < n;)
    {
        const auto [piece, snap] = nextPiece (n - done, upSinceSnap[quality - 1]);
        const float* inL = channels[0] + done;
        const float* inR = channels[1] + done;
        for (int s = 0; s < quality; ++s)
        {
            float* outL = rates[s].getWritePointer (0, (done << s) * 2);
            float* outR = rates[s].getWritePointer (1, (done << s) * 2);
            iirStages[quality - 1][(size_t) s].up (inL, inR, outL, outR, piece << s, snap);
            inL = outL;
            inR = outR;
        }
        done += piece;
    }

    return juce::dsp::AudioBlock<float> (rates[quality - 1].getArrayOfWritePointers(), 2,
                                         (size_t) (n << quality));
}

void Oversampler::down (int quality, float* const* channels, int n)
{
    if (chains[quality - 1] != nullptr)
    {
        juce::dsp::AudioBlock<float> block (channels, 2, (size_t) n);
        chain (quality).processSamplesDown (block);
    }
    else
    {
        // Back down stage by stage: 4x into the 2x buffer, 2x into the host's samples; in pieces
        // that end where the memories snap.
        for (int done = 0; done < n;)
        {
            const auto [piece, snap] = nextPiece (n - done, downSinceSnap[quality - 1]);
            for (int s = quality - 1; s >= 0; --s)
            {
                const int at = done << s;
                const auto& from = rates[s];
                float* outL = s == 0 ? channels[0] + done : rates[s - 1].getWritePointer (0, at);
                float* outR = s == 0 ? channels[1] + done : rates[s - 1].getWritePointer (1, at);
                iirStages[quality - 1][(size_t) s].down (from.getReadPointer (0, at * 2),
                                                         from.getReadPointer (1, at * 2), outL, outR,
                                                         piece << s, snap);
            }
            done += piece;
        }
    }

    toWhole[quality - 1].process (channels[0], channels[1], n);
}
