#pragma once

#include "engine/bands/BandPass.h"
#include "engine/common/EngineSettings.h"

namespace sibrel
{

/** The summed power response of up to 128 band-passes, for the overlap compensation that
    asks it at every band's centre: a cost quadratic in the band count, so the coefficients
    are kept side by side for the vector units and each filter costs one division per angle. */
class SummedPowerResponse
{
public:
    /** Takes over filter `index`'s coefficients (0 .. maxBands − 1). */
    void setFilter (int index, const BandPass& filter) noexcept;

    /** Σ over filters 0 .. count − 1 of |H(e^jω)|² at the angle whose cosine and sine are
        given (as the sum of each filter's BandPass::powerResponse, up to rounding). */
    double at (double cosW, double sinW, int count) const noexcept;

private:
    double gainsSquared[maxBands] = {};
    double a11[maxBands] = {}, a21[maxBands] = {}; // first section
    double a12[maxBands] = {}, a22[maxBands] = {}; // second section
};

} // namespace sibrel
