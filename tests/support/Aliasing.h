#pragma once

#include <juce_dsp/juce_dsp.h>

#include <cmath>
#include <vector>

#include "processor/PhaserProcessor.h"

// Aliasing of the saturating loop, measured as a listener would hear it: a sine through the
// processor, and the power of everything in the output that is not a harmonic of it.
namespace aliasing
{

inline constexpr double kRate = 48000.0;
inline constexpr double kToneHz = 7211.0;
inline constexpr int kFftOrder = 16;  // 65536 samples, 1.37 s at 48 kHz
inline constexpr int kFftSize = 1 << kFftOrder;

struct Setting
{
    const char* name;
    float warmth, feedback;
};

// The two settings of the measurement: the defaults, and the loop driven hard.
inline const Setting kSettings[] = { { "defaults (warmth 30, feedback 45)", 30.0f, 45.0f },
                                     { "warmth 100, feedback 60", 100.0f, 60.0f } };

// The left output for a -6 dBFS sine at a quality (mix 100, depth 0, rate 0.02: a still filter),
// after half a second to settle.
inline std::vector<float> render (const Setting& setting, int quality,
                                  Oversampler::Filter filter = Oversampler::Filter::polyphaseIir,
                                  double hz = kToneHz)
{
    PhaserProcessor p;
    p.useOversamplingFilter (filter);
    const std::pair<const char*, float> values[] = { { "mix", 100.0f },
                                                     { "depth", 0.0f },
                                                     { "rate", 0.02f },
                                                     { "warmth", setting.warmth },
                                                     { "feedback", setting.feedback },
                                                     { "quality", (float) quality } };
    for (const auto& [id, value] : values)
    {
        auto* parameter = p.parameters.find (id);
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
    }

    constexpr int block = 512, settle = 24576;
    p.prepareToPlay (kRate, block);
    const double amplitude = std::pow (10.0, -6.0 / 20.0);
    juce::AudioBuffer<float> buffer (2, block);
    juce::MidiBuffer midi;
    std::vector<float> out;

    for (int start = 0; start < settle + kFftSize; start += block)
    {
        for (int i = 0; i < block; ++i)
        {
            const auto x = (float) (amplitude * std::sin (2.0 * juce::MathConstants<double>::pi * hz *
                                                          (double) (start + i) / kRate));
            buffer.setSample (0, i, x);
            buffer.setSample (1, i, x);
        }
        p.processBlock (buffer, midi);
        for (int i = 0; i < block; ++i)
            if (start + i >= settle && (int) out.size() < kFftSize)
                out.push_back (buffer.getSample (0, i));
    }
    return out;
}

// Power per FFT bin (0 .. kFftSize / 2) of the signal under a Kaiser window (beta 20): its leakage
// lies some 150 dB down, far below anything measured here.
inline std::vector<double> powerSpectrum (const std::vector<float>& x)
{
    auto besselI0 = [] (double v)
    {
        double sum = 1.0, term = 1.0;
        for (int k = 1; k < 60; ++k)
        {
            term *= (v / (2.0 * k)) * (v / (2.0 * k));
            sum += term;
        }
        return sum;
    };

    constexpr double beta = 20.0;
    const double norm = besselI0 (beta);
    std::vector<float> data (2 * kFftSize, 0.0f);
    for (int i = 0; i < kFftSize; ++i)
    {
        const double t = 2.0 * i / (kFftSize - 1) - 1.0;
        data[(size_t) i] =
            (float) (x[(size_t) i] * besselI0 (beta * std::sqrt (std::max (0.0, 1.0 - t * t))) / norm);
    }

    juce::dsp::FFT fft (kFftOrder);
    fft.performFrequencyOnlyForwardTransform (data.data(), true);

    std::vector<double> power ((size_t) kFftSize / 2 + 1);
    for (size_t k = 0; k < power.size(); ++k)
        power[k] = (double) data[k] * (double) data[k];
    return power;
}

// Aliasing and noise in dB: the power of every bin below Nyquist that is not within the window's
// main lobe of a harmonic (DC included), relative to the power of all of them.
inline double aliasingDb (const std::vector<double>& power, double hz = kToneHz)
{
    constexpr int lobe = 10;  // bins either side of a harmonic's centre
    const double binHz = kRate / kFftSize;
    std::vector<bool> harmonic (power.size(), false);
    for (double f = 0.0; f < kRate / 2.0 + lobe * binHz; f += hz)
    {
        const int centre = (int) std::lround (f / binHz);
        for (int k = centre - lobe; k <= centre + lobe; ++k)
            if (k >= 0 && k < (int) power.size())
                harmonic[(size_t) k] = true;
    }

    double rest = 0.0, total = 0.0;
    for (size_t k = 0; k < power.size(); ++k)
    {
        total += power[k];
        if (! harmonic[k])
            rest += power[k];
    }
    return 10.0 * std::log10 (std::max (rest, 1e-30) / std::max (total, 1e-30));
}

inline double measure (const Setting& setting, int quality,
                       Oversampler::Filter filter = Oversampler::Filter::polyphaseIir)
{
    return aliasingDb (powerSpectrum (render (setting, quality, filter)));
}

}  // namespace aliasing
