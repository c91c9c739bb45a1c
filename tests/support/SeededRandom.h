#pragma once

// Replayable randomness for tests: every generator prints its seed. The seed is fixed, so a
// run is the same every time; SIBREL_SEED in the environment picks another one, to explore or
// to replay (SIBREL_SEED=1234 ctest ...).

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>

namespace sibrel::test
{

/** The seed a random test should use: SIBREL_SEED if set, otherwise a fixed one. */
inline uint64_t testSeed()
{
    if (const char* text = std::getenv ("SIBREL_SEED"); text != nullptr && *text != '\0')
        return std::strtoull (text, nullptr, 0);
    return 0x5EED0001u;
}

class SeededRandom
{
public:
    /** `announce`: prints the seed. A generator drawn from another's seed is replayed from that
        one and need not. */
    explicit SeededRandom (uint64_t seed = testSeed(), bool announce = true) : seedValue (seed), engine (seed)
    {
        if (! announce)
            return;
        std::printf ("[   SEED   ] SIBREL_SEED=%llu\n", static_cast<unsigned long long> (seed));
        std::fflush (stdout);
    }

    uint64_t seed() const { return seedValue; }

    double uniform (double lo, double hi) { return std::uniform_real_distribution<double> (lo, hi) (engine); }

    /** Uniform in log space: for frequencies, rates and other scale-like values. */
    double logUniform (double lo, double hi) { return std::exp (uniform (std::log (lo), std::log (hi))); }

    int integer (int lo, int hi) { return std::uniform_int_distribution<int> (lo, hi) (engine); }

    uint32_t bits32() { return static_cast<uint32_t> (engine()); }

    std::mt19937_64& generator() { return engine; }

private:
    uint64_t seedValue;
    std::mt19937_64 engine;
};

} // namespace sibrel::test
