/*
 * Renders a band set four bands per AVX2 register while every band's carrier is noise, as a second
 * path beside the per-band loop. vectorBandLoopHandles decides whether a set qualifies, and
 * vectorBandLoopAvailable checks the CPU. renderBandSetVector tracks type changes, renders both
 * channels, then advances any fades. For each channel and each group of four bands, renderGroup
 * loads the bands' analysis, envelope, noise and carrier-filter state into lanes. It runs the
 * segment sample by sample, adds the group's output to per-sample partial sums, and writes the
 * state back only for the bands that exist. On builds that are not x86-64 GCC or Clang, the path
 * reports itself unavailable and renders nothing.
 */
#include "engine/BandSetLoops.h"

#include "engine/CarrierOscillator.h"
#include "engine/OutputStage.h"

#include <algorithm>
#include <cstdint>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define SIBREL_AVX2_BAND_LOOP 1
#include <immintrin.h>
#else
#define SIBREL_AVX2_BAND_LOOP 0
#endif

namespace sibrel
{

// True for an empty set. Otherwise the wanted type must be a noise type, ordered below Sine. Each
// oscillator's outgoing type must be one as well: its current type if that is about to be
// replaced, its previous type while a fade runs, or else the wanted type itself.
bool vectorBandLoopHandles(const BandSet& set, int32_t carrier) noexcept
{
    // Periodic waveforms (and fades out of them) stay with the per-band loop; noise-to-noise
    // type changes are handled here, since both sides of such a fade are the same signal.
    const CarrierType wanted = toCarrierType(carrier);
    if (wanted >= CarrierType::Sine)
        return false;

    for (int i = 0; i < set.bandCount; ++i)
    {
        for (const CarrierOscillator& osc : set.bands[i].oscillator)
        {
            const CarrierType fadingOut = osc.type != wanted ? osc.type
                                        : (osc.isFading() ? osc.previousType : wanted);
            if (fadingOut >= CarrierType::Sine)
                return false;
        }
    }
    return true;
}

#if SIBREL_AVX2_BAND_LOOP

bool vectorBandLoopAvailable() noexcept
{
    // The feature query needs the CPU model initialised first. FMA is checked along with AVX2
    // because the loop uses fused multiply-adds throughout.
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
}

// Everything from here to the matching pop is compiled for AVX2 and FMA and is only ever
// called after vectorBandLoopAvailable(). It all has internal linkage and uses no library
// templates, so no out-of-line copy compiled for AVX2 can be picked by the linker for code
// that runs on older CPUs.
#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2,fma"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx2,fma")
#endif

namespace
{

using V = __m256d;
// Four doubles per 256-bit register, one band per lane.
constexpr int lanes = 4;

inline V broadcast(double x) { return _mm256_set1_pd(x); }

/** |x| < threshold → 0, as the scalar code flushes filter states. */
inline V flushSmall(V x, V threshold)
{
    // Clearing the sign bit gives |x|. The mask is all ones where the magnitude is under the
    // threshold, and andnot zeroes exactly those lanes. NaN fails the ordered compare and passes
    // through.
    const V magnitude = _mm256_andnot_pd(broadcast(-0.0), x);
    return _mm256_andnot_pd(_mm256_cmp_pd(magnitude, threshold, _CMP_LT_OQ), x);
}

/** x < threshold → 0, for the non-negative powers and envelopes. */
inline V flushBelow(V x, V threshold)
{
    return _mm256_andnot_pd(_mm256_cmp_pd(x, threshold, _CMP_LT_OQ), x);
}

/** Four lanes of one band-pass section (the coefficients of four bands). */
struct Section
{
    V gain, a1, a2, s1, s2;

    // Transposed second-order section with numerator gain·(1 − z⁻²), which is zero at DC and
    // Nyquist. Both states are flushed each sample.
    V process(V x, V flush)
    {
        const V gx = _mm256_mul_pd(gain, x);
        const V y = _mm256_add_pd(gx, s1);
        s1 = flushSmall(_mm256_fnmadd_pd(a1, y, s2), flush);  // s2 − a1·y
        s2 = flushSmall(_mm256_fnmsub_pd(a2, y, gx), flush);  // −a2·y − gx
        return y;
    }
};

/** The field accessor `field(band) -> double&` read from four consecutive bands. */
template <class Field>
V load(FilterBand* bands, Field field)
{
    // `setr` puts band 0 in lane 0, and the other loads and stores keep that order.
    return _mm256_setr_pd(field(bands[0]), field(bands[1]), field(bands[2]), field(bands[3]));
}

/** The four lanes written back to the first `valid` bands. */
template <class Field>
void store(FilterBand* bands, int valid, V v, Field field)
{
    // The aligned buffer suits the aligned store. Only the first `valid` lanes are written back,
    // so lanes past the end of the set change no band.
    alignas(32) double lane[lanes];
    _mm256_store_pd(lane, v);
    for (int j = 0; j < valid; ++j)
        field(bands[j]) = lane[j];
}

template <class Pick>
Section loadSection(FilterBand* bands, Pick pick)
{
    // The five loads follow the declaration order of Section's members, which the braced
    // initialisation relies on.
    return { load(bands, [&](FilterBand& b) -> double& { return pick(b).gain; }),
             load(bands, [&](FilterBand& b) -> double& { return pick(b).a1; }),
             load(bands, [&](FilterBand& b) -> double& { return pick(b).a2; }),
             load(bands, [&](FilterBand& b) -> double& { return pick(b).s1; }),
             load(bands, [&](FilterBand& b) -> double& { return pick(b).s2; }) };
}

template <class Pick>
void storeState(FilterBand* bands, int valid, const Section& s, Pick pick)
{
    store(bands, valid, s.s1, [&](FilterBand& b) -> double& { return pick(b).s1; });
    store(bands, valid, s.s2, [&](FilterBand& b) -> double& { return pick(b).s2; });
}

template <class Pick>
void storeCoefficients(FilterBand* bands, int valid, const Section& s, Pick pick)
{
    store(bands, valid, s.gain, [&](FilterBand& b) -> double& { return pick(b).gain; });
    store(bands, valid, s.a1, [&](FilterBand& b) -> double& { return pick(b).a1; });
    store(bands, valid, s.a2, [&](FilterBand& b) -> double& { return pick(b).a2; });
}

/** One step of the carrier filter's linear coefficient glide; lanes on their last step land
    exactly on the target, lanes with nothing left stay put (k = 0). */
inline V glide(V value, V target, V k, V last)
{
    // value + (target − value)·k. Called with k = 1/remaining, this moves in equal steps. Example:
    // from 0 towards 1 with 4 steps left it gives 0.25, 0.5, 0.75, and the last step is set
    // exactly to 1.
    return _mm256_blendv_pd(_mm256_fmadd_pd(_mm256_sub_pd(target, value), k, value), target, last);
}

/** Four bands of one channel over the whole segment; their outputs are added to `acc`
    (four partial sums per sample). */
template <bool Gliding>
void renderGroup(FilterBand* bands, int valid, int ch, const BandSetSegment& seg, double powerCoef,
                 int firstBand, double* acc)
{
    const int n = seg.samples;
    const double* input = seg.input[ch];

    const V stateFlush = broadcast(BiquadSection::stateFlush);
    const V powerFlush = broadcast(EnvelopeDetector::powerFlush);
    const V envelopeFlush = broadcast(EnvelopeDetector::envelopeFlush);
    // Once a band's smoothed gain is within 1e-8 of its target, it is set to the target.
    const V gainSnap = broadcast(1e-8);
    const V zero = _mm256_setzero_pd(), one = broadcast(1.0), half = broadcast(0.5), three = broadcast(3.0);
    const V signBit = broadcast(-0.0);
    // All-ones lanes for real bands and zero for the rest. It keeps missing bands out of the sums,
    // the peak and gainEnd.
    const V validMask = _mm256_castsi256_pd(
        _mm256_setr_epi64x(valid > 0 ? -1 : 0, valid > 1 ? -1 : 0, valid > 2 ? -1 : 0, valid > 3 ? -1 : 0));

    // Analysis.
    Section an1 = loadSection(bands, [ch](FilterBand& b) -> BiquadSection& { return b.analysis[ch].section1; });
    Section an2 = loadSection(bands, [ch](FilterBand& b) -> BiquadSection& { return b.analysis[ch].section2; });
    auto detector = [ch](FilterBand& b) -> EnvelopeDetector& { return b.detector[ch]; };
    V fast = load(bands, [&](FilterBand& b) -> double& { return detector(b).fastPower; });
    V env = load(bands, [&](FilterBand& b) -> double& { return detector(b).envelope; });
    V slow = load(bands, [&](FilterBand& b) -> double& { return detector(b).slowPower; });
    V lastBand = load(bands, [&](FilterBand& b) -> double& { return detector(b).lastBand; });
    V lastQuad = load(bands, [&](FilterBand& b) -> double& { return detector(b).lastQuadrature; });
    const V quadCoef = load(bands, [&](FilterBand& b) -> double& { return detector(b).quadratureCoef; });
    const V slowCoef = load(bands, [&](FilterBand& b) -> double& { return detector(b).slowCoef; });
    const V emphasis = load(bands, [&](FilterBand& b) -> double& { return detector(b).emphasis; });
    const V pc = broadcast(powerCoef), attack = broadcast(seg.attackCoef), release = broadcast(seg.releaseCoef);

    // Pink noise: four xorshift states in one register.
    auto noise = [ch](FilterBand& b) -> PinkNoiseGenerator& { return b.noise[ch]; };
    // The 32-bit xorshift states are packed as raw bits; the signed cast does not change them, and
    // they are stored back as unsigned.
    __m128i state = _mm_setr_epi32(static_cast<int>(noise(bands[0]).state), static_cast<int>(noise(bands[1]).state),
                                   static_cast<int>(noise(bands[2]).state), static_cast<int>(noise(bands[3]).state));
    V b0 = load(bands, [&](FilterBand& b) -> double& { return noise(b).b0; });
    V b1 = load(bands, [&](FilterBand& b) -> double& { return noise(b).b1; });
    V b2 = load(bands, [&](FilterBand& b) -> double& { return noise(b).b2; });
    V b3 = load(bands, [&](FilterBand& b) -> double& { return noise(b).b3; });
    V b4 = load(bands, [&](FilterBand& b) -> double& { return noise(b).b4; });
    V b5 = load(bands, [&](FilterBand& b) -> double& { return noise(b).b5; });
    V b6 = load(bands, [&](FilterBand& b) -> double& { return noise(b).b6; });
    using Pink = PinkNoiseGenerator;
    const V whiteScale = broadcast(1.1920928955078125e-07);

    // Carrier filter: coefficients in use, slot 0 state, level compensation, open share.
    auto filter = [ch](FilterBand& b) -> CarrierFilter& { return b.carrier[ch]; };
    // Coefficients come from the filter's current set, but the states are replaced just below by
    // those of the noise slot. That slot is where this loop runs the carrier, and where its state
    // is written back at the end.
    Section cf1 = loadSection(bands, [&](FilterBand& b) -> BiquadSection& { return filter(b).current.section1; });
    Section cf2 = loadSection(bands, [&](FilterBand& b) -> BiquadSection& { return filter(b).current.section2; });
    {
        const Section slot1 = loadSection(bands, [&](FilterBand& b) -> BiquadSection& {
            return filter(b).slots[CarrierFilter::noiseSlot].section1; });
        const Section slot2 = loadSection(bands, [&](FilterBand& b) -> BiquadSection& {
            return filter(b).slots[CarrierFilter::noiseSlot].section2; });
        cf1.s1 = slot1.s1, cf1.s2 = slot1.s2, cf2.s1 = slot2.s1, cf2.s2 = slot2.s2;
    }
    V levelGain = load(bands, [&](FilterBand& b) -> double& { return filter(b).levelGain; });
    V openMix = load(bands, [&](FilterBand& b) -> double& { return filter(b).openMix; });

    Section target1 {}, target2 {};
    V targetLevel = zero, targetOpen = zero, remaining = zero;
    if constexpr (Gliding)
    {
        target1 = loadSection(bands, [&](FilterBand& b) -> BiquadSection& { return filter(b).target.section1; });
        target2 = loadSection(bands, [&](FilterBand& b) -> BiquadSection& { return filter(b).target.section2; });
        targetLevel = load(bands, [&](FilterBand& b) -> double& { return filter(b).targetLevelGain; });
        targetOpen = load(bands, [&](FilterBand& b) -> double& { return filter(b).targetOpenMix; });
        remaining = _mm256_setr_pd(filter(bands[0]).glideRemaining, filter(bands[1]).glideRemaining,
                                   filter(bands[2]).glideRemaining, filter(bands[3]).glideRemaining);
    }

    // The two normalisations are constant over the segment, so they are multiplied once.
    const V norm = _mm256_mul_pd(load(bands, [](FilterBand& b) -> double& { return b.analysisNorm; }),
                                 load(bands, [](FilterBand& b) -> double& { return b.overlapNorm; }));

    V phase = load(bands, [ch](FilterBand& b) -> double& { return b.oscillator[ch].phase; });
    const V increment = load(bands, [ch](FilterBand& b) -> double& { return b.oscillator[ch].increment; });

    // Unaligned loads of the four gains starting at this group's first band.
    V gain = _mm256_loadu_pd(seg.gainStart + firstBand);
    const V gainTarget = _mm256_loadu_pd(seg.gainTarget + firstBand);
    const V gainCoef = broadcast(seg.gainCoef);

    V peak = zero;

    for (int t = 0; t < n; ++t)
    {
        // Band gain first: the sample is synthesised with the gain smoothed for it.
        gain = _mm256_fmadd_pd(_mm256_sub_pd(gain, gainTarget), gainCoef, gainTarget);
        const V gainOff = _mm256_andnot_pd(signBit, _mm256_sub_pd(gain, gainTarget));
        gain = _mm256_blendv_pd(gain, gainTarget, _mm256_cmp_pd(gainOff, gainSnap, _CMP_LT_OQ));

        // Analysis: band-pass, quadrature, powers with emphasis, envelope.
        const V x = _mm256_broadcast_sd(input + t);
        const V y = an2.process(an1.process(x, stateFlush), stateFlush);

        // First-order all-pass of the band signal, q = c·(y − q₋₁) + y₋₁. It gives the quadrature
        // partner used in the power.
        V q = _mm256_fnmadd_pd(quadCoef, lastQuad, _mm256_fmadd_pd(quadCoef, y, lastBand));
        q = flushSmall(q, stateFlush);
        lastQuad = q;
        lastBand = y;

        // Instantaneous power as the mean of the squared band and quadrature signals, then fast
        // and slow one-pole averages with the same `(old − new)·coef + new` form.
        const V p = _mm256_mul_pd(half, _mm256_fmadd_pd(q, q, _mm256_mul_pd(y, y)));
        fast = flushBelow(_mm256_fmadd_pd(_mm256_sub_pd(fast, p), pc, p), powerFlush);
        slow = flushBelow(_mm256_fmadd_pd(_mm256_sub_pd(slow, fast), slowCoef, fast), powerFlush);

        // The emphasis pushes the fast power away from the slow one by emphasis × (fast − slow).
        // The result is clamped to between 0 and three times the fast power, and its square root
        // gives an amplitude.
        V h = _mm256_fmadd_pd(emphasis, _mm256_sub_pd(fast, slow), fast);
        h = _mm256_max_pd(_mm256_min_pd(h, _mm256_mul_pd(three, fast)), zero);
        const V a = _mm256_sqrt_pd(h);

        // Attack coefficient while the amplitude rises above the envelope, release otherwise.
        const V k = _mm256_blendv_pd(release, attack, _mm256_cmp_pd(a, env, _CMP_GT_OQ));
        env = flushBelow(_mm256_fmadd_pd(_mm256_sub_pd(env, a), k, a), envelopeFlush);

        // Pink noise: xorshift 13/17/5, top 24 bits to [−1, 1), then the pink filter.
        state = _mm_xor_si128(state, _mm_slli_epi32(state, 13));
        state = _mm_xor_si128(state, _mm_srli_epi32(state, 17));
        state = _mm_xor_si128(state, _mm_slli_epi32(state, 5));
        // The top 24 bits are non-negative even as signed, so scaling and subtracting 1 places
        // them in [−1, 1).
        const V w = _mm256_fmsub_pd(_mm256_cvtepi32_pd(_mm_srli_epi32(state, 8)), whiteScale, one);

        // Each pink term is a leaky one-pole of the white sample.
        b0 = _mm256_fmadd_pd(w, broadcast(Pink::poleGains[0]), _mm256_mul_pd(broadcast(Pink::poles[0]), b0));
        b1 = _mm256_fmadd_pd(w, broadcast(Pink::poleGains[1]), _mm256_mul_pd(broadcast(Pink::poles[1]), b1));
        b2 = _mm256_fmadd_pd(w, broadcast(Pink::poleGains[2]), _mm256_mul_pd(broadcast(Pink::poles[2]), b2));
        b3 = _mm256_fmadd_pd(w, broadcast(Pink::poleGains[3]), _mm256_mul_pd(broadcast(Pink::poles[3]), b3));
        b4 = _mm256_fmadd_pd(w, broadcast(Pink::poleGains[4]), _mm256_mul_pd(broadcast(Pink::poles[4]), b4));
        b5 = _mm256_fmadd_pd(w, broadcast(Pink::poleGains[5]), _mm256_mul_pd(broadcast(Pink::poles[5]), b5));
        V sum = _mm256_add_pd(_mm256_add_pd(_mm256_add_pd(b0, b1), _mm256_add_pd(b2, b3)),
                              _mm256_add_pd(_mm256_add_pd(b4, b5), b6));
        const V pink = _mm256_mul_pd(_mm256_fmadd_pd(w, broadcast(Pink::directGain), sum),
                                     broadcast(Pink::outputScale));
        // b6 enters the sum before it is renewed, so it adds last sample's white noise with the
        // delayed gain.
        b6 = _mm256_mul_pd(w, broadcast(Pink::delayedGain));

        if constexpr (Gliding)
        {
            // Lanes still gliding step by 1/remaining, and the others get k = 0 through the mask.
            // That also zeroes the infinity 1/0 gives where remaining is 0. Lanes with exactly one
            // step left are set to the target.
            const V active = _mm256_cmp_pd(remaining, zero, _CMP_GT_OQ);
            const V last = _mm256_cmp_pd(remaining, one, _CMP_EQ_OQ);
            const V step = _mm256_and_pd(active, _mm256_div_pd(one, remaining));
            cf1.gain = glide(cf1.gain, target1.gain, step, last);
            cf1.a1 = glide(cf1.a1, target1.a1, step, last);
            cf1.a2 = glide(cf1.a2, target1.a2, step, last);
            cf2.gain = glide(cf2.gain, target2.gain, step, last);
            cf2.a1 = glide(cf2.a1, target2.a1, step, last);
            cf2.a2 = glide(cf2.a2, target2.a2, step, last);
            levelGain = glide(levelGain, targetLevel, step, last);
            openMix = glide(openMix, targetOpen, step, last);
            remaining = _mm256_max_pd(_mm256_sub_pd(remaining, one), zero);
        }

        // Noise carrier through slot 0, mixed with its open share, level-normalised.
        const V filtered = cf2.process(cf1.process(pink, stateFlush), stateFlush);
        // openMix shares between the unfiltered pink and the filtered pink: 1 is all open, 0 is
        // all filtered.
        const V mixed = _mm256_fmadd_pd(openMix, pink, _mm256_mul_pd(_mm256_sub_pd(one, openMix), filtered));
        const V carrier = _mm256_mul_pd(_mm256_mul_pd(mixed, levelGain), norm);

        const V out = _mm256_and_pd(validMask, _mm256_mul_pd(_mm256_mul_pd(carrier, env), gain));
        // The accumulator holds four partial sums per sample, one per lane. Its aligned accesses
        // need the 32-byte alignment renderSet gives it.
        _mm256_store_pd(acc + lanes * t, _mm256_add_pd(_mm256_load_pd(acc + lanes * t), out));
        peak = _mm256_max_pd(peak, _mm256_andnot_pd(signBit, out));

        // The oscillators keep their band's clock whatever the carrier.
        phase = _mm256_add_pd(phase, increment);
        phase = _mm256_sub_pd(phase, _mm256_and_pd(_mm256_cmp_pd(phase, one, _CMP_GE_OQ), one));
    }

    // Write the state of the processed bands back.
    storeState(bands, valid, an1, [ch](FilterBand& b) -> BiquadSection& { return b.analysis[ch].section1; });
    storeState(bands, valid, an2, [ch](FilterBand& b) -> BiquadSection& { return b.analysis[ch].section2; });
    store(bands, valid, fast, [&](FilterBand& b) -> double& { return detector(b).fastPower; });
    store(bands, valid, env, [&](FilterBand& b) -> double& { return detector(b).envelope; });
    store(bands, valid, slow, [&](FilterBand& b) -> double& { return detector(b).slowPower; });
    store(bands, valid, lastBand, [&](FilterBand& b) -> double& { return detector(b).lastBand; });
    store(bands, valid, lastQuad, [&](FilterBand& b) -> double& { return detector(b).lastQuadrature; });

    alignas(16) uint32_t states[lanes];
    _mm_store_si128(reinterpret_cast<__m128i*>(states), state);
    for (int j = 0; j < valid; ++j)
        noise(bands[j]).state = states[j];
    store(bands, valid, b0, [&](FilterBand& b) -> double& { return noise(b).b0; });
    store(bands, valid, b1, [&](FilterBand& b) -> double& { return noise(b).b1; });
    store(bands, valid, b2, [&](FilterBand& b) -> double& { return noise(b).b2; });
    store(bands, valid, b3, [&](FilterBand& b) -> double& { return noise(b).b3; });
    store(bands, valid, b4, [&](FilterBand& b) -> double& { return noise(b).b4; });
    store(bands, valid, b5, [&](FilterBand& b) -> double& { return noise(b).b5; });
    store(bands, valid, b6, [&](FilterBand& b) -> double& { return noise(b).b6; });

    // The carrier state goes back to the noise slot it was read from; the current set keeps its
    // own states.
    storeState(bands, valid, cf1, [&](FilterBand& b) -> BiquadSection& {
        return filter(b).slots[CarrierFilter::noiseSlot].section1; });
    storeState(bands, valid, cf2, [&](FilterBand& b) -> BiquadSection& {
        return filter(b).slots[CarrierFilter::noiseSlot].section2; });

    // Coefficients, level, open share and step counts change only while gliding, so only then are
    // they written back.
    if constexpr (Gliding)
    {
        storeCoefficients(bands, valid, cf1, [&](FilterBand& b) -> BiquadSection& { return filter(b).current.section1; });
        storeCoefficients(bands, valid, cf2, [&](FilterBand& b) -> BiquadSection& { return filter(b).current.section2; });
        store(bands, valid, levelGain, [&](FilterBand& b) -> double& { return filter(b).levelGain; });
        store(bands, valid, openMix, [&](FilterBand& b) -> double& { return filter(b).openMix; });
        alignas(32) double left[lanes];
        _mm256_store_pd(left, remaining);
        for (int j = 0; j < valid; ++j)
            filter(bands[j]).glideRemaining = static_cast<int32_t>(left[j]);
    }

    store(bands, valid, phase, [ch](FilterBand& b) -> double& { return b.oscillator[ch].phase; });

    alignas(32) double peaks[lanes];
    _mm256_store_pd(peaks, peak);
    for (int j = 0; j < valid; ++j)
    {
        const float p = static_cast<float>(peaks[j]);
        // The band's peak meter only rises here; it is left for others to reset.
        bands[j].peakMeter = p > bands[j].peakMeter ? p : bands[j].peakMeter;
    }

    // The blend keeps the old gainEnd entries of missing lanes, so the four-wide store changes
    // only real bands.
    _mm256_storeu_pd(seg.gainEnd + firstBand, _mm256_blendv_pd(_mm256_loadu_pd(seg.gainEnd + firstBand), gain, validMask));
}

/** Both channels of a band set: each channel's groups add into four partial sums per
    sample, reduced to one output sample at the end. */
void renderSet(BandSet& set, const BandSetSegment& seg)
{
    // Four partial sums for each sample of the segment, aligned for the 256-bit loads and stores
    // in renderGroup.
    alignas(32) double acc[lanes * BlockScratch::maxSamples];
    const int n = seg.samples;  // at most BlockScratch::maxSamples

    // One glide in any band or channel sends the whole set through the gliding variant. There,
    // lanes with no steps left keep their values.
    bool gliding = false;
    for (int i = 0; i < set.bandCount; ++i)
        gliding = gliding || set.bands[i].carrier[0].glideRemaining > 0 || set.bands[i].carrier[1].glideRemaining > 0;

    for (int ch = 0; ch < 2; ++ch)
    {
        // Each channel starts from zero sums, since the groups only add into them.
        for (int i = 0; i < lanes * n; ++i)
            acc[i] = 0.0;

        for (int first = 0; first < set.bandCount; first += lanes)
        {
            // The last group may be partial. Example: 10 bands give groups of 4, 4 and 2.
            const int valid = set.bandCount - first < lanes ? set.bandCount - first : lanes;
            if (gliding)
                renderGroup<true>(set.bands + first, valid, ch, seg, set.powerCoef, first, acc);
            else
                renderGroup<false>(set.bands + first, valid, ch, seg, set.powerCoef, first, acc);
        }

        for (int t = 0; t < n; ++t)
        {
            // Horizontal sum: lanes 0 + 2 and 1 + 3 first, then the two halves together.
            const __m128d pair = _mm_add_pd(_mm_load_pd(acc + lanes * t), _mm_load_pd(acc + lanes * t + 2));
            seg.output[ch][t] = _mm_cvtsd_f64(_mm_add_sd(pair, _mm_unpackhi_pd(pair, pair)));
        }
    }
}

} // namespace

#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif

// Advances each oscillator's fade by one step per sample of the segment after rendering, stopping
// early once the fade ends.
void renderBandSetVector(BandSet& set, const BandSetSegment& segment) noexcept
{
    // Type tracking happens at the segment's first sample, before anything reads the filter
    // slots; between the two noise types only the fade position needs keeping.
    for (int i = 0; i < set.bandCount; ++i)
    {
        FilterBand& band = set.bands[i];
        for (int ch = 0; ch < 2; ++ch)
            if (band.oscillator[ch].trackType(segment.carrier))
                band.carrier[ch].handOverToFadingSlot();
    }

    renderSet(set, segment);

    for (int i = 0; i < set.bandCount; ++i)
        for (CarrierOscillator& osc : set.bands[i].oscillator)
            for (int t = 0; t < segment.samples && osc.isFading(); ++t)
                osc.stepFade();
}

#else

// Without the AVX2 build the path is always unavailable, and rendering through it does nothing.
bool vectorBandLoopAvailable() noexcept { return false; }
void renderBandSetVector(BandSet&, const BandSetSegment&) noexcept {}

#endif

} // namespace sibrel
