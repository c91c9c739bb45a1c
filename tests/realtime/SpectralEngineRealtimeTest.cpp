// The spectral analysis on the audio thread: hops (both transform sizes) and rebuilds neither
// allocate nor lock.

#include "engine/spectral/SpectralEngine.h"
#include "realtime/AudioThreadWatch.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace
{

using namespace sibrel;

TEST (RealtimeSafety, SpectralHopsAndRebuildsNeitherAllocateNorLock)
{
    auto engine = std::make_unique<SpectralEngine>();
    engine->allocateStorage (48000.0);
    engine->setSampleRate (48000.0);

    EngineSettings settings;
    settings.spectralMode = true;
    settings.bandCount = 128;
    settings.minFrequency = 20.0f;
    settings.maxFrequency = 40.0f; // crowded: most bands use direct sums

    // "128 Fast" (4096-point transform) and "4096" (8192 points).
    for (const int order : { 7, 12 })
    {
        engine->prepare (order, settings);

        sibrel::test::AudioThreadWatch watch;
        for (int i = 0; i < 4 * SpectralEngine::hopSize; ++i)
            engine->pushInput (std::sin (0.01 * i), std::cos (0.01 * i));
        engine->settings.fftLowDelayMs = 20.0f;
        engine->rebuild();
        engine->settings.bandCount = 37; // fewer bands: the analysis restarts
        engine->rebuild();
        for (int i = 0; i < 4 * SpectralEngine::hopSize; ++i)
            engine->pushInput (std::sin (0.01 * i), 0.0);
        engine->settings.bandCount = 50; // a few more: carried over, rows copied
        engine->rebuild();
        for (int i = 0; i < 4 * SpectralEngine::hopSize; ++i)
            engine->pushInput (std::sin (0.01 * i), 0.0);

        EXPECT_EQ (watch.allocationCount(), 0) << "order " << order;
        EXPECT_EQ (watch.lockCount(), 0) << "order " << order;
        EXPECT_GT (engine->historyFill, 0);
        engine->settings.fftLowDelayMs = 0.0f;
        engine->settings.bandCount = 128;
    }
}

} // namespace
