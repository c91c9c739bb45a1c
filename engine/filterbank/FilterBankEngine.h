#pragma once

#include "engine/bands/BandLayout.h"
#include "engine/bands/PinkSpectrum.h"
#include "engine/common/BlockStages.h"
#include "engine/common/EngineSettings.h"
#include "engine/common/VocoderEngine.h"
#include "engine/filterbank/BandLoop.h"
#include "engine/filterbank/FilterBand.h"

#include <cstdint>

namespace sibrel
{

/** The "Filter bank (IIR)" mode: per band and channel an analysis band-pass, an amplitude
    detector and an attack/release follower, whose envelope shapes the band's carrier; then
    the shared output stage.

    Lifecycle (audio thread, nothing allocates after construction): prepare(rate, settings)
    → reset(seed) → per block applySettings(settings), process(left, right, n).

    Two band sets: the one heard (`activeSet`) and a standby that a layout change ("bands",
    "start", "end", rate) is built in and crossfaded to over 10 ms with equal-power gains,
    so the set being heard is never rebuilt. About 540 kB: allocate it on the heap. */
class FilterBankEngine final : public VocoderEngine
{
public:
    FilterBankEngine();

    /** Full reconfiguration for a processing rate (8000..384000 Hz; not finite: 48000):
        both sets rebuilt alike, controls and gains at their targets, then reset with the
        fixed seed. */
    void prepare (double sampleRate, const EngineSettings& newSettings) override;

    /** Silence and fresh noise from `seed`; a running crossfade ends on the new layout. */
    void reset (uint32_t seed) override;

    /** The filter bank follows every change without a prepare. */
    bool needsPrepareFor (const EngineSettings&) const noexcept override { return false; }

    /** Once per block before process: new targets for gains and controls, envelope times,
        a carrier-bandwidth glide if it changed, then checkLayout(). */
    void applySettings (const EngineSettings& newSettings) override;

    /** The band filters' delay is part of the sound: nothing is compensated. */
    int32_t latency() const noexcept override { return 0; }

    /** The active set's bands (the new layout's once a crossfade starts). */
    int displayedBandCount (const EngineSettings&) const noexcept override { return activeBandCount(); }

    /** Builds the standby set and crossfades to it if the effective layout differs from
        the active one (more than 0.01 Hz at either end, or another band count). Does
        nothing while a crossfade runs; the change is picked up after it.

        A block designs at most max(32, its sample count) bands, so that a large layout
        does not land on one block with the design and then the crossfade's double load:
        a build that needs several blocks finishes, then starts its crossfade in the block
        after its last design step (at 48 kHz in 64-sample blocks, 128 bands start fading
        2 blocks, 2.7 ms, later). A build that fits one block crossfades at once. The build
        keeps the layout it started with; a newer change is picked up after its crossfade. */
    void checkLayout();

    /** The engine's own clamping of a snapshot (non-finite values take defaults). */
    static EngineSettings sanitiseSettings (EngineSettings s) noexcept;

    /** One block at the processing rate, in place: analysis, band synthesis, output stage
        and dry/wet; peak meters restart at the block; checkLayout() afterwards. */
    void process (float* left, float* right, int n) noexcept override;

    /** Raises the first activeBandCount() levels to the block's band peaks. */
    void collectBandLevels (float* levels) const noexcept override;

    BandSet& activeBands() noexcept { return bandSets[activeSet]; }
    const BandSet& activeBands() const noexcept { return bandSets[activeSet]; }
    const BandSet& standbyBands() const noexcept { return bandSets[1 - activeSet]; }
    int activeBandCount() const noexcept { return bandSets[activeSet].bandCount; }

    /** The band loop process uses: the fastest this CPU runs unless set; a loop the CPU
        cannot run falls back to the fastest it can. Blocks with a carrier-type fade that
        involves a periodic waveform (96 samples) always take the per-band loop, which is
        also the reference the others are tested against. */
    void setBandLoop (InstructionSet loop) noexcept;
    InstructionSet bandLoop() const noexcept { return loopInUse; }

    // State, named as throughout the engine. Written only by the operations above.
    PinkSpectrumTable pinkTable;
    EngineSettings settings;
    BandSet bandSets[2];
    double bandGainTarget[maxBands] = {};
    double bandGainSmoothed[maxBands] = {};
    double sampleRate = 48000.0;
    double attackCoef = 0.0, releaseCoef = 0.0;
    double smoothingCoef = 0.0;
    SmoothedControls controls;
    int32_t activeSet = 0;
    int32_t crossfadeLength = 1;
    int32_t crossfadePosition = 0;
    bool crossfading = false;

    // A standby build in progress (checkLayout): its layout, the bands designed so far, and
    // whether it began in the current block. `designBudget` is what the current block may
    // still design; process() refills it to `blockBudget` when the block ends.
    BandLayout buildLayout;
    BandRange buildRange;
    int32_t builtBands = 0;
    bool building = false;
    bool buildBeganThisBlock = false;
    int32_t blockBudget = maxBands;
    int32_t designBudget = maxBands;

    /** The current chunk's inputs, controls and (in `synth`) summed band outputs. */
    BlockScratch scratch;
    SubsonicFilter subsonic; // on the summed band outputs, before the output stage

private:
    static constexpr double gainSnap = 1e-8;
    static constexpr int32_t minBandsPerBlock = 32;

    void updateTargets();
    void synthesise (int samples) noexcept;
    void synthesiseSegment (int start, int count, InstructionSet loop) noexcept;
    void smoothBandGains (int from, int to, int samples) noexcept;
    InstructionSet loopForBlock() const noexcept;

    InstructionSet loopInUse = InstructionSet::portable;
    double standbyOut[2][BlockScratch::maxSamples] = {};
    double bandLoopWork[BandSetSegment::workSize] = {};
    double gainStart[maxBands] = {};
};

} // namespace sibrel
