#pragma once

#include "engine/common/EngineSettings.h"

#include <atomic>

namespace juce
{
class AudioProcessorValueTreeState;
}

namespace sibrel
{

/** One lock-free raw-value cell per parameter the engines read, looked up once, with the
    value the snapshot reads in its place when it holds infinity or NaN (from the parameter
    table). A parameter that is missing from the tree leaves its cell null, and the snapshot
    then keeps the record default for that field. "fftSize" has no cell: nothing reads it. */
struct ParameterHandles
{
    struct Cell
    {
        const std::atomic<float>* value = nullptr;
        float nonFiniteFallback = 0.0f;
    };

    Cell bands, start, end, inputWidth, outputWidth, attack, release, gain, bypass;
    Cell bandGain[maxBands];
    Cell mode, fftFrame, carrier, carrierBandwidth, fftLowMs, sampleRate, bitDepth;

    void lookUp (juce::AudioProcessorValueTreeState& parameters);
};

/** Reads every parameter once and returns the clamped settings snapshot. No lock, no
    allocation: called from the audio thread every block and from the editor's timer. */
EngineSettings readSettings (const ParameterHandles& handles) noexcept;

} // namespace sibrel
