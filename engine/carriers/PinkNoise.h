#pragma once

#include <cstdint>

namespace sibrel
{

/** The seed of "Fixed-seed pink": every band and channel restarts from it. */
constexpr uint32_t fixedNoiseSeed = 0x8C35A17Du;

/** 32-bit golden-ratio constant: spaces the per-band seeds, and the processor advances
    its running seed by it at every reseed. */
constexpr uint32_t seedSpacing = 0x9E3779B9u;

/** First three steps of the MurmurHash3 finaliser; never 0, so xorshift cannot stick. */
constexpr uint32_t mixSeed (uint32_t x) noexcept
{
    uint32_t h = x ^ (x >> 16);
    h *= 0x85EBCA6Bu;
    h ^= h >> 13;
    return h == 0 ? 1u : h;
}

/** Generator state of band `band`, channel `channel` (0 left, 1 right) for an engine seed.
    Both engines use this, so one seed gives both modes the same noise. */
constexpr uint32_t bandNoiseState (uint32_t seed, int band, int channel) noexcept
{
    return mixSeed (seed + static_cast<uint32_t> (2 * band + channel + 1) * seedSpacing);
}

/** Uniform xorshift noise through a refined Kellet pink filter. The filter constants are
    public because the pink reference spectrum is derived from exactly these values. */
struct PinkNoiseGenerator
{
    static constexpr int poleCount = 6;
    static constexpr double poles[poleCount] = { 0.99886, 0.99332, 0.969, 0.8665, 0.55, -0.7616 };
    static constexpr double poleGains[poleCount] = { 0.0555179, 0.0750759, 0.153852, 0.3104856, 0.5329522, -0.016898 };
    static constexpr double directGain = 0.5362;
    static constexpr double delayedGain = 0.115926; // one sample later, through b6
    static constexpr double outputScale = 0.11;

    uint32_t state = 1;
    double b0 = 0.0, b1 = 0.0, b2 = 0.0, b3 = 0.0, b4 = 0.0, b5 = 0.0, b6 = 0.0;

    /** Seeds for one band and channel from the engine seed; clears the filter memory. */
    void seed (uint32_t engineSeed, int band, int channel) noexcept
    {
        state = bandNoiseState (engineSeed, band, channel);
        b0 = b1 = b2 = b3 = b4 = b5 = b6 = 0.0;
    }

    /** Uniform in [−1, 1 − 2^-23]: the top 24 bits of a 13/17/5 xorshift step. */
    double nextWhite() noexcept
    {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return static_cast<double> (state >> 8) * 1.1920928955078125e-07 - 1.0;
    }

    double nextPink() noexcept
    {
        const double w = nextWhite();
        b0 = poles[0] * b0 + w * poleGains[0];
        b1 = poles[1] * b1 + w * poleGains[1];
        b2 = poles[2] * b2 + w * poleGains[2];
        b3 = poles[3] * b3 + w * poleGains[3];
        b4 = poles[4] * b4 + w * poleGains[4];
        b5 = poles[5] * b5 + w * poleGains[5];
        const double pink = (b0 + b1 + b2 + b3 + b4 + b5 + b6 + w * directGain) * outputScale;
        b6 = w * delayedGain;
        return pink;
    }
};

} // namespace sibrel
