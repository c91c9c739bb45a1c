// The vectorised band loop, written once for any lane count.
//
// Not a standalone header: each instruction-set file (BandLoopSse2.cpp, BandLoopAvx2.cpp)
// defines its `Pack` of lane operations and includes this inside an anonymous namespace, so
// the kernel is compiled once per instruction set with internal linkage. Lane j of a pack
// holds band first + j of one channel; a band's state stays in registers over the segment.
//
// `Pack` provides: V (lanes of double), Bits (lanes of uint32 noise state), lanes, and the
// operations used below, with mulAdd(a, b, c) = a·b + c, negMulAdd = c − a·b,
// negMulSub = −a·b − c, select(mask, yes, no), clearWhere(mask, x) = mask ? 0 : x, and
// any(mask): whether any lane is set.

/** Reads `field(band)` of the pack's bands into lanes. Lanes past the set's band count read
    bands that exist but are not processed; their results are masked and never stored. */
template <class P, class Field>
typename P::V loadLanes (FilterBand* bands, Field field)
{
    double lane[P::lanes];
    for (int j = 0; j < P::lanes; ++j)
        lane[j] = field (bands[j]);
    return P::fromLanes (lane);
}

/** Writes lanes back to the first `valid` bands. */
template <class P, class Field>
void storeLanes (FilterBand* bands, int valid, typename P::V v, Field field)
{
    double lane[P::lanes];
    P::toLanes (lane, v);
    for (int j = 0; j < valid; ++j)
        field (bands[j]) = lane[j];
}

/** The pack's lanes of one band-pass section. */
template <class P>
struct SectionLanes
{
    using V = typename P::V;
    V gain, a1, a2, s1, s2;

    V process (V x, V flush)
    {
        const V gx = P::mul (gain, x);
        const V y = P::add (gx, s1);
        s1 = flushSmall (P::negMulAdd (a1, y, s2), flush); // s2 − a1·y
        s2 = flushSmall (P::negMulSub (a2, y, gx), flush); // −a2·y − gx
        return y;
    }

    /** |x| < threshold → 0, as the scalar sections flush their states. */
    static V flushSmall (V x, V threshold) { return P::clearWhere (P::lessThan (P::abs (x), threshold), x); }
};

template <class P, class Pick>
SectionLanes<P> loadSection (FilterBand* bands, Pick pick)
{
    return { loadLanes<P> (bands, [&] (FilterBand& b) -> double& { return pick (b).gain; }),
             loadLanes<P> (bands, [&] (FilterBand& b) -> double& { return pick (b).a1; }),
             loadLanes<P> (bands, [&] (FilterBand& b) -> double& { return pick (b).a2; }),
             loadLanes<P> (bands, [&] (FilterBand& b) -> double& { return pick (b).s1; }),
             loadLanes<P> (bands, [&] (FilterBand& b) -> double& { return pick (b).s2; }) };
}

template <class P, class Pick>
void storeSectionState (FilterBand* bands, int valid, const SectionLanes<P>& s, Pick pick)
{
    storeLanes<P> (bands, valid, s.s1, [&] (FilterBand& b) -> double& { return pick (b).s1; });
    storeLanes<P> (bands, valid, s.s2, [&] (FilterBand& b) -> double& { return pick (b).s2; });
}

template <class P, class Pick>
void storeSectionCoefficients (FilterBand* bands, int valid, const SectionLanes<P>& s, Pick pick)
{
    storeLanes<P> (bands, valid, s.gain, [&] (FilterBand& b) -> double& { return pick (b).gain; });
    storeLanes<P> (bands, valid, s.a1, [&] (FilterBand& b) -> double& { return pick (b).a1; });
    storeLanes<P> (bands, valid, s.a2, [&] (FilterBand& b) -> double& { return pick (b).a2; });
}

/** One step of the carrier filter's glide towards its waypoint: lanes on their last step
    land exactly on the waypoint, lanes with nothing left stay put (k = 0). */
template <class P>
typename P::V glideLane (typename P::V value, typename P::V target, typename P::V k, typename P::V last)
{
    return P::select (last, target, P::mulAdd (P::sub (target, value), k, value));
}

/** What the carrier of a segment is: the noise through slot 0, a sine (never filtered), or
    a waveform through slot 1. The noise generator and slot 0 run in every case. */
enum class CarrierPath
{
    Noise,
    Sine,
    Filtered,
};

/** The pack's bands of one channel over the whole segment; their outputs are added to `acc`
    (P::lanes partial sums per sample). `wave` holds the periodic waveform of the lanes, the
    same for both channels (P::lanes values per sample). */
template <class P, bool Gliding, CarrierPath Path>
void renderGroup (FilterBand* bands, int valid, int ch, const BandSetSegment& seg, double powerCoef, int firstBand,
                  double* acc, const double* wave)
{
    using V = typename P::V;
    const int n = seg.samples;
    const double* input = seg.input[ch];

    const V stateFlush = P::set1 (BiquadSection::stateFlush);
    const V powerFlush = P::set1 (EnvelopeDetector::powerFlush);
    const V envelopeFlush = P::set1 (EnvelopeDetector::envelopeFlush);
    const V gainSnap = P::set1 (1e-8);
    const V zero = P::set1 (0.0), one = P::set1 (1.0), half = P::set1 (0.5), three = P::set1 (3.0);
    const V validMask = P::laneMask (valid);

    // Analysis.
    SectionLanes<P> an1 =
        loadSection<P> (bands, [ch] (FilterBand& b) -> BiquadSection& { return b.analysis[ch].section1; });
    SectionLanes<P> an2 =
        loadSection<P> (bands, [ch] (FilterBand& b) -> BiquadSection& { return b.analysis[ch].section2; });
    auto detector = [ch] (FilterBand& b) -> EnvelopeDetector& { return b.detector[ch]; };
    V fast = loadLanes<P> (bands, [&] (FilterBand& b) -> double& { return detector (b).fastPower; });
    V env = loadLanes<P> (bands, [&] (FilterBand& b) -> double& { return detector (b).envelope; });
    V slow = loadLanes<P> (bands, [&] (FilterBand& b) -> double& { return detector (b).slowPower; });
    V lastBand = loadLanes<P> (bands, [&] (FilterBand& b) -> double& { return detector (b).lastBand; });
    V lastQuad = loadLanes<P> (bands, [&] (FilterBand& b) -> double& { return detector (b).lastQuadrature; });
    const V quadCoef = loadLanes<P> (bands, [&] (FilterBand& b) -> double& { return detector (b).quadratureCoef; });
    const V slowCoef = loadLanes<P> (bands, [&] (FilterBand& b) -> double& { return detector (b).slowCoef; });
    const V emphasis = loadLanes<P> (bands, [&] (FilterBand& b) -> double& { return detector (b).emphasis; });
    const V pc = P::set1 (powerCoef), attack = P::set1 (seg.attackCoef), release = P::set1 (seg.releaseCoef);

    // Pink noise: the xorshift states side by side, then the pink filter per lane.
    auto noise = [ch] (FilterBand& b) -> PinkNoiseGenerator& { return b.noise[ch]; };
    uint32_t stateLanes[P::lanes];
    for (int j = 0; j < P::lanes; ++j)
        stateLanes[j] = noise (bands[j]).state;
    typename P::Bits state = P::bitsFromLanes (stateLanes);
    V b0 = loadLanes<P> (bands, [&] (FilterBand& b) -> double& { return noise (b).b0; });
    V b1 = loadLanes<P> (bands, [&] (FilterBand& b) -> double& { return noise (b).b1; });
    V b2 = loadLanes<P> (bands, [&] (FilterBand& b) -> double& { return noise (b).b2; });
    V b3 = loadLanes<P> (bands, [&] (FilterBand& b) -> double& { return noise (b).b3; });
    V b4 = loadLanes<P> (bands, [&] (FilterBand& b) -> double& { return noise (b).b4; });
    V b5 = loadLanes<P> (bands, [&] (FilterBand& b) -> double& { return noise (b).b5; });
    V b6 = loadLanes<P> (bands, [&] (FilterBand& b) -> double& { return noise (b).b6; });
    using Pink = PinkNoiseGenerator;
    const V pole0 = P::set1 (Pink::poles[0]), pole1 = P::set1 (Pink::poles[1]), pole2 = P::set1 (Pink::poles[2]),
            pole3 = P::set1 (Pink::poles[3]), pole4 = P::set1 (Pink::poles[4]), pole5 = P::set1 (Pink::poles[5]);
    const V gain0 = P::set1 (Pink::poleGains[0]), gain1 = P::set1 (Pink::poleGains[1]),
            gain2 = P::set1 (Pink::poleGains[2]), gain3 = P::set1 (Pink::poleGains[3]),
            gain4 = P::set1 (Pink::poleGains[4]), gain5 = P::set1 (Pink::poleGains[5]);
    const V direct = P::set1 (Pink::directGain), delayed = P::set1 (Pink::delayedGain),
            scale = P::set1 (Pink::outputScale);

    // Carrier filter: coefficients in use with slot 0's state, level compensation, open share.
    auto filter = [ch] (FilterBand& b) -> CarrierFilter& { return b.carrier[ch]; };
    auto noiseSlot = [&] (FilterBand& b) -> BandPass& { return filter (b).slots[CarrierFilter::noiseSlot]; };
    SectionLanes<P> cf1 =
        loadSection<P> (bands, [&] (FilterBand& b) -> BiquadSection& { return filter (b).current.section1; });
    SectionLanes<P> cf2 =
        loadSection<P> (bands, [&] (FilterBand& b) -> BiquadSection& { return filter (b).current.section2; });
    auto periodicSlot = [&] (FilterBand& b) -> BandPass& { return filter (b).slots[CarrierFilter::periodicSlot]; };
    SectionLanes<P> pf1 = cf1, pf2 = cf2; // slot 1: the same coefficients, its own state

    V levelGain = loadLanes<P> (bands, [&] (FilterBand& b) -> double& { return filter (b).levelGain; });
    V openMix = loadLanes<P> (bands, [&] (FilterBand& b) -> double& { return filter (b).openMix; });

    // The glide: the waypoint the lanes step towards, the samples left to it and to the
    // target, and to the lane's next CarrierFilter::glideCheckpoint (every
    // checkpointInterval samples of the glide and on reaching the waypoint).
    SectionLanes<P> target1{}, target2{};
    V targetLevel = zero, targetOpen = zero, remaining = zero, steps = zero, untilCheckpoint = zero;
    auto loadWaypoints = [&]
    {
        target1 =
            loadSection<P> (bands, [&] (FilterBand& b) -> BiquadSection& { return filter (b).waypoint.section1; });
        target2 =
            loadSection<P> (bands, [&] (FilterBand& b) -> BiquadSection& { return filter (b).waypoint.section2; });
        targetLevel = loadLanes<P> (bands, [&] (FilterBand& b) -> double& { return filter (b).waypointLevelGain; });
        targetOpen = loadLanes<P> (bands, [&] (FilterBand& b) -> double& { return filter (b).waypointOpenMix; });
        double left[P::lanes], toWaypoint[P::lanes], toCheckpoint[P::lanes];
        for (int j = 0; j < P::lanes; ++j)
        {
            const CarrierFilter& f = filter (bands[j]);
            left[j] = f.glideRemaining;
            toWaypoint[j] = f.waypointSteps;
            toCheckpoint[j] = f.waypointSteps > 0 ? (f.waypointSteps - 1) % CarrierFilter::checkpointInterval + 1 : 0;
        }
        remaining = P::fromLanes (left);
        steps = P::fromLanes (toWaypoint);
        untilCheckpoint = P::fromLanes (toCheckpoint);
    };
    auto storeGlideCounts = [&]
    {
        double left[P::lanes], toWaypoint[P::lanes];
        P::toLanes (left, remaining);
        P::toLanes (toWaypoint, steps);
        for (int j = 0; j < valid; ++j)
        {
            filter (bands[j]).glideRemaining = static_cast<int32_t> (left[j]);
            filter (bands[j]).waypointSteps = static_cast<int32_t> (toWaypoint[j]);
        }
    };
    // The slot states the loop holds, written back before a checkpoint and read again after.
    auto storeSlotStates = [&]
    {
        storeLanes<P> (bands, valid, cf1.s1, [&] (FilterBand& b) -> double& { return noiseSlot (b).section1.s1; });
        storeLanes<P> (bands, valid, cf1.s2, [&] (FilterBand& b) -> double& { return noiseSlot (b).section1.s2; });
        storeLanes<P> (bands, valid, cf2.s1, [&] (FilterBand& b) -> double& { return noiseSlot (b).section2.s1; });
        storeLanes<P> (bands, valid, cf2.s2, [&] (FilterBand& b) -> double& { return noiseSlot (b).section2.s2; });
        if constexpr (Path == CarrierPath::Filtered)
        {
            storeLanes<P> (bands, valid, pf1.s1,
                           [&] (FilterBand& b) -> double& { return periodicSlot (b).section1.s1; });
            storeLanes<P> (bands, valid, pf1.s2,
                           [&] (FilterBand& b) -> double& { return periodicSlot (b).section1.s2; });
            storeLanes<P> (bands, valid, pf2.s1,
                           [&] (FilterBand& b) -> double& { return periodicSlot (b).section2.s1; });
            storeLanes<P> (bands, valid, pf2.s2,
                           [&] (FilterBand& b) -> double& { return periodicSlot (b).section2.s2; });
        }
    };
    auto loadSlotStates = [&]
    {
        cf1.s1 = loadLanes<P> (bands, [&] (FilterBand& b) -> double& { return noiseSlot (b).section1.s1; });
        cf1.s2 = loadLanes<P> (bands, [&] (FilterBand& b) -> double& { return noiseSlot (b).section1.s2; });
        cf2.s1 = loadLanes<P> (bands, [&] (FilterBand& b) -> double& { return noiseSlot (b).section2.s1; });
        cf2.s2 = loadLanes<P> (bands, [&] (FilterBand& b) -> double& { return noiseSlot (b).section2.s2; });
        if constexpr (Path == CarrierPath::Filtered)
        {
            pf1.s1 = loadLanes<P> (bands, [&] (FilterBand& b) -> double& { return periodicSlot (b).section1.s1; });
            pf1.s2 = loadLanes<P> (bands, [&] (FilterBand& b) -> double& { return periodicSlot (b).section1.s2; });
            pf2.s1 = loadLanes<P> (bands, [&] (FilterBand& b) -> double& { return periodicSlot (b).section2.s1; });
            pf2.s2 = loadLanes<P> (bands, [&] (FilterBand& b) -> double& { return periodicSlot (b).section2.s2; });
        }
    };
    loadSlotStates();
    if constexpr (Gliding)
        loadWaypoints();

    const V norm = P::mul (loadLanes<P> (bands, [] (FilterBand& b) -> double& { return b.analysisNorm; }),
                           loadLanes<P> (bands, [] (FilterBand& b) -> double& { return b.overlapNorm; }));

    V phase = loadLanes<P> (bands, [ch] (FilterBand& b) -> double& { return b.oscillator[ch].phase; });
    const V increment = loadLanes<P> (bands, [ch] (FilterBand& b) -> double& { return b.oscillator[ch].increment; });

    V gain = P::fromLanes (seg.gainStart + firstBand);
    const V gainTarget = P::fromLanes (seg.gainTarget + firstBand);
    const V gainCoef = P::set1 (seg.gainCoef);

    V peak = zero;

    for (int t = 0; t < n; ++t)
    {
        // Band gain first: the sample is synthesised with the gain smoothed for it.
        gain = P::mulAdd (P::sub (gain, gainTarget), gainCoef, gainTarget);
        gain = P::select (P::lessThan (P::abs (P::sub (gain, gainTarget)), gainSnap), gainTarget, gain);

        // Analysis: band-pass, quadrature, powers with emphasis, envelope.
        const V x = P::set1 (input[t]);
        const V y = an2.process (an1.process (x, stateFlush), stateFlush);

        const V q = SectionLanes<P>::flushSmall (P::negMulAdd (quadCoef, lastQuad, P::mulAdd (quadCoef, y, lastBand)),
                                                 stateFlush);
        lastQuad = q;
        lastBand = y;

        const V p = P::mul (half, P::mulAdd (q, q, P::mul (y, y)));
        fast = P::mulAdd (P::sub (fast, p), pc, p);
        fast = P::clearWhere (P::lessThan (fast, powerFlush), fast);
        slow = P::mulAdd (P::sub (slow, fast), slowCoef, fast);
        slow = P::clearWhere (P::lessThan (slow, powerFlush), slow);

        V h = P::mulAdd (emphasis, P::sub (fast, slow), fast);
        h = P::max (P::min (h, P::mul (three, fast)), zero);
        const V a = P::sqrt (h);

        const V k = P::select (P::greaterThan (a, env), attack, release);
        env = P::mulAdd (P::sub (env, a), k, a);
        env = P::clearWhere (P::lessThan (env, envelopeFlush), env);

        // Pink noise: xorshift 13/17/5, top 24 bits to [−1, 1), then the pink filter.
        state = P::xorshift (state);
        const V w = P::white (state);
        b0 = P::mulAdd (w, gain0, P::mul (pole0, b0));
        b1 = P::mulAdd (w, gain1, P::mul (pole1, b1));
        b2 = P::mulAdd (w, gain2, P::mul (pole2, b2));
        b3 = P::mulAdd (w, gain3, P::mul (pole3, b3));
        b4 = P::mulAdd (w, gain4, P::mul (pole4, b4));
        b5 = P::mulAdd (w, gain5, P::mul (pole5, b5));
        const V sum = P::add (P::add (P::add (b0, b1), P::add (b2, b3)), P::add (P::add (b4, b5), b6));
        const V pink = P::mul (P::mulAdd (w, direct, sum), scale);
        b6 = P::mul (w, delayed);

        if constexpr (Gliding)
        {
            const V active = P::greaterThan (remaining, zero);
            const V last = P::equal (steps, one);
            const V step = P::andMask (active, P::div (one, steps));
            cf1.gain = glideLane<P> (cf1.gain, target1.gain, step, last);
            cf1.a1 = glideLane<P> (cf1.a1, target1.a1, step, last);
            cf1.a2 = glideLane<P> (cf1.a2, target1.a2, step, last);
            cf2.gain = glideLane<P> (cf2.gain, target2.gain, step, last);
            cf2.a1 = glideLane<P> (cf2.a1, target2.a1, step, last);
            cf2.a2 = glideLane<P> (cf2.a2, target2.a2, step, last);
            levelGain = glideLane<P> (levelGain, targetLevel, step, last);
            openMix = glideLane<P> (openMix, targetOpen, step, last);
            remaining = P::max (P::sub (remaining, one), zero);
            steps = P::max (P::sub (steps, one), zero);
            untilCheckpoint = P::max (P::sub (untilCheckpoint, one), zero);
            pf1.gain = cf1.gain, pf1.a1 = cf1.a1, pf1.a2 = cf1.a2;
            pf2.gain = cf2.gain, pf2.a1 = cf2.a1, pf2.a2 = cf2.a2;

            // Lanes at a checkpoint go through CarrierFilter::glideCheckpoint, which reads the
            // coefficients in use and rewrites the slot states: what the loop holds of them
            // goes through memory.
            const V due = P::andMask (P::andMask (active, validMask), P::equal (untilCheckpoint, zero));
            if (P::any (due))
            {
                double dueLanes[P::lanes];
                P::toLanes (dueLanes, due);
                storeSectionCoefficients<P> (
                    bands, valid, cf1, [&] (FilterBand& b) -> BiquadSection& { return filter (b).current.section1; });
                storeSectionCoefficients<P> (
                    bands, valid, cf2, [&] (FilterBand& b) -> BiquadSection& { return filter (b).current.section2; });
                storeSlotStates();
                storeGlideCounts();
                for (int j = 0; j < valid; ++j)
                    if (dueLanes[j] != 0.0)
                        filter (bands[j]).glideCheckpoint();
                loadSlotStates();
                loadWaypoints();
            }
        }

        // Noise carrier through slot 0, mixed with its open share, level-normalised.
        const V filtered = cf2.process (cf1.process (pink, stateFlush), stateFlush);
        const V mixed = P::mulAdd (openMix, pink, P::mul (P::sub (one, openMix), filtered));
        V carrier = P::mul (P::mul (mixed, levelGain), norm);

        // A periodic carrier replaces it, at unit RMS and without the noise normalisations.
        if constexpr (Path == CarrierPath::Sine)
        {
            carrier = P::fromLanes (wave + P::lanes * t);
        }
        else if constexpr (Path == CarrierPath::Filtered)
        {
            const V v = P::fromLanes (wave + P::lanes * t);
            const V shaped = pf2.process (pf1.process (v, stateFlush), stateFlush);
            carrier = P::mulAdd (openMix, v, P::mul (P::sub (one, openMix), shaped));
        }

        const V out = P::andMask (validMask, P::mul (P::mul (carrier, env), gain));
        P::toLanes (acc + P::lanes * t, P::add (P::fromLanes (acc + P::lanes * t), out));
        peak = P::max (peak, P::abs (out));

        // The oscillators keep their band's clock whatever the carrier.
        phase = P::add (phase, increment);
        phase = P::sub (phase, P::andMask (P::greaterEqual (phase, one), one));
    }

    // Write the state of the processed bands back.
    storeSectionState<P> (bands, valid, an1,
                          [ch] (FilterBand& b) -> BiquadSection& { return b.analysis[ch].section1; });
    storeSectionState<P> (bands, valid, an2,
                          [ch] (FilterBand& b) -> BiquadSection& { return b.analysis[ch].section2; });
    storeLanes<P> (bands, valid, fast, [&] (FilterBand& b) -> double& { return detector (b).fastPower; });
    storeLanes<P> (bands, valid, env, [&] (FilterBand& b) -> double& { return detector (b).envelope; });
    storeLanes<P> (bands, valid, slow, [&] (FilterBand& b) -> double& { return detector (b).slowPower; });
    storeLanes<P> (bands, valid, lastBand, [&] (FilterBand& b) -> double& { return detector (b).lastBand; });
    storeLanes<P> (bands, valid, lastQuad, [&] (FilterBand& b) -> double& { return detector (b).lastQuadrature; });

    P::bitsToLanes (stateLanes, state);
    for (int j = 0; j < valid; ++j)
        noise (bands[j]).state = stateLanes[j];
    storeLanes<P> (bands, valid, b0, [&] (FilterBand& b) -> double& { return noise (b).b0; });
    storeLanes<P> (bands, valid, b1, [&] (FilterBand& b) -> double& { return noise (b).b1; });
    storeLanes<P> (bands, valid, b2, [&] (FilterBand& b) -> double& { return noise (b).b2; });
    storeLanes<P> (bands, valid, b3, [&] (FilterBand& b) -> double& { return noise (b).b3; });
    storeLanes<P> (bands, valid, b4, [&] (FilterBand& b) -> double& { return noise (b).b4; });
    storeLanes<P> (bands, valid, b5, [&] (FilterBand& b) -> double& { return noise (b).b5; });
    storeLanes<P> (bands, valid, b6, [&] (FilterBand& b) -> double& { return noise (b).b6; });

    storeSlotStates();
    if constexpr (Gliding)
    {
        storeSectionCoefficients<P> (bands, valid, cf1,
                                     [&] (FilterBand& b) -> BiquadSection& { return filter (b).current.section1; });
        storeSectionCoefficients<P> (bands, valid, cf2,
                                     [&] (FilterBand& b) -> BiquadSection& { return filter (b).current.section2; });
        storeLanes<P> (bands, valid, levelGain, [&] (FilterBand& b) -> double& { return filter (b).levelGain; });
        storeLanes<P> (bands, valid, openMix, [&] (FilterBand& b) -> double& { return filter (b).openMix; });
        storeGlideCounts();
    }

    storeLanes<P> (bands, valid, phase, [ch] (FilterBand& b) -> double& { return b.oscillator[ch].phase; });

    double lanePeak[P::lanes], laneGain[P::lanes];
    P::toLanes (lanePeak, peak);
    P::toLanes (laneGain, gain);
    for (int j = 0; j < valid; ++j)
    {
        const float p = static_cast<float> (lanePeak[j]);
        bands[j].peakMeter = p > bands[j].peakMeter ? p : bands[j].peakMeter;
        seg.gainEnd[firstBand + j] = laneGain[j];
    }
}

template <class P, bool Gliding>
void renderGroupOn (CarrierPath path, FilterBand* bands, int valid, int ch, const BandSetSegment& seg, double powerCoef,
                    int firstBand, double* acc, const double* wave)
{
    switch (path)
    {
        case CarrierPath::Sine:
            renderGroup<P, Gliding, CarrierPath::Sine> (bands, valid, ch, seg, powerCoef, firstBand, acc, wave);
            break;
        case CarrierPath::Filtered:
            renderGroup<P, Gliding, CarrierPath::Filtered> (bands, valid, ch, seg, powerCoef, firstBand, acc, wave);
            break;
        case CarrierPath::Noise:
        default:
            renderGroup<P, Gliding, CarrierPath::Noise> (bands, valid, ch, seg, powerCoef, firstBand, acc, wave);
            break;
    }
}

/** Every processed band of `set`, both channels, group by group. A periodic waveform is
    computed once per band and sample from the left oscillator, since both channels' are the
    same (vectorBandLoopHandles checks). Each channel's groups add into P::lanes partial sums
    per sample, reduced to one output sample at the end. */
template <class P>
void renderSetWithPack (BandSet& set, const BandSetSegment& seg)
{
    const int n = seg.samples;
    double* acc[2] = { seg.work, seg.work + P::lanes * n };
    double* wave = seg.work + 2 * P::lanes * n;

    const CarrierType type = toCarrierType (seg.carrier);
    const CarrierPath path = type == CarrierType::Sine   ? CarrierPath::Sine
                             : isFilteredWaveform (type) ? CarrierPath::Filtered
                                                         : CarrierPath::Noise;

    bool gliding = false;
    for (int i = 0; i < set.bandCount; ++i)
        gliding = gliding || set.bands[i].carrier[0].glideRemaining > 0 || set.bands[i].carrier[1].glideRemaining > 0;

    for (int i = 0; i < 2 * P::lanes * n; ++i)
        seg.work[i] = 0.0;

    for (int first = 0; first < set.bandCount; first += P::lanes)
    {
        const int valid = set.bandCount - first < P::lanes ? set.bandCount - first : P::lanes;
        FilterBand* bands = set.bands + first;

        if (path != CarrierPath::Noise)
        {
            for (int j = 0; j < P::lanes; ++j)
            {
                CarrierOscillator osc = bands[j < valid ? j : 0].oscillator[0];
                for (int t = 0; t < n; ++t)
                {
                    wave[P::lanes * t + j] = carrierWaveform (osc, type, 0.0);
                    osc.advance();
                }
            }
        }

        for (int ch = 0; ch < 2; ++ch)
        {
            if (gliding)
                renderGroupOn<P, true> (path, bands, valid, ch, seg, set.powerCoef, first, acc[ch], wave);
            else
                renderGroupOn<P, false> (path, bands, valid, ch, seg, set.powerCoef, first, acc[ch], wave);
        }
    }

    for (int ch = 0; ch < 2; ++ch)
    {
        for (int t = 0; t < n; ++t)
        {
            double sum = 0.0;
            for (int j = 0; j < P::lanes; ++j)
                sum += acc[ch][P::lanes * t + j];
            seg.output[ch][t] = sum;
        }
    }
}
