#include "engine/spectral/WarpedFrequency.h"
#include "engine/common/Maths.h"

#include "engine/bands/BandLayout.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace sibrel
{

namespace
{
constexpr int candidateCount = 81;
constexpr double maxLambda = 0.995;
constexpr int maxSearchBands = 128;
} // namespace

double chooseWarpCoefficient (double fs, double lowEdge, double highEdge, int bandCount)
{
    const double z0 = hzToBark (lowEdge);
    const double dz = hzToBark (highEdge) - z0;

    // The Bark-even boundaries on the prewarped axis, the same for every candidate.
    const int n = std::clamp (bandCount, 0, maxSearchBands);
    double edgeTan[maxSearchBands + 1];
    edgeTan[0] = std::tan (pi * lowEdge / fs);
    for (int j = 1; j <= n; ++j)
        edgeTan[j] = std::tan (pi * (j == n ? highEdge : barkToHz (z0 + j * dz / n)) / fs);

    double best = -1.0, result = 0.0;

    for (int i = 0; i < candidateCount; ++i)
    {
        const double f = std::min (0.249 * fs, 40.0 * std::pow (500.0, i / 80.0));
        const double t = std::tan (pi * f / fs);
        const double c = (1.0 - t) / (1.0 + t); // maps f to fs/4 on the warped axis
        const double lambda = c > maxLambda ? maxLambda : std::max (c, 0.0);
        const double g = (1.0 + lambda) / (1.0 - lambda);

        // Narrowest band of the Bark-even layout on this candidate's warped axis. A band's
        // warped width 2·atan(u·g) − 2·atan(v·g) grows with (u − v)·g / (1 + u·v·g²), so that
        // finds the narrowest without an arctangent per band; its width is then taken the
        // way each band's is measured.
        double gap = 10.0;
        if (n > 0)
        {
            int narrowest = 1;
            double smallest = std::numeric_limits<double>::infinity();
            for (int j = 1; j <= n; ++j)
            {
                const double x = (edgeTan[j] - edgeTan[j - 1]) * g / (1.0 + edgeTan[j] * edgeTan[j - 1] * g * g);
                if (x < smallest)
                {
                    smallest = x;
                    narrowest = j;
                }
            }
            gap =
                std::min (gap, 2.0 * std::atan (edgeTan[narrowest] * g) - 2.0 * std::atan (edgeTan[narrowest - 1] * g));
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
