#include "engine/ResponseModel.h"

#include <cmath>
#include <complex>

#include "engine/Cascade.h"
#include "engine/Character.h"

namespace ph
{
namespace
{
using Complex = std::complex<double>;

// The all-pass chain at `centre`: stages fanned out over +-1.2 x spread octaves.
Complex cascade (Complex zInverse, double centre, int stages, double spread, double sampleRate)
{
    Complex product (1.0, 0.0);

    for (int k = 0; k < stages; ++k)
    {
        const double e = stages > 1 ? (double) k / (double) (stages - 1) - 0.5 : 0.0;
        const double hz = clampStageHz (centre * std::exp2 (e * 2.4 * spread), sampleRate);
        const double a = allpassCoefficient (hz, sampleRate);
        product *= (a + zInverse) / (1.0 + a * zInverse);
    }

    return product;
}
} // namespace

double responseDb (double freq, double sampleRate, double centreA, double centreB, double weightA, double weightB,
                   int mode, int stages, double spread, double feedback, double mix)
{
    const double omega = 2.0 * 3.14159265358979323846 * freq / sampleRate;
    const Complex zInverse (std::cos (omega), -std::sin (omega));

    // The fed-back signal: a one-pole low-pass at 7 kHz, one sample late, at the section's gain.
    const double smoothing = 1.0 - std::exp (-43982.2971502571 / sampleRate);
    const Complex lowPass = smoothing / (1.0 - (1.0 - smoothing) * zInverse);
    const double gain = mode == dual ? 0.75 * feedback : feedback;
    const Complex loop = gain * lowPass * zInverse;

    auto section = [&] (double centre) {
        const Complex c = cascade (zInverse, centre, stages, spread, sampleRate);
        return c * (1.0 + loop) / (1.0 - loop * c);
    };

    Complex wet;
    if (mode == dual)
        wet = section (centreA) * section (centreB);
    else if (mode == barber)
        wet = weightA * section (centreA) + weightB * section (centreB);
    else
        wet = section (centreA);

    const double norm = mixNormalisation (mix, BlockConstants::wetCompensation (gain, mode));
    const Complex out = norm * ((1.0 - mix) + mix * wet);
    return 10.0 * std::log10 (std::norm (out) + 1e-12);
}

} // namespace ph
