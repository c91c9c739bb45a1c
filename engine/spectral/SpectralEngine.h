#pragma once

#include "engine/bands/PinkSpectrum.h"
#include "engine/carriers/CarrierFilter.h"
#include "engine/carriers/CarrierOscillator.h"
#include "engine/carriers/PinkNoise.h"
#include "engine/common/BlockStages.h"
#include "engine/common/EngineSettings.h"
#include "engine/common/StereoDelayRing.h"
#include "engine/common/VocoderEngine.h"
#include "engine/spectral/RealFft.h"
#include "engine/spectral/SpectralBandLoop.h"
#include "engine/spectral/WarpedDelayLine.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace sibrel
{

/** One channel of the spectral engine: the analysis state of the last hop, the envelopes,
    and the carrier sources of every band, which the band synthesis reads and advances. */
struct SpectralChannel
{
    static constexpr int maxTaps = 4096;
    static constexpr int maxFftSize = 8192;

    float tapSnapshot[maxTaps] = {};                   // delay-line taps captured at the last hop
    alignas (32) float fftBuffer[2 * maxFftSize] = {}; // last hop's bins 0 .. fftSize/2 as (re, im)
    double level[maxBands] = {};                       // band RMS level of the last hop
    double delayedLevel[maxBands] = {};                // the level lined up with the common latency
    double envelope[maxBands] = {};                    // attack/release follower of delayedLevel

    PinkNoiseGenerator noise[maxBands];
    CarrierOscillator oscillator[maxBands];
    CarrierFilter carrierFilter[maxBands];
};

/** The "Spectral (FFT)" analysis: each channel runs through a frequency-warped delay line
    (a chain of identical all-passes); every 32 samples the chain's taps are windowed and
    transformed, the bins (dense at low frequencies on the warped axis) are summed into the
    bands, and bands too narrow to catch four bins are measured by direct Fourier sums
    instead. Each band's level is then delayed so that all bands line up at one common
    latency, and followed by an attack/release envelope.

    Lifecycle, all on the audio thread except `allocateStorage` (which allocates):
    allocateStorage(hostRate) → setSampleRate(rate) → prepare(order, settings) → reset(seed);
    then per block: store `settings`, rebuild() if "bands", "start", "end" or "fftLowMs"
    changed, updateCarrierBandwidth(false), applySettings(), process(left, right, n).

    `process` (SpectralSynthesis.cpp) is the block loop of this mode: per sample the input
    clamp, the smoothed controls and the input width, then pushInput(l, r); per band and
    channel the envelope (the follower of updateEnvelope) times the band's carrier times its
    smoothed gain; then the shared output stage, and the dry signal delayed by
    `latencySamples` (delayDry) for the dry/wet mix.

    Fields are public so that the synthesis and the processor can read them; only the
    engine's own operations write the analysis fields. */
class SpectralEngine final : public VocoderEngine
{
public:
    static constexpr int maxTaps = SpectralChannel::maxTaps;
    static constexpr int maxFftSize = SpectralChannel::maxFftSize;
    static constexpr int maxBins = maxFftSize / 2 + 1;
    static constexpr int hopSize = 32;
    static constexpr int directPoints = 4;   // direct-sum frequencies per sparse band
    static constexpr int minBinsPerBand = 4; // fewer than this: direct sums
    /** Taps the direct sums of one hop may pass over, per channel (four bands of the largest
        frame): bands beyond it take turns. */
    static constexpr int directTapBudget = 4 * maxTaps;
    static constexpr double envelopeFlush = 1e-12;

    SpectralEngine();
    ~SpectralEngine();

    SpectralEngine (const SpectralEngine&) = delete;
    SpectralEngine& operator= (const SpectralEngine&) = delete;

    //==========================================================================================
    // Processor side

    /** Creates the two transforms if absent and sizes the dry ring and the level history for
        the host rate, which is never below the processing rate. Allocates: prepare time only. */
    void allocateStorage (double hostRate);

    /** Sets the processing rate and builds the pink reference for it. */
    void setSampleRate (double rate);

    /** Frame order 7..12 (anything else is 7), full rebuild, then reset with the fixed seed. */
    void prepare (int order, const EngineSettings& newSettings);

    /** The processing rate and the settings' frame order, then as prepare(order, settings). */
    void prepare (double rate, const EngineSettings& newSettings) override;

    /** Back to silence: delay line, taps, history, levels, envelopes; carriers reseeded. */
    void reset (uint32_t seed) override;

    /** A new frame size needs a full prepare. */
    bool needsPrepareFor (const EngineSettings& s) const noexcept override { return s.fftOrder != fftOrder; }

    /** Stores the block's settings, rebuilds the analysis when "bands", "start", "end" or
        "fftLowMs" changed, then the carrier bandwidth (gliding) and applySettings(). */
    void applySettings (const EngineSettings& newSettings) override;

    int32_t latency() const noexcept override { return analysisLatency; }

    /** Lines the bands' levels up at `samples` (from the level history) instead of at the
        analysis's own latency, where that is longer. */
    void holdLatency (int32_t samples) noexcept override;
    int32_t maximumHeldLatency() const noexcept override;

    /** Every band of the settings. */
    int displayedBandCount (const EngineSettings& s) const noexcept override { return s.bandCount; }

    /** The analysis delay at the lowest band edge, in ms, and the taps in use (the editor's
        readouts). */
    double lowEdgeDelayMs() const { return groupDelayMs (edgeHz[0]); }
    int32_t taps() const noexcept { return tapCount; }

    /** Recomputes the whole analysis configuration from `settings`. While a signal runs,
        the analysis and the carriers go on in the new layout (LayoutCarry.cpp); after a
        jump (more than an automation ramp's step) the previous layout's bands also fade out
        over 10 ms (LayoutFade.cpp). Allocates nothing. */
    void rebuild();

    /** Passes the effective "Carrier bandwidth" to every processed band's carrier filters
        (left designs, right follows); without `immediate` a change glides over 10 ms. */
    void updateCarrierBandwidth (bool immediate);

    /** Per block: band count limit, envelope coefficients and band gain targets. */
    void applySettings();

    /** Analysis delay at a frequency, in ms, for the current window and warp. */
    double groupDelayMs (double hz) const;

    //==========================================================================================
    // Per sample

    /** One width-adjusted input pair into the delay line; on every 32nd call the hop
        analysis runs on the taps this very call produced. */
    void pushInput (double left, double right) noexcept
    {
        pendingInput[hopCounter] = { left, right };
        if (hopCounter < hopSize - 1)
        {
            ++hopCounter;
            return;
        }

        hopCounter = 0;
        delayLine.processHop (pendingInput, hopSize, tapCount, warpCoef, channels[0].tapSnapshot,
                              channels[1].tapSnapshot);
        if (++hopsSinceFlush == hopsPerFlush)
        {
            hopsSinceFlush = 0;
            delayLine.flushTinyStates (tapCount);
        }
        analyseHop();
    }

    /** Attack/release follower of the band's delayed level; 0 below 1e-12. */
    double updateEnvelope (int band, int channel) noexcept
    {
        SpectralChannel& ch = channels[channel];
        ch.envelope[band] = followEnvelope (ch.envelope[band], ch.delayedLevel[band], attackCoef, releaseCoef);
        return ch.envelope[band];
    }

    /** One step of the follower from envelope `e` towards level `x`. */
    static double followEnvelope (double e, double x, double attack, double release) noexcept
    {
        const double k = x > e ? attack : release;
        e = (e - x) * k + x;
        return e < envelopeFlush ? 0.0 : e;
    }

    /** The dry pair of this mode: stores (left, right) and replaces them with the pair
        written `latencySamples` calls earlier, or silence until that many were written
        since the last reset. */

    //==========================================================================================
    // Block loop (SpectralSynthesis.cpp)

    /** One block at the processing rate, in place: input clamp, smoothed controls, input
        width, analysis, band synthesis, output stage and the mix with the delayed dry
        signal. Peak meters restart at the block. */
    void process (float* left, float* right, int n) noexcept override;

    /** The dry pair `latencySamples` calls earlier (silence until that many were written). */
    void delayDry (float& left, float& right) noexcept { dryDelay.push (left, right, latencySamples); }

    /** Raises levels[i] to this block's peak of band i, for all 128 bands. */
    void collectBandLevels (float* levels) const noexcept override;

    /** The band loop process uses: the fastest this CPU runs unless set; a loop the CPU
        cannot run falls back to the fastest it can. Chunks with a carrier-type fade that
        involves a periodic waveform (96 samples) always take the per-band loop
        (synthesiseBand), which is also the reference the others are tested against. */
    void setBandLoop (InstructionSet loop) noexcept;
    InstructionSet bandLoop() const noexcept { return loopInUse; }

    //==========================================================================================
    // State (names as used throughout the engine)

    float peakMeter[maxBands] = {}; // per-band peak of the band output (synthesis writes)
    SpectralChannel channels[2];
    WarpedDelayLine delayLine;
    static constexpr int hopsPerFlush = 16; // how often tiny delay-line states go to 0
    int hopsSinceFlush = 0;

    StereoDelayRing dryDelay; // the dry signal, delayed by the latency

    std::vector<float> levelHistory; // [channel][row][historyLength]
    int32_t historyLength = 1, historyWritePos = 0, historyFill = 0;

    // A layout change keeps the analysis: each band keeps the history row of the band of the
    // previous layout nearest to it (a copy where two share one), and a row's fill counts the
    // hops it holds for its band (reads beyond it are silence).
    int32_t historyRow[maxBands] = {}; // the row of levelHistory band b writes and reads
    int32_t rowFill[maxBands] = {};    // frames row r holds before the one being written

    double bandDelaySamples[maxBands] = {};
    int32_t latencySamples = 0;  // the latency the bands are lined up at
    int32_t analysisLatency = 0; // the analysis's own: latencySamples unless held longer
    int32_t heldLatency = 0;     // what holdLatency asked for

    // The direct sums' phasors e^(jθ·i), i < tapCount, in two factors: e^(jθ·r) for the
    // offset r within a block of directBlock taps (floats) times e^(jθ·directBlock·m) for the
    // block m (doubles). A fraction of the memory and of the rebuild work of one table entry
    // per tap, for the same products in the hop.
    static constexpr int directBlock = 64;
    static constexpr int directBlocks = maxTaps / directBlock;
    std::vector<float> directTables;        // [band][point][cos, sin][directBlock], allocated once
    std::vector<double> directBlockPhasors; // [band][point][cos, sin][directBlocks], allocated once
    bool usesDirectDft[maxBands] = {};
    // Each direct-sum band's last measured power, per channel: when more bands need direct sums
    // than a hop's budget allows, they are measured in turns starting at `directTurn`.
    double directPower[2][maxBands] = {};
    int32_t directTurn = 0;

    PinkSpectrumTable pinkTable;
    float window[maxTaps] = {};
    int32_t binBand[maxBins] = {};
    double binWeight[maxBins] = {};
    int32_t binsInBand[maxBands] = {};
    double edgeHz[maxBands + 1] = {};
    double centreHz[maxBands] = {};
    double warpedEdge[maxBands + 1] = {};

    double bandGainSmoothed[maxBands] = {}, bandGainTarget[maxBands] = {};
    double carrierNorm[maxBands] = {};

    EngineSettings settings;
    double warpCoef = 0.0;
    double sampleRate = 48000.0;
    double windowEnergy = 48.0, windowMoment = 0.0;
    double attackCoef = 0.0, releaseCoef = 0.0, smoothingCoef = 0.0;
    SmoothedControls controls; // input width, noise width, output gain, wet amount

    int32_t frameSize = 128;
    int32_t tapCount = 128;
    int32_t fftSize = 4096;
    int32_t fftOrder = 7;
    int32_t hopCounter = 0;

    /** Full-frame analysis delay at the lowest edge, in ms (before the delay budget). */
    double fullFrameLowDelayMs = 0.0;

    /** The current chunk's inputs, controls and (in `synth`) summed band outputs. */
    BlockScratch scratch;
    SubsonicFilter subsonic; // on the summed band outputs, before the output stage

    /** The synthesis of the layout before a jump, fading out (LayoutFade.cpp): its bands'
        carriers and envelopes (in channels of their own, which the band loops render), the
        levels they follow, as one stretch, and the bands' carrier norms and gains. */
    struct FadingLayout
    {
        SpectralChannel channels[2];
        double level[1][2][maxBands] = {};
        double carrierNorm[maxBands] = {};
        double gain[maxBands] = {}; // the band gains as the fade began
        int bandCount = 0;
        int position = 0, length = 1;
        bool active = false;
    };
    FadingLayout fade;
    double fadeOut[2][BlockScratch::maxSamples] = {};
    double fadeGainEnd[maxBands] = {};
    float fadePeak[maxBands] = {};
    int fadeStretchStart[2] = {};

private:
    void configureWindow();
    void alignBandDelays();
    void mapBins (int bandCount);
    void buildDirectTables (int band);
    void designCarriers (int bandCount);
    void clearAnalysis();

    /** The layout the analysis was last built for, which a rebuild carries it over from. */
    struct BuiltLayout
    {
        int bandCount = 0;
        int tapCount = 0;
        double warpCoef = 0.0;
        double centreBark[maxBands] = {};
        double edgeBark[maxBands + 1] = {};
    };
    BuiltLayout built;
    bool analysisRunning = false; // the analysis follows a signal a rebuild should carry over

    /** How the bands of the layout just built take over from the previous one's
        (LayoutCarry.cpp): the nearest previous band of each, and the share of each
        previous band's power it covers, shares[shareStart[b]] .. shares[shareStart[b + 1]). */
    struct PowerShare
    {
        int32_t from;
        double weight;
    };
    struct CarryMap
    {
        int32_t nearest[maxBands] = {};
        int32_t shareStart[maxBands + 1] = {};
        PowerShare shares[2 * maxBands + 2] = {};
        bool sameBands = false; // the same bands, moved a little: each carried as it is
    };
    CarryMap carry;

    /** Builds `carry` from `previous` to the layout just built. */
    void mapFromPrevious (const BuiltLayout& previous) noexcept;

    /** New band `band`'s share of the previous bands' `power`. */
    double carriedPower (int band, const double* power) const noexcept;

    /** After a rebuild from `previous`: each band takes over the analysis of the previous
        layout's bands it overlaps. */
    void carryAnalysis (const BuiltLayout& previous);

    /** Whether the layout just built lies close to `previous`, as between the blocks of an
        automation ramp; a larger move is a jump, which the output crossfades. */
    bool movedLittleFrom (const BuiltLayout& previous) const noexcept;

    /** Before a rebuild designs the carrier filters: the first `bandCount` bands' filter
        coefficients and states, and their pink reference power. */
    void keepCarrierStates (int bandCount) noexcept;

    /** After the rebuild's designs and bandwidth: each band's filter goes on from the states
        of the nearest band kept (LayoutCarry.cpp). */
    void carryCarrierStates (const BuiltLayout& previous) noexcept;

    struct KeptCarrier
    {
        BandPass coefficients;                    // the design in use
        BandPass slots[CarrierFilter::slotCount]; // their states
        double centre = 0.0;                      // the band centre, radians per sample
    };
    KeptCarrier keptCarriers[2][maxBands] = {};

    /** Before a jump rebuilds the carriers: the first `bandCount` bands' synthesis starts
        fading out, unless a fade runs already. */
    void startLayoutFade (int bandCount) noexcept;

    /** Renders the fading layout over the chunk and crossfades it with the chunk's summed
        bands; the fade ends when its 10 ms have passed. */
    void mixLayoutFade (int samples) noexcept;

    // The levels of one run of hops of the previous bands, while carryAnalysis shares them
    // out.
    static constexpr int carryRun = 64;
    float carryLevel[maxBands][carryRun] = {};
    double keptReferencePower[maxBands] = {};

    void jumpSmoothedControls();
    void windowAndTransform() noexcept;
    void sumBinPowers (const float* spectrum, double* power) const noexcept;
    void analyseHop() noexcept;
    void analyseChunk (int samples, int bands) noexcept;
    void synthesiseChunk (int samples, int bands) noexcept;
    void synthesiseBand (int band, int samples) noexcept;
    void delayDryChunk (int samples) noexcept;
    double directBandPower (int band, const float* taps) const noexcept;
    float* directTable (int band, int point, int part) noexcept;
    const float* directTable (int band, int point, int part) const noexcept;
    double* directBlockPhasor (int band, int point, int part) noexcept;
    const double* directBlockPhasor (int band, int point, int part) const noexcept;

    /** Consecutive bins [first, end) of one band that the hop sums from the spectrum. */
    struct BinRun
    {
        int32_t first, end, band;
    };

    // configureWindow's last results: the table sums of frame `tableSumsFrame`, and the
    // window resampled from frame `windowFrame` to `windowTaps` taps.
    int tableSumsFrame = 0, windowFrame = 0, windowTaps = 0;
    double tableEnergy = 1.0, tableMoment = 0.0;

    RealFft realFftSmall, realFftLarge; // 4096 and 8192 points: the hop's transforms
    BinRun binRuns[maxBins] = {};       // in bin order; bands measured by direct sums left out
    int binRunCount = 0;
    WarpedDelayLine::Pair pendingInput[hopSize];
    float windowedTaps[2][maxTaps] = {}; // per channel: window × taps of the last hop

    /** The delayed levels of one chunk, piece by piece: the levels move only at hops, so a
        chunk of up to 256 samples has at most 9 stretches of constant levels. Stretch s
        starts at sample `stretchStart`[s] and its envelopes follow `stretchLevel`[s]. */
    static constexpr int maxStretches = BlockScratch::maxSamples / hopSize + 1;
    double stretchLevel[maxStretches][2][maxBands] = {};
    int stretchStart[maxStretches + 1] = {};
    int stretchCount = 0;

    // The band loop and what the vectorised ones need besides the bands.
    InstructionSet loopInUse = fastestBandLoop();
    double bandLoopWork[BandLoopSegment::workSize] = {};
    double gainStart[maxBands] = {};
};

} // namespace sibrel
