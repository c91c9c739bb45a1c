#pragma once

namespace sibrel::editor
{

// Scrolling the channel bank with the mouse wheel, from the viewport or from the window's
// margins around it.

/** Pixels the bank moves per wheel unit. */
constexpr double wheelScrollPixels = 384.0;

/** Whether a wheel turn on the window's own surface at integer editor y scrolls the bank:
    the bank's height with its margins, y 132 to 395 inclusive. */
bool wheelScrollsBank (int editorY) noexcept;

/** The dominant wheel axis: deltaX when its magnitude is the larger, else deltaY. */
double dominantWheelDelta (double deltaX, double deltaY) noexcept;

/** The bank's horizontal view position after a wheel turn: moved against the delta by
    nearest(delta × 384) pixels and limited to the scrollable range 0..stripWidth − viewWidth. */
int scrolledViewX (int viewX, double wheelDelta, int stripWidth, int viewWidth) noexcept;

} // namespace sibrel::editor
