#pragma once

#include <initializer_list>

namespace sibrel
{

/** The instruction sets the engine's vector kernels are written for, from plain C++ up. Both
    kernel families (the filter bank's band loops and the spectral delay line) are chosen by
    this one vocabulary; each family has kernels for some of them. */
enum class InstructionSet
{
    portable, // plain C++, any CPU
    sse2,     // every x86-64 CPU
    avx,
    avx2,   // with FMA
    avx512, // AVX-512F
};

/** Whether this CPU (and the operating system, which must save the wider registers) runs
    `set`. Checked once, on first use, and cached. */
bool cpuRuns (InstructionSet set) noexcept;

/** Whether a kernel family with kernels for the sets in `built` (and a portable one) can run
    `set` here: portable always; the others where this build has x86-64 kernels and the CPU
    runs them. */
bool familyRuns (InstructionSet set, std::initializer_list<InstructionSet> built) noexcept;

/** The widest set of `built` (listed narrowest first) that familyRuns, else portable. */
InstructionSet fastestOf (std::initializer_list<InstructionSet> built) noexcept;

/** "portable", "SSE2", "AVX", "AVX2" or "AVX-512". */
const char* nameOf (InstructionSet set) noexcept;

} // namespace sibrel
