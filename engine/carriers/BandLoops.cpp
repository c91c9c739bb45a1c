/*
 * Reports which vectorised band loop is fastest on this CPU and whether a given one runs here,
 * both from one list of the instruction sets the loops are built for. In builds without the x86-64
 * kernels, empty render functions still provide every entry point.
 */
#include "engine/carriers/BandLoops.h"

#include "engine/filterbank/BandLoop.h"
#include "engine/simd/TargetRegion.h"
#include "engine/spectral/SpectralBandLoop.h"

#include <initializer_list>

namespace sibrel
{

namespace
{
// Both queries read this one list, so the fastest loop reported is always one that
// bandLoopAvailable accepts.
constexpr std::initializer_list<InstructionSet> builtBandLoops{ InstructionSet::sse2, InstructionSet::avx2,
                                                                InstructionSet::avx512 };
} // namespace

InstructionSet fastestBandLoop() noexcept { return fastestOf (builtBandLoops); }

bool bandLoopAvailable (InstructionSet loop) noexcept { return familyRuns (loop, builtBandLoops); }

} // namespace sibrel

#if ! SIBREL_X86_KERNELS
// Builds without the x86-64 kernels: bandLoopAvailable says no, so these never run.
namespace sibrel
{
void renderNoiseBandsSse2 (BandSet&, const BandSetSegment&) noexcept {}
void renderNoiseBandsAvx2 (BandSet&, const BandSetSegment&) noexcept {}
void renderNoiseBandsAvx512 (BandSet&, const BandSetSegment&) noexcept {}
void renderSpectralBandsSse2 (const SpectralBandSegment&) noexcept {}
void renderSpectralBandsAvx2 (const SpectralBandSegment&) noexcept {}
void renderSpectralBandsAvx512 (const SpectralBandSegment&) noexcept {}
} // namespace sibrel
#endif
