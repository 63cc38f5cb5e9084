#include "engine/ResponseModel.h"

#include <array>
#include <cmath>
#include <complex>

#include "engine/Cascade.h"
#include "engine/Character.h"

namespace ph
{
namespace
{
using Complex = std::complex<double>;

// One setting's stage coefficients and loop gain: everything that does not depend on frequency.
struct Setting
{
    static constexpr int maxStages = 64;
    std::array<double, maxStages> coefficientsA {}, coefficientsB {};
    int stages, mode;
    double sampleRate, weightA, weightB, gain, smoothing, norm, mix;

    Setting (double fs, double centreA, double centreB, double wA, double wB, int modeIn, int stagesIn, double spread,
             double feedback, double mixIn)
        : stages (stagesIn < 0 ? 0 : (stagesIn > maxStages ? maxStages : stagesIn))
        , mode (modeIn)
        , sampleRate (fs)
        , weightA (wA)
        , weightB (wB)
        , gain (sectionGain (modeIn, feedback))
        , smoothing (1.0 - std::exp (-43982.2971502571 / fs))
        , norm (mixNormalisation (mixIn, BlockConstants::wetCompensation (gain, modeIn)))
        , mix (mixIn)
    {
        // The all-pass chain at a centre: stages fanned out over +-1.2 x spread octaves.
        auto fan = [&] (double centre, std::array<double, maxStages>& coefficients) {
            for (int k = 0; k < stages; ++k)
            {
                const double e = stages > 1 ? (double) k / (double) (stages - 1) - 0.5 : 0.0;
                coefficients[(size_t) k] = allpassCoefficient (clampStageHz (centre * std::exp2 (e * 2.4 * spread), fs), fs);
            }
        };
        fan (centreA, coefficientsA);
        if (mode != classic)
            fan (centreB, coefficientsB);
    }

    double levelDb (double freq) const
    {
        const double omega = 2.0 * 3.14159265358979323846 * freq / sampleRate;
        const Complex zInverse (std::cos (omega), -std::sin (omega));

        // The fed-back signal: a one-pole low-pass at 7 kHz, one sample late, at the section's gain.
        const Complex lowPass = smoothing / (1.0 - (1.0 - smoothing) * zInverse);
        const Complex loop = gain * lowPass * zInverse;

        // Each stage is (a + z^-1) / (1 + a z^-1): multiplied by the conjugate of its denominator
        // and divided by that one's squared magnitude, without a complex division per stage.
        auto section = [&] (const std::array<double, maxStages>& coefficients) {
            Complex c (1.0, 0.0);
            for (int k = 0; k < stages; ++k)
            {
                const double a = coefficients[(size_t) k];
                const Complex denominator = 1.0 + a * zInverse;
                c *= (a + zInverse) * std::conj (denominator) / std::norm (denominator);
            }
            return c * (1.0 + loop) / (1.0 - loop * c);
        };

        Complex wet;
        if (mode == dual)
            wet = section (coefficientsA) * section (coefficientsB);
        else if (mode == barber)
            wet = weightA * section (coefficientsA) + weightB * section (coefficientsB);
        else
            wet = section (coefficientsA);

        const Complex out = norm * ((1.0 - mix) + mix * wet);
        return 10.0 * std::log10 (std::norm (out) + 1e-12);
    }
};
} // namespace

double responseDb (double freq, double sampleRate, double centreA, double centreB, double weightA, double weightB,
                   int mode, int stages, double spread, double feedback, double mix)
{
    return Setting (sampleRate, centreA, centreB, weightA, weightB, mode, stages, spread, feedback, mix).levelDb (freq);
}

void responseDb (const double* freqs, float* levelsDb, size_t count, double sampleRate, double centreA, double centreB,
                 double weightA, double weightB, int mode, int stages, double spread, double feedback, double mix)
{
    const Setting setting (sampleRate, centreA, centreB, weightA, weightB, mode, stages, spread, feedback, mix);
    for (size_t i = 0; i < count; ++i)
        levelsDb[i] = (float) setting.levelDb (freqs[i]);
}

} // namespace ph
