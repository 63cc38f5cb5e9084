/*
 * Runs stereo blocks in place: each sample updates the level envelopes, goes through one or two
 * all-pass cascades per side, then is filtered, ducked and mixed with the dry signal. Every 16
 * samples controlUpdate moves the sweep and gives the cascades new targets. The finished block
 * goes through outputStage for gain matching, dry compare and output gain. prepare comes first,
 * and blocks must follow in order, since phases, filters and smoothers carry over from one to the
 * next.
 */
#pragma once

#include <cmath>
#include <cstdint>
#include <optional>
#include <vector>

#include <juce_audio_basics/juce_audio_basics.h>

#include "engine/Cascade.h"
#include "engine/Character.h"
#include "engine/Modulation.h"
#include "engine/Params.h"

// The phaser's audio path written the plain way: one sample at a time, one side after the other,
// one stage after the other, with the library's tanh and no shortcuts. The optimised engine in
// PhaserProcessor is held against it.
class ReferencePhaser
{
public:
    struct Listening
    {
        float outputDb = 0.0f;
        bool compare = false;
        bool gainMatch = false;
    };

    // Puts all running state back to fixed values, the random seed included, so the same input
    // after a prepare gives the same output. Output gain and compare start at the given settings
    // instead of gliding to them.
    void prepare (double sampleRate, const Listening& listening)
    {
        fs = sampleRate;
        for (int c = 0; c < 4; ++c)
            cascades[c].prepare (fs, ph::kDetune[c]);
        lfoPhase = 0.0;
        lfoPhase2 = 0.37;
        env = envSmooth = duckEnv = 0.0;
        randPrev[0] = randPrev[1] = 0.5;
        randNext[0] = 0.3;
        randNext[1] = 0.7;
        duckGain = 1.0;
        // Negative means not set yet: the first block then takes its mix at once instead of fading
        // in.
        mixSmoothed = -1.0;
        toneLp[0] = toneLp[1] = toneHp[0] = toneHp[1] = 0.0;
        rngState = 19088743u;
        countdown = 0;
        firstUpdate = true;

        outputGain.reset (fs, 0.03);
        compareMix.reset (fs, 0.02);
        gainMatch.reset (fs, 0.3);
        outputGain.setCurrentAndTargetValue (gainOf (listening.outputDb));
        compareMix.setCurrentAndTargetValue (listening.compare ? 1.0f : 0.0f);
        gainMatch.setCurrentAndTargetValue (1.0f);
        powerDry = powerWet = 0.0;
        // Decay per sample for a time constant of two seconds.
        powerCoef = std::exp (-1.0 / (2.0 * fs));
    }

    // One block of stereo audio, in place. lockPhase: the phase the host position sets, if any.
    void process (float* left, float* right, int n, const ph::Params& p, const Listening& listening,
                  std::optional<double> lockPhase = {})
    {
        // Expected in 0..1, as the wrap in controlUpdate subtracts 1 only once. It takes effect at
        // the next control update, which first advances it by one step.
        if (lockPhase)
            lfoPhase = *lockPhase;

        const int S = std::clamp (p.stages, 2, 24);
        const double d = 1.0 + 4.0 * p.warmth;
        const double f = std::clamp ((double) p.feedback, -0.95, 0.95);
        // Mode 1 runs two cascades in series, so each gets less feedback.
        const double g = p.mode == 1 ? f * 0.75 : f;
        const double tone = p.tone;
        // Tone runs from -1 to 1. Below 0 the low-pass falls from 18 kHz to 1.5 kHz at -1; above 0
        // the high-pass rises from 20 Hz to 500 Hz at 1.
        const double lpHz = tone < 0.0 ? 18000.0 * std::pow (1.0 / 12.0, -tone) : 20000.0;
        const double hpHz = tone > 0.0 ? 20.0 * std::pow (25.0, tone) : 0.0;
        const double lpCoef = 1.0 - std::exp (-2.0 * M_PI * std::min (0.45 * fs, lpHz) / fs);
        const double hpCoef = hpHz > 0.0 ? 1.0 - std::exp (-2.0 * M_PI * hpHz / fs) : 0.0;
        const double duckRel = std::exp (-1.0 / (0.25 * fs));
        const double gc = std::clamp (g, -0.9, 0.9);
        // Estimated wet power for this feedback, used to level the mix below: 1 at no feedback,
        // about 1.79 at 0.45. Two cascades in series square it.
        const double pw = std::pow ((1.0 + gc) / (1.0 - gc), 0.6);
        const double comp = p.mode == 1 ? pw * pw : pw;
        const double attack = std::exp (-1.0 / (0.004 * fs)), release = std::exp (-1.0 / (0.18 * fs));

        if (mixSmoothed < 0.0)
            mixSmoothed = p.mix;

        // The loop overwrites its input, and outputStage still needs the dry signal.
        std::vector<float> dryL (left, left + n), dryR (right, right + n);

        for (int i = 0; i < n; ++i)
        {
            const double x[2] = { left[i], right[i] };
            const double peak = std::max (std::fabs (x[0]), std::fabs (x[1]));
            env = peak + (env - peak) * (peak > env ? attack : release);
            // Jumps to a new peak at once and falls back over 250 ms, unlike env, which takes 4 ms
            // to rise.
            duckEnv = duckEnv < peak ? peak : peak + (duckEnv - peak) * duckRel;

            // True on the first sample and then on every 16th: 15 is tested and counted down to 0,
            // which fires again. The count carries over between blocks, so block size does not
            // move the updates. The 16 in controlUpdate must match.
            if (countdown-- <= 0)
            {
                countdown = 15;
                controlUpdate (p, S);
            }

            double wet[2];
            for (int side = 0; side < 2; ++side)
            {
                // Cascades 0 and 1 belong to the left side, 2 and 3 to the right.
                auto& a = cascades[side * 2];
                auto& b = cascades[side * 2 + 1];
                double y;
                if (p.mode == 1)
                {
                    y = section (b, section (a, x[side], g, d, S), g, d, S);
                }
                else if (p.mode == 2)
                {
                    const double ya = section (a, x[side], g, d, S);
                    const double yb = section (b, x[side], g, d, S);
                    // Targets change only every 16 samples; this smooths the steps between them.
                    barberWeight[side * 2] += 0.02 * (barberTarget[side * 2] - barberWeight[side * 2]);
                    barberWeight[side * 2 + 1] += 0.02 * (barberTarget[side * 2 + 1] - barberWeight[side * 2 + 1]);
                    y = barberWeight[side * 2] * ya + barberWeight[side * 2 + 1] * yb;
                }
                else
                {
                    y = section (a, x[side], g, d, S);
                }

                toneLp[side] += lpCoef * (y - toneLp[side]);
                wet[side] = toneLp[side];
                if (hpCoef > 0.0)
                {
                    // The high-pass is the low-passed signal less a slower low-pass of itself.
                    toneHp[side] += hpCoef * (toneLp[side] - toneHp[side]);
                    wet[side] = toneLp[side] - toneHp[side];
                }
            }

            // 0 at -42 dB and below, 1 at -12 dB and above; the small offset keeps the logarithm
            // finite on silence. With duck at 1 and t at 1 the wet gain heads for 0.1, which
            // duckDb reports as 20.
            const double t = std::clamp ((20.0 * std::log10 (duckEnv + 1e-9) + 42.0) / 30.0, 0.0, 1.0);
            duckGain += 0.002 * ((1.0 - 0.9 * p.duck * t) - duckGain);
            mixSmoothed += 0.002 * (p.mix - mixSmoothed);
            const double w = mixSmoothed * duckGain;
            // Keeps the power level as the mix moves, taking dry and wet as unrelated: w = 0 gives
            // 1, w = 0.5 with comp = 1 gives about 1.41.
            const double norm = 1.0 / std::sqrt (std::max (0.05, (1.0 - w) * (1.0 - w) + w * w * comp));
            left[i] = (float) ((x[0] * (1.0 - w) + wet[0] * w) * norm);
            right[i] = (float) ((x[1] * (1.0 - w) + wet[1] * w) * norm);
        }

        duckDb = (float) (-20.0 * std::log10 (std::max (duckGain, 0.0001)));
        outputStage (left, right, dryL.data(), dryR.data(), n, listening);
    }

    // Readouts of the latest state; the sweep values follow the left side only.
    float sweepHzA = 500.0f, sweepHzB = 500.0f, sweepWeightA = 1.0f, sweepWeightB = 0.0f, duckDb = 0.0f, gainMatchDb = 0.0f;

private:
    static float gainOf (float dB) { return dB > -100.0f ? std::pow (10.0f, dB / 20.0f) : 0.0f; }

    static double section (ph::Cascade& c, double x, double g, double d, int S)
    {
        // Feedback comes from the state left by the previous sample, so the loop needs no solving,
        // and tanh keeps it within plus or minus g.
        const double t = std::tanh (c.fbState) * g;
        double v = x + t;
        // Dividing by the drive keeps quiet signals at unity gain, while loud ones level off at
        // 1/d: 0.2 at full warmth.
        if (d > 1.0001)
            v = std::tanh (v * d) / d;
        for (int k = 0; k < S; ++k)
        {
            // Coefficients glide by one step per call, so each running cascade must go through
            // here exactly once per sample.
            c.coef[k] += c.inc[k];
            // First-order all-pass: it shifts phase and leaves the level alone. Notches appear
            // only once its output is mixed with the dry signal.
            const double y = c.coef[k] * v + c.x1[k] - c.coef[k] * c.y1[k];
            c.x1[k] = v;
            c.y1[k] = y;
            v = y;
        }
        c.fbState += c.fbCoef * (v - c.fbState);
        return v + t;
    }

    void controlUpdate (const ph::Params& p, int S)
    {
        const double inc = p.rate * 16.0 / fs;
        const double old = lfoPhase;
        lfoPhase += inc;
        if (lfoPhase >= 1.0)
            lfoPhase -= 1.0;
        // A phase lower than before means the cycle wrapped: the old goals become the starting
        // points and two new ones are drawn, each in 0.1..0.9. The 32-bit overflow is part of the
        // generator.
        if (lfoPhase < old)
        {
            randPrev[0] = randNext[0];
            randPrev[1] = randNext[1];
            const std::uint32_t a = rngState * 1664525u + 1013904223u;
            const std::uint32_t b = a * 1664525u + 1013904223u;
            randNext[0] = 0.1 + 0.8 * (double) (a >> 8) / 16777216.0;
            randNext[1] = 0.1 + 0.8 * (double) (b >> 8) / 16777216.0;
            rngState = b;
        }
        lfoPhase2 += 0.618 * inc;
        if (lfoPhase2 >= 1.0)
            lfoPhase2 -= 1.0;
        envSmooth += 0.35 * (env - envSmooth);

        // The very first update asks for a ramp of one sample; later ones spread the move over the
        // 16 samples until the next.
        const int ramp = firstUpdate ? 1 : 16;
        // Center 0 gives 80 Hz, 0.45 about 465 Hz and 1 gives 4 kHz. Depth is in octaves to either
        // side, 0.25 to 4.
        const double centre = 80.0 * std::pow (50.0, (double) p.center);
        const double depthOct = 0.25 + 3.75 * (double) p.depth;
        auto frac = [] (double v) { return v - std::floor (v); };

        for (int side = 0; side < 2; ++side)
        {
            auto& a = cascades[side * 2];
            auto& b = cascades[side * 2 + 1];
            // Stereo is in degrees of the LFO cycle: 90 puts the right side a quarter cycle ahead.
            const double offset = side == 0 ? 0.0 : (double) p.stereo / 360.0;
            const double phi = frac (lfoPhase + offset);

            if (p.mode == 2)
            {
                // Covers at least two octaves, even at depth 0.
                const double span = std::max (2.0 * depthOct, 2.0);
                const double base = centre * std::pow (2.0, -span / 2.0);
                const double phi2 = frac (phi + 0.5);
                const double u1 = p.direction ? 1.0 - phi : phi;
                const double u2 = p.direction ? 1.0 - phi2 : phi2;
                const double fA = base * std::pow (2.0, span * u1);
                const double fB = base * std::pow (2.0, span * u2);
                a.target (fA, S, p.spread, ramp);
                b.target (fB, S, p.spread, ramp);
                // Each voice is silent where its phase wraps and its frequency jumps across the
                // whole span, which hides the jump. The voices are half a cycle apart, so the two
                // weights add up to 1.
                barberTarget[side * 2] = std::pow (std::sin (M_PI * phi), 2.0);
                barberTarget[side * 2 + 1] = std::pow (std::sin (M_PI * phi2), 2.0);
                if (firstUpdate)
                {
                    barberWeight[side * 2] = barberTarget[side * 2];
                    barberWeight[side * 2 + 1] = barberTarget[side * 2 + 1];
                }
                if (side == 0)
                {
                    sweepHzA = (float) fA;
                    sweepHzB = (float) fB;
                    sweepWeightA = (float) barberTarget[0];
                    sweepWeightB = (float) barberTarget[1];
                }
            }
            else
            {
                auto sine = [] (double ph) { return 0.5 - 0.5 * std::cos (2.0 * M_PI * ph); };
                double lfo;
                switch (p.shape)
                {
                    case 1: lfo = 1.0 - std::fabs (2.0 * phi - 1.0); break;
                    case 2: lfo = std::pow (sine (phi), 1.8); break;
                    case 3: lfo = randPrev[side] + (randNext[side] - randPrev[side]) * phi * phi * (3.0 - 2.0 * phi); break;
                    // Follows the input level instead of the phase: -48 dB gives 0, -6 dB gives 1.
                    case 4: lfo = std::clamp ((20.0 * std::log10 (envSmooth + 1e-9) + 48.0) / 42.0, 0.0, 1.0); break;
                    default: lfo = sine (phi);
                }
                // An LFO of 0, 0.5 and 1 gives the centre less depthOct octaves, the centre
                // itself, and the centre plus as many.
                const double fA = centre * std::pow (2.0, (lfo - 0.5) * 2.0 * depthOct);
                a.target (fA, S, p.spread, ramp);
                double fB = fA;
                if (p.mode == 1)
                {
                    // The second sweep has its own slower phase and half the stereo offset. With
                    // the envelope shape it mirrors the first; the random shape falls to the sine
                    // here.
                    const double phi2 = frac (lfoPhase2 + 0.5 * offset + 0.25);
                    double lfo2;
                    switch (p.shape)
                    {
                        case 1: lfo2 = 1.0 - std::fabs (2.0 * phi2 - 1.0); break;
                        case 2: lfo2 = std::pow (sine (phi2), 1.8); break;
                        case 4: lfo2 = 1.0 - lfo; break;
                        default: lfo2 = sine (phi2);
                    }
                    fB = 1.6 * centre * std::pow (2.0, (lfo2 - 0.5) * 2.0 * depthOct * 0.8);
                    b.target (fB, S, p.spread, ramp);
                }
                if (side == 0)
                {
                    sweepHzA = (float) fA;
                    sweepHzB = (float) fB;
                    sweepWeightA = 1.0f;
                    sweepWeightB = p.mode == 1 ? 1.0f : 0.0f;
                }
            }
        }
        firstUpdate = false;
    }

    void outputStage (float* left, float* right, const float* dryL, const float* dryR, int n, const Listening& l)
    {
        double sumDry = 0.0, sumWet = 0.0;
        for (int i = 0; i < n; ++i)
        {
            sumDry += (double) dryL[i] * dryL[i] + (double) dryR[i] * dryR[i];
            sumWet += (double) left[i] * left[i] + (double) right[i] * right[i];
        }
        const double meanDry = sumDry / (2.0 * n), meanWet = sumWet / (2.0 * n);
        // Near silence the measured powers are held, so a pause does not disturb the match.
        if (meanDry > 1e-7)
        {
            // Raising to the block length makes the decay depend on time, not on block size: 480
            // samples at 48 kHz keep about 0.995 of the old value.
            const double k = std::pow (powerCoef, (double) n);
            powerDry = meanDry + (powerDry - meanDry) * k;
            powerWet = meanWet + (powerWet - meanWet) * k;
        }

        float target = 1.0f;
        if (l.gainMatch && powerDry > 1e-7 && powerWet > 1e-9)
            target = (float) std::clamp (std::sqrt (powerDry / powerWet), 0.0630957261, 15.848933);
        gainMatch.setTargetValue (target);
        compareMix.setTargetValue (l.compare ? 1.0f : 0.0f);
        outputGain.setTargetValue (gainOf (l.outputDb));

        for (int i = 0; i < n; ++i)
        {
            const float m = gainMatch.getNextValue(), c = compareMix.getNextValue(), o = outputGain.getNextValue();
            // Gain matching touches the processed signal only, while output gain acts on both, so
            // a full compare is the dry input at output gain.
            left[i] = (left[i] * (1.0f - c) * m + dryL[i] * c) * o;
            right[i] = (right[i] * (1.0f - c) * m + dryR[i] * c) * o;
        }
        const float current = gainMatch.getCurrentValue();
        gainMatchDb = l.gainMatch ? (current > 0.0f ? std::max (20.0f * std::log10 (current), -100.0f) : -100.0f) : 0.0f;
    }

    double fs = 48000.0;
    ph::Cascade cascades[4];
    double lfoPhase = 0.0, lfoPhase2 = 0.37, env = 0.0, envSmooth = 0.0, duckEnv = 0.0, duckGain = 1.0, mixSmoothed = -1.0;
    double randPrev[2] = { 0.5, 0.5 }, randNext[2] = { 0.3, 0.7 };
    double barberTarget[4] = {}, barberWeight[4] = {}, toneLp[2] = {}, toneHp[2] = {};
    std::uint32_t rngState = 1;
    int countdown = 0;
    bool firstUpdate = true;

    juce::SmoothedValue<float> outputGain, compareMix;
    // Multiplicative smoothing cannot start from or reach zero, hence the start at 1 and a target
    // that stays above it.
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Multiplicative> gainMatch { 1.0f };
    double powerDry = 0.0, powerWet = 0.0, powerCoef = 0.0;
};
