/*
 * Keeps each band-pass's combined gain and pole coefficients in parallel arrays. It evaluates
 * their summed power response with the shared numerator computed once per angle. setFilter must
 * fill indices 0..count − 1 before at is asked for those filters.
 */
#include "engine/bands/SummedPowerResponse.h"

#include <algorithm>

namespace sibrel
{

void SummedPowerResponse::setFilter (int index, const BandPass& filter) noexcept
{
    const double gains = filter.section1.gain * filter.section2.gain;
    gainsSquared[index] = gains * gains;
    a11[index] = filter.section1.a1;
    a21[index] = filter.section1.a2;
    a12[index] = filter.section2.a1;
    a22[index] = filter.section2.a2;
}

double SummedPowerResponse::at (double cosW, double sinW, int count) const noexcept
{
    // Both sections share the numerator g·(1 − z⁻²); its power is taken out of the sum.
    const double cos2 = 2.0 * cosW * cosW - 1.0;
    const double sin2 = 2.0 * sinW * cosW;
    // This is |1 − z⁻²|² without the gain. It is squared at the end because each of the two
    // sections carries it.
    const double numerator = sin2 * sin2 + (1.0 - cos2) * (1.0 - cos2);

    double sum = 0.0;
    for (int k = 0; k < count; ++k)
    {
        const double re1 = 1.0 + a11[k] * cosW + a21[k] * cos2, im1 = -a11[k] * sinW - a21[k] * sin2;
        const double re2 = 1.0 + a12[k] * cosW + a22[k] * cos2, im2 = -a12[k] * sinW - a22[k] * sin2;
        // The same 1e-30 floor as BiquadSection::powerResponse, which keeps the sum matching it
        // near a pole.
        const double den1 = std::max (re1 * re1 + im1 * im1, 1e-30);
        const double den2 = std::max (re2 * re2 + im2 * im2, 1e-30);
        sum += gainsSquared[k] / (den1 * den2);
    }
    return sum * numerator * numerator;
}

} // namespace sibrel
