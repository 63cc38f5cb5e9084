/*
 * Copies the host's channels into the engine's own buffers and replaces samples that could upset
 * later stages. The main input goes identically to the dry and the work buffer, and is measured in
 * the same pass after limiting, so the peak and power describe what the engine receives. The key
 * goes to its own two buffers, with non-finite samples silenced and nothing measured.
 */
#include "pipeline/InputStage.h"

#include <algorithm>
#include <cmath>
#include <limits>

InputStage::Reading InputStage::take (const float* const* channels, int numChannels, bool silent, int n,
                                      float* const dry[2], float* const work[2])
{
    Reading result;

    for (int side = 0; side < 2; ++side)
    {
        float* d = dry[side];
        float* w = work[side];

        if (silent || numChannels <= 0)
        {
            std::fill (d, d + n, 0.0f);
            std::fill (w, w + n, 0.0f);
            continue;
        }

        // With one channel both sides read channel 0, and its squares count twice; channels after
        // the second are not read.
        const float* in = channels[std::min (side, numChannels - 1)];
        // Separate totals for four lanes let groups of four samples be worked independently; the
        // leftover samples go to lane 0.
        float peaks[4] = {};
        double squares[4] = {};
        bool beyond[4] = {};

        auto take = [&] (int i, int lane) {
            const float v = in[i];
            const float magnitude = std::abs (v);
            // NaN fails both comparisons and infinity the second, so either becomes 0 without
            // counting as clipped; -20 becomes -16 and does count.
            const bool clip = magnitude > kCeiling && magnitude <= std::numeric_limits<float>::max();
            const float x = magnitude <= kCeiling ? v : clip ? std::copysign (kCeiling, v) : 0.0f;
            d[i] = w[i] = x;
            peaks[lane] = std::max (peaks[lane], std::abs (x));
            squares[lane] += (double) x * (double) x;
            beyond[lane] = beyond[lane] || clip;
        };

        int i = 0;
        for (; i + 4 <= n; i += 4)
            for (int lane = 0; lane < 4; ++lane)
                take (i + lane, lane);
        for (; i < n; ++i)
            take (i, 0);

        result.peak = std::max ({ result.peak, peaks[0], peaks[1], peaks[2], peaks[3] });
        result.squares += (squares[0] + squares[1]) + (squares[2] + squares[3]);
        result.clipped = result.clipped || beyond[0] || beyond[1] || beyond[2] || beyond[3];
    }

    return result;
}

void InputStage::takeKey (const float* const* channels, int numChannels, int n, float* const to[2])
{
    for (int side = 0; side < 2; ++side)
    {
        float* out = to[side];

        if (numChannels <= 0)
        {
            std::fill (out, out + n, 0.0f);
            continue;
        }

        const float* from = channels[std::min (side, numChannels - 1)];
        for (int i = 0; i < n; ++i)
            out[i] = std::abs (from[i]) <= std::numeric_limits<float>::max() ? from[i] : 0.0f;
    }
}
