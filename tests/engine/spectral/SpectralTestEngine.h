#pragma once

// A spectral engine set up the way the processor sets it up, for the spectral test files.

#include "engine/spectral/SpectralEngine.h"

#include <memory>

namespace sibrel::test
{

constexpr int order128 = 7, order512 = 9, order4096 = 12;

inline std::unique_ptr<SpectralEngine> makeSpectralEngine (int order, const EngineSettings& settings,
                                                           double rate = 48000.0)
{
    auto engine = std::make_unique<SpectralEngine>(); // large: never on the stack
    engine->allocateStorage (rate);
    engine->setSampleRate (rate);
    engine->prepare (order, settings);
    return engine;
}

inline EngineSettings spectralSettings (int bands = 16, float start = 100.0f, float end = 10000.0f,
                                        float lowDelayMs = 0.0f)
{
    EngineSettings s;
    s.spectralMode = true;
    s.bandCount = bands;
    s.minFrequency = start;
    s.maxFrequency = end;
    s.fftLowDelayMs = lowDelayMs;
    return s;
}

/** What the processor does with a block's settings in this mode: store them, rebuild when
    "bands", "start", "end" or "fftLowMs" changed (the caller says whether they did), then
    the carrier bandwidth (gliding) and the per-block settings. */
inline void applyBlockSettings (SpectralEngine& engine, const EngineSettings& settings, bool layoutChanged = false)
{
    engine.settings = settings;
    if (layoutChanged)
        engine.rebuild();
    engine.updateCarrierBandwidth (false);
    engine.applySettings();
}

} // namespace sibrel::test
