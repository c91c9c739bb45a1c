/*
 * Finds out once which vector instruction sets this CPU and operating system can run, and answers
 * queries from that cached result. cpuRuns holds the detected features; familyRuns adds the
 * family's built kernels and SIBREL_X86_KERNELS; fastestOf picks from a family's list by calling
 * familyRuns.
 */
#include "engine/simd/InstructionSet.h"
#include "engine/simd/TargetRegion.h"

#if defined(_MSC_VER) && defined(_M_X64)
#include <immintrin.h>
#include <intrin.h>
#endif

namespace sibrel
{
namespace
{

struct CpuFeatures
{
    bool sse2 = false, avx = false, avx2 = false, avx512 = false;
};

CpuFeatures detect() noexcept
{
    CpuFeatures f;
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
    __builtin_cpu_init();
    // Every x86-64 CPU has SSE2, so it needs no check.
    f.sse2 = true;
    f.avx = __builtin_cpu_supports ("avx");
    // AVX2 counts only together with FMA, matching the "avx2,fma" target region.
    f.avx2 = __builtin_cpu_supports ("avx2") && __builtin_cpu_supports ("fma");
    f.avx512 = __builtin_cpu_supports ("avx512f");
#elif defined(_MSC_VER) && defined(_M_X64)
    // The CPU's feature bits, and whether the operating system saves the registers they need.
    int leaf1[4] = {}, leaf7[4] = {};
    __cpuid (leaf1, 1);
    __cpuidex (leaf7, 7, 0);
    const bool osSaves = (leaf1[2] & (1 << 27)) != 0; // OSXSAVE
    // xgetbv is only read when OSXSAVE is set; otherwise saved stays 0 and no AVX state is
    // reported.
    const unsigned long long saved = osSaves ? _xgetbv (0) : 0;
    const bool avxState = (saved & 0x6) == 0x6;      // SSE and AVX registers
    const bool avx512State = (saved & 0xE6) == 0xE6; // and the AVX-512 ones
    f.sse2 = true;
    f.avx = avxState && (leaf1[2] & (1 << 28)) != 0;
    f.avx2 = f.avx && (leaf7[1] & (1 << 5)) != 0 && (leaf1[2] & (1 << 12)) != 0;
    f.avx512 = avx512State && (leaf7[1] & (1 << 16)) != 0;
#endif
    return f;
}

} // namespace

bool cpuRuns (InstructionSet set) noexcept
{
    // A function-local static, so detect() runs once, on the first call, and C++11 makes that
    // first initialisation thread-safe.
    static const CpuFeatures features = detect();
    switch (set)
    {
        case InstructionSet::portable:
            return true;
        case InstructionSet::sse2:
            return features.sse2;
        case InstructionSet::avx:
            return features.avx;
        case InstructionSet::avx2:
            return features.avx2;
        case InstructionSet::avx512:
            return features.avx512;
    }
    // Reached only for a value outside the enumerators.
    return false;
}

bool familyRuns (InstructionSet set, std::initializer_list<InstructionSet> built) noexcept
{
    if (set == InstructionSet::portable)
        return true;
    for (const auto b : built)
        if (b == set)
            return SIBREL_X86_KERNELS && cpuRuns (set);
    return false;
}

InstructionSet fastestOf (std::initializer_list<InstructionSet> built) noexcept
{
    auto fastest = InstructionSet::portable;
    // Keeps the last set that runs, so order matters: {sse2, avx2} on a CPU with AVX2 but no FMA
    // gives sse2.
    for (const auto b : built)
        if (familyRuns (b, built))
            fastest = b;
    return fastest;
}

const char* nameOf (InstructionSet set) noexcept
{
    switch (set)
    {
        case InstructionSet::portable:
            return "portable";
        case InstructionSet::sse2:
            return "SSE2";
        case InstructionSet::avx:
            return "AVX";
        case InstructionSet::avx2:
            return "AVX2";
        case InstructionSet::avx512:
            return "AVX-512";
    }
    return "?";
}

} // namespace sibrel
