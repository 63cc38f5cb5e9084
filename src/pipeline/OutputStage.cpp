/*
 * Finishes the wet signal in place: matches its loudness to the dry signal, crossfades to dry for
 * comparison, applies the output gain and returns the peak. The match follows running averages of
 * dry and wet power, kept from block to block. setRate has to come before process, because the
 * glide lengths and the averaging depend on the rate.
 */
#include "pipeline/OutputStage.h"

#include <cstring>

#include "pipeline/Decibels.h"

void OutputStage::setRate (double rate)
{
    outputGain.reset (rate, 0.03);
    compareMix.reset (rate, 0.02);
    matchGain.reset (rate, 0.3);
    // Decay per sample for a two-second time constant: at 48000 Hz an old level falls to about 37%
    // after 96000 samples.
    powerCoef = std::exp (-1.0 / (2.0 * rate));
}

// Sets the gains at once, so a run starts without a glide from earlier settings. With both
// averages at zero the match stays at 1 until there is power to compare.
void OutputStage::reset (const Listening& listening)
{
    outputGain.setCurrentAndTargetValue (decibels::toGain (listening.outputDb));
    compareMix.setCurrentAndTargetValue (listening.compare ? 1.0f : 0.0f);
    matchGain.setCurrentAndTargetValue (1.0f);
    powerDry = powerWet = 0.0;
}

float OutputStage::process (float* wetL, float* wetR, const float* dryL, const float* dryR, int n,
                            double drySquares, double wetSquares, bool held, const Listening& listening)
{
    // The sums cover both sides, hence 2n; n must be above zero.
    const double meanDry = drySquares / (2.0 * n);
    const double meanWet = wetSquares / (2.0 * n);

    // Two-second averages, frozen while the input is silent, and through a block that had to be
    // clipped: a burst beyond any music would otherwise hold the match at its limit for as long as
    // a two-second average takes to forget a level thousands of times the music's.
    if (meanDry > 1e-7 && ! held)
    {
        // Raising the decay to the block length makes the average independent of block size: two
        // blocks of 256 at one level act as one of 512.
        const double decay = std::pow (powerCoef, (double) n);
        powerDry = meanDry + (powerDry - meanDry) * decay;
        powerWet = meanWet + (powerWet - meanWet) * decay;
    }

    float matchTarget = 1.0f;
    // The root turns a power ratio into a gain: dry 0.04 over wet 0.01 gives 2, about +6 dB. The
    // limits are -24 and +24 dB, and the floors keep near-silence from setting the gain.
    if (listening.gainMatch && powerDry > 1e-7 && powerWet > 1e-9)
        matchTarget = (float) juce::jlimit (0.0630957261, 15.848933, std::sqrt (powerDry / powerWet));

    matchGain.setTargetValue (matchTarget);
    compareMix.setTargetValue (listening.compare ? 1.0f : 0.0f);
    outputGain.setTargetValue (decibels::toGain (listening.outputDb));

    float peak = 0.0f;
    auto apply = [&] (int i, float m, float c, float o) {
        // The match gain touches only the wet part, so a full compare gives the dry signal at the
        // output gain alone.
        wetL[i] = (wetL[i] * (1.0f - c) * m + dryL[i] * c) * o;
        wetR[i] = (wetR[i] * (1.0f - c) * m + dryR[i] * c) * o;
        peak = std::max ({ peak, std::abs (wetL[i]), std::abs (wetR[i]) });
    };

    int i = 0;
    if (matchGain.isSmoothing() || compareMix.isSmoothing() || outputGain.isSmoothing())
    {
        // Each smoother advances once per sample and serves both sides, which keeps them on the
        // same gain.
        for (; i < n; ++i)
            apply (i, matchGain.getNextValue(), compareMix.getNextValue(), outputGain.getNextValue());
    }
    else
    {
        // Nothing gliding: the same three gains for the whole block, four samples at a time.
        const float m = matchGain.getTargetValue(), c = compareMix.getTargetValue(), o = outputGain.getTargetValue();
        using Vec4f = float __attribute__ ((vector_size (16)));
        const Vec4f vm { m, m, m, m }, vc { c, c, c, c }, vo { o, o, o, o }, vk { 1.0f - c, 1.0f - c, 1.0f - c, 1.0f - c };
        Vec4f peaks {};

        for (; i + 4 <= n; i += 4)
        {
            for (auto [wet, dry] : { std::pair (wetL, dryL), std::pair (wetR, dryR) })
            {
                Vec4f w, d;
                // Copying through memcpy asks no 16-byte alignment of the buffers.
                std::memcpy (&w, wet + i, sizeof w);
                std::memcpy (&d, dry + i, sizeof d);
                const Vec4f out = (w * vk * vm + d * vc) * vo;
                std::memcpy (wet + i, &out, sizeof out);
                const Vec4f magnitude = out < 0.0f ? -out : out;
                peaks = peaks < magnitude ? magnitude : peaks;
            }
        }

        // Assigned before the tail loop, where apply raises it further for the last one to three
        // samples.
        peak = std::max ({ peaks[0], peaks[1], peaks[2], peaks[3] });
        for (; i < n; ++i)
            apply (i, m, c, o);
    }

    // Reports the gain reached so far in the glide, not its target.
    matchingDb = listening.gainMatch ? decibels::ofGain (matchGain.getCurrentValue()) : 0.0f;
    return peak;
}
