#pragma once

namespace sibrel
{

/** All-pass coefficient λ (0 .. 0.995) for a layout: of 81 candidates, each mapping a
    frequency from 40 Hz to 20 kHz (log-spaced, at most 0.249·rate) to a quarter of the rate
    on the warped axis, the one whose narrowest Bark band is widest there. Ties keep the
    earlier candidate; with no bands the first (40 Hz) wins. */
double chooseWarpCoefficient (double sampleRate, double lowEdge, double highEdge, int bandCount);

/** A frequency's position on the warped axis, in radians 0 .. π. */
double warpedAngle (double hz, double sampleRate, double lambda);

/** Delay of the warped chain at `hz`, per unit of tap index, in samples:
    (1 − λ²)/(1 + λ² − 2λ·cos ω). A frame's delay is this times its window's centroid. */
double warpedDelayFactor (double hz, double sampleRate, double lambda);

} // namespace sibrel
