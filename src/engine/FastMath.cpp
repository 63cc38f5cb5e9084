#include "engine/FastMath.h"

namespace ph
{

TanhTable::TanhTable()
{
    for (int k = 0; k < rows; ++k)
    {
        const double t = std::tanh ((double) (k - offset) / perUnit);
        const double u = 1.0 - t * t;
        c0[k] = t;                        // tanh
        c1[k] = u;                        // its first derivative
        c2[k] = -t * u;                   // the second over 2
        c3[k] = u * (t * t - 1.0 / 3.0);  // the third over 6
    }
}

const TanhTable& tanhTable()
{
    static const TanhTable table;
    return table;
}

} // namespace ph
