#include "plugin/WetPath.h"
#include "engine/filterbank/FilterBankEngine.h"
#include "engine/spectral/SpectralEngine.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>

namespace sibrel
{
namespace
{
void limitToFullScale (float* left, float* right, int n) noexcept
{
    for (float* channel : { left, right })
        for (int j = 0; j < n; ++j)
            channel[j] = std::clamp (channel[j], -1.0f, 1.0f);
}
} // namespace

WetPath::WetPath()
    : filterBankEngine (std::make_unique<FilterBankEngine>()), spectralEngine (std::make_unique<SpectralEngine>())
{
}

WetPath::~WetPath() = default;

void WetPath::allocate (double newHostRate)
{
    hostRate = newHostRate;
    if (! rateConverter.hasKernel())
        rateConverter.buildKernel();
    rateConverter.allocate (hostRate);
    rateConverter.configure (hostRate, hostRate);

    // Sized for the host rate, which the internal rate never exceeds: later rate changes
    // need no reallocation.
    spectralEngine->allocateStorage (hostRate);
}

void WetPath::configure (double newHostRate, double newRate, const EngineSettings& settings, uint32_t seed,
                         bool bothModes)
{
    hostRate = newHostRate;
    rate = newRate;
    spectralMode = settings.spectralMode;
    ranSamples = 0;
    rateConverter.configure (hostRate, rate);
    for (auto* e :
         { static_cast<VocoderEngine*> (filterBankEngine.get()), static_cast<VocoderEngine*> (spectralEngine.get()) })
    {
        if (! bothModes && e != &engine())
            continue;
        e->prepare (rate, settings);
        e->reset (seed);
    }
}

bool WetPath::runs (double otherRate, const EngineSettings& settings) const noexcept
{
    return otherRate == rate && settings.spectralMode == spectralMode && ! engine().needsPrepareFor (settings);
}

VocoderEngine& WetPath::engine() noexcept
{
    if (spectralMode)
        return *spectralEngine;
    return *filterBankEngine;
}

const VocoderEngine& WetPath::engine() const noexcept
{
    if (spectralMode)
        return *spectralEngine;
    return *filterBankEngine;
}

double WetPath::latencySamples() const noexcept
{
    return engine().latency() * hostRate / rate + rateConverter.latencySamples();
}

void WetPath::holdLatency (int32_t latency) noexcept
{
    // The engine's share of the host-rate latency, at its own rate; rounding down keeps the
    // engine at or below the latency asked for.
    const double reachable = std::max (latencySamples(), (double) ranSamples);
    const double enginePart =
        (std::min ((double) latency, reachable) - rateConverter.latencySamples()) * rate / hostRate;
    engine().holdLatency ((int32_t) std::floor (std::max (0.0, enginePart)));
}

double WetPath::maximumHeldLatency() const noexcept
{
    return engine().maximumHeldLatency() * hostRate / rate + rateConverter.latencySamples();
}

void WetPath::restart (uint32_t seed) noexcept
{
    engine().reset (seed);
    rateConverter.restart();
    ranSamples = 0;
}

void WetPath::render (BlockContext& context, float* left, float* right, int n) noexcept
{
    ranSamples += n;
    context.engine = &engine();
    rateConverter.process (left, right, n,
                           [&context] (float* l, float* r, int m) { renderInternalBlock (context, l, r, m); });

    // The engine's soft clip keeps the wet signal within full scale at the internal rate;
    // converting back up can overshoot between those samples, so the clip is enforced again.
    if (rateConverter.isActive())
        limitToFullScale (left, right, n);
}

} // namespace sibrel
