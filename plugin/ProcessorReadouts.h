#pragma once

#include "engine/common/EngineSettings.h"

#include <atomic>
#include <cstdint>

namespace sibrel
{

/** What the processor publishes for the editor. Every cell is a lock-free 32-bit value
    written whole by one store or exchange, so a reader on another thread never sees a
    torn value. `bandLevels`, `inputPeak` and `outputPeak` are mailboxes: the processor
    folds new peaks into them and the editor empties them with an exchange against 0. */
struct ProcessorReadouts
{
    std::atomic<float> bandLevels[maxBands]{};
    std::atomic<int32_t> activeBandCount{ 16 };
    std::atomic<float> displayLowFrequency{ 100.0f };
    std::atomic<float> displayHighFrequency{ 10000.0f };
    std::atomic<float> inputPeak{ 0.0f };
    std::atomic<float> outputPeak{ 0.0f };
    std::atomic<float> effectiveInternalRate{ 48000.0f };
    std::atomic<float> spectralLowDelayMs{ 0.0f };
    std::atomic<int32_t> spectralTapCount{ 512 };

    static_assert (std::atomic<float>::is_always_lock_free && std::atomic<int32_t>::is_always_lock_free,
                   "readouts must be lock-free");
};

} // namespace sibrel
