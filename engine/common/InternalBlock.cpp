#include "engine/common/InternalBlock.h"

#include <cmath>
#include <initializer_list>

namespace sibrel
{

double quantScaleFor (double bitDepth) noexcept { return std::exp2 (bitDepth - 1.0); }

void quantiseToBitDepth (float* left, float* right, int n, double bitDepth, double quantScale) noexcept
{
    if (! (bitDepth < 32.0))
        return;

    // At fractional depths full scale lies between two steps: the step past it would round a
    // full-scale sample above 1, so the outermost steps are the last whole ones inside.
    const double top = std::floor (quantScale);
    for (float* channel : { left, right })
        for (int t = 0; t < n; ++t)
        {
            const double steps = std::round (channel[t] * quantScale);
            channel[t] = static_cast<float> ((steps > top ? top : (steps < -top ? -top : steps)) / quantScale);
        }
}

void renderInternalBlock (BlockContext& context, float* left, float* right, int n) noexcept
{
    if (context.engine != nullptr)
    {
        context.engine->process (left, right, n);
        context.engine->collectBandLevels (context.bandLevelAccumulator);
    }

    quantiseToBitDepth (left, right, n, context.settings.bitDepth, context.quantScale);
}

} // namespace sibrel
