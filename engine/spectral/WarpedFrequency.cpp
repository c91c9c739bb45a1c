#include "engine/spectral/WarpedFrequency.h"
#include "engine/common/Maths.h"

#include "engine/bands/BandLayout.h"

#include <algorithm>
#include <cmath>

namespace sibrel
{

namespace
{
constexpr int candidateCount = 81;
constexpr double maxLambda = 0.995;
} // namespace

double chooseWarpCoefficient (double fs, double lowEdge, double highEdge, int bandCount)
{
    const double z0 = hzToBark (lowEdge);
    const double dz = hzToBark (highEdge) - z0;
    const double t0 = std::tan (pi * lowEdge / fs);

    double best = -1.0, result = 0.0;

    for (int i = 0; i < candidateCount; ++i)
    {
        const double f = std::min (0.249 * fs, 40.0 * std::pow (500.0, i / 80.0));
        const double t = std::tan (pi * f / fs);
        const double c = (1.0 - t) / (1.0 + t); // maps f to fs/4 on the warped axis
        const double lambda = c > maxLambda ? maxLambda : std::max (c, 0.0);
        const double g = (1.0 + lambda) / (1.0 - lambda);

        // Narrowest band of the Bark-even layout on this candidate's warped axis.
        double previous = 2.0 * std::atan (t0 * g);
        double gap = 10.0;
        for (int j = 1; j <= bandCount; ++j)
        {
            const double u = j == bandCount ? highEdge : barkToHz (z0 + j * dz / bandCount);
            const double a = 2.0 * std::atan (std::tan (pi * u / fs) * g);
            gap = std::min (gap, a - previous);
            previous = a;
        }

        if (gap > best)
        {
            result = lambda;
            best = gap;
        }
    }

    return result;
}

double warpedAngle (double hz, double fs, double lambda)
{
    const double g = (1.0 + lambda) / (1.0 - lambda);
    return 2.0 * std::atan (std::tan (pi * hz / fs) * g);
}

double warpedDelayFactor (double hz, double fs, double lambda)
{
    return (1.0 - lambda * lambda) / (1.0 + lambda * lambda - 2.0 * lambda * std::cos (2.0 * pi * hz / fs));
}

} // namespace sibrel
