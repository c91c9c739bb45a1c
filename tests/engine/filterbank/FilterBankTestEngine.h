#pragma once

// A filter-bank engine set up the way the processor sets it up, and the signals the
// filter-bank test files feed it.

#include "engine/carriers/PinkNoise.h"
#include "engine/filterbank/FilterBankEngine.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace sibrel::test
{

inline std::unique_ptr<FilterBankEngine> makeFilterBank (const EngineSettings& settings, double rate = 48000.0,
                                                         InstructionSet loop = fastestBandLoop(),
                                                         uint32_t seed = 0x5EEDu)
{
    auto engine = std::make_unique<FilterBankEngine>(); // large: never on the stack
    engine->setBandLoop (loop);
    engine->prepare (rate, settings);
    engine->reset (seed);
    engine->applySettings (settings);
    return engine;
}

/** The vectorised band loops of every instruction set, whether or not this CPU runs them. */
constexpr InstructionSet vectorBandLoops[] = { InstructionSet::sse2, InstructionSet::avx2, InstructionSet::avx512 };

/** Every band loop this CPU runs, the per-band reference first. */
inline std::vector<InstructionSet> availableBandLoops()
{
    std::vector<InstructionSet> loops;
    for (InstructionSet loop :
         { InstructionSet::portable, InstructionSet::sse2, InstructionSet::avx2, InstructionSet::avx512 })
        if (bandLoopAvailable (loop))
            loops.push_back (loop);
    return loops;
}

inline const char* loopName (InstructionSet loop)
{
    switch (loop)
    {
        case InstructionSet::sse2:
            return "SSE2 loop";
        case InstructionSet::avx2:
            return "AVX2 loop";
        case InstructionSet::avx512:
            return "AVX-512 loop";
        default:
            return "per-band loop";
    }
}

/** A loop's name as a test name: letters and digits only. */
inline std::string loopTestName (InstructionSet loop)
{
    std::string name;
    for (const char c : std::string (nameOf (loop)))
        if (std::isalnum (static_cast<unsigned char> (c)))
            name += c;
    return name;
}

/** Settings with unity output gain, so levels can be compared without the −3 dB default. */
inline EngineSettings filterBankSettings (int bands = 16, float start = 100.0f, float end = 10000.0f)
{
    EngineSettings s;
    s.bandCount = bands;
    s.minFrequency = start;
    s.maxFrequency = end;
    s.outputGainDb = 0.0f;
    return s;
}

struct Stereo
{
    std::vector<float> left, right;

    explicit Stereo (std::size_t n = 0) : left (n), right (n) {}
    std::size_t size() const { return left.size(); }
};

/** Independent pink noise in the two channels, from the carrier's own generator. */
inline Stereo pinkNoise (std::size_t n, double amplitude, uint32_t seed = 777u)
{
    Stereo s (n);
    PinkNoiseGenerator l, r;
    l.seed (seed, 0, 0);
    r.seed (seed, 0, 1);
    for (std::size_t i = 0; i < n; ++i)
    {
        s.left[i] = static_cast<float> (amplitude * l.nextPink());
        s.right[i] = static_cast<float> (amplitude * r.nextPink());
    }
    return s;
}

/** Runs the engine over the whole signal in place, in blocks of `block` samples. */
inline void processInBlocks (FilterBankEngine& engine, Stereo& s, int block = 256)
{
    for (std::size_t done = 0; done < s.size();)
    {
        const int n = static_cast<int> (std::min<std::size_t> (block, s.size() - done));
        engine.process (s.left.data() + done, s.right.data() + done, n);
        done += static_cast<std::size_t> (n);
    }
}

} // namespace sibrel::test
