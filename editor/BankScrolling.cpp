#include "editor/BankScrolling.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cmath>

namespace sibrel::editor
{

bool wheelScrollsBank (int editorY) noexcept { return editorY >= 132 && editorY <= 395; }

double dominantWheelDelta (double deltaX, double deltaY) noexcept
{
    return std::abs (deltaX) > std::abs (deltaY) ? deltaX : deltaY;
}

int scrolledViewX (int viewX, double wheelDelta, int stripWidth, int viewWidth) noexcept
{
    const int maxViewX = std::max (stripWidth - viewWidth, 0);
    // A delta that is not finite or would overflow the pixel arithmetic moves to an end.
    const double step = wheelDelta * wheelScrollPixels;
    if (std::isnan (step))
        return std::clamp (viewX, 0, maxViewX);
    if (std::abs (step) > 1.0e9)
        return step > 0.0 ? 0 : maxViewX;
    return std::clamp (viewX - juce::roundToInt (step), 0, maxViewX);
}

} // namespace sibrel::editor
