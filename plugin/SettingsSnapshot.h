#pragma once

#include "engine/EngineSettings.h"

#include <atomic>

namespace juce { class AudioProcessorValueTreeState; }

namespace sibrel
{

/** One lock-free raw-value cell per parameter the engines read, looked up once.
    A parameter that is missing from the tree leaves its handle null, and the
    snapshot then keeps the record default for that field. "fftSize" has no
    handle: nothing reads it. */
struct ParameterHandles
{
    using Cell = const std::atomic<float>*;

    Cell bands = nullptr, start = nullptr, end = nullptr, inputWidth = nullptr, outputWidth = nullptr,
         attack = nullptr, release = nullptr, gain = nullptr, bypass = nullptr;
    Cell bandGain[maxBands] = {};
    Cell mode = nullptr, fftFrame = nullptr, carrier = nullptr, carrierBandwidth = nullptr,
         fftLowMs = nullptr, sampleRate = nullptr, bitDepth = nullptr;

    void lookUp (juce::AudioProcessorValueTreeState& parameters);
};

/** Reads every parameter once and returns the clamped settings snapshot. No lock, no
    allocation: called from the audio thread every block and from the editor's timer. */
EngineSettings readSettings (const ParameterHandles& handles) noexcept;

} // namespace sibrel
