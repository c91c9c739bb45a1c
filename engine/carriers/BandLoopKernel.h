// The vectorised band loop of both engines, written once for any lane count.
//
// Not a standalone header: each instruction-set file (BandLoopSse2.cpp, BandLoopAvx2.cpp,
// BandLoopAvx512.cpp) defines its `Pack` of lane operations and includes this inside an
// anonymous namespace, so the kernel is compiled once per instruction set with internal
// linkage. Lane j of a pack holds band first + j of one channel; a band's state stays in
// registers over the segment.
//
// The kernel is the synthesis side of a band: pink noise, carrier filter and its glide, the
// periodic waveform, band gain, sum and peak. Where the envelope comes from is the engine's
// business: a `Group` (FilterBankLanes.h, SpectralLanes.h) names the records of lane j of
// one channel (noise, oscillator, filter, noiseNorm, peakMeter) and brings an `Envelope`
// that loads its state, yields the lanes' envelope for sample t, and stores it back.
//
// `Pack` provides: V (lanes of double), Mask (a comparison's lanes), Bits (lanes of uint32
// noise state), lanes, and the operations used below, with mulAdd(a, b, c) = a·b + c,
// negMulAdd = c − a·b, negMulSub = −a·b − c, select(mask, yes, no), keepWhere(mask, x) =
// mask ? x : 0, clearWhere(mask, x) = mask ? 0 : x, both(m, n), any(mask), all(mask) (every
// lane) and isSet(mask, j).

/** Reads `field(j)` of the pack's lanes. Lanes past the band count read records that exist
    but are not processed; their results are masked and never stored. */
template <class P, class Field>
typename P::V loadLanes (Field field)
{
    double lane[P::lanes];
    for (int j = 0; j < P::lanes; ++j)
        lane[j] = field (j);
    return P::fromLanes (lane);
}

/** Writes lanes back to the first `valid` records. */
template <class P, class Field>
void storeLanes (int valid, typename P::V v, Field field)
{
    double lane[P::lanes];
    P::toLanes (lane, v);
    for (int j = 0; j < valid; ++j)
        field (j) = lane[j];
}

/** The pack's lanes of one band-pass section. The scalar sections flush their states every
    sample; the loops flush these when they let go of them (flushStates), for the reasons
    given where each kind of filter is loaded. */
template <class P>
struct SectionLanes
{
    using V = typename P::V;
    V gain, a1, a2, s1, s2;

    V process (V x)
    {
        const V gx = P::mul (gain, x);
        const V y = P::add (gx, s1);
        s1 = P::negMulAdd (a1, y, s2); // s2 − a1·y
        s2 = P::negMulSub (a2, y, gx); // −a2·y − gx
        return y;
    }

    void flushStates (V threshold)
    {
        s1 = flushSmall (s1, threshold);
        s2 = flushSmall (s2, threshold);
    }

    /** |x| < threshold → 0, as the scalar sections flush their states. */
    static V flushSmall (V x, V threshold) { return P::clearWhere (P::lessThan (P::abs (x), threshold), x); }
};

/** `pick(j)` is lane j's section. */
template <class P, class Pick>
SectionLanes<P> loadSection (Pick pick)
{
    return { loadLanes<P> ([&] (int j) -> double& { return pick (j).gain; }),
             loadLanes<P> ([&] (int j) -> double& { return pick (j).a1; }),
             loadLanes<P> ([&] (int j) -> double& { return pick (j).a2; }),
             loadLanes<P> ([&] (int j) -> double& { return pick (j).s1; }),
             loadLanes<P> ([&] (int j) -> double& { return pick (j).s2; }) };
}

template <class P, class Pick>
void storeSectionState (int valid, const SectionLanes<P>& s, Pick pick)
{
    storeLanes<P> (valid, s.s1, [&] (int j) -> double& { return pick (j).s1; });
    storeLanes<P> (valid, s.s2, [&] (int j) -> double& { return pick (j).s2; });
}

template <class P, class Pick>
void storeSectionCoefficients (int valid, const SectionLanes<P>& s, Pick pick)
{
    storeLanes<P> (valid, s.gain, [&] (int j) -> double& { return pick (j).gain; });
    storeLanes<P> (valid, s.a1, [&] (int j) -> double& { return pick (j).a1; });
    storeLanes<P> (valid, s.a2, [&] (int j) -> double& { return pick (j).a2; });
}

/** One step of the carrier filter's glide towards its waypoint: lanes on their last step
    land exactly on the waypoint, lanes with nothing left stay put (k = 0). */
template <class P>
typename P::V glideLane (typename P::V value, typename P::V target, typename P::V k, typename P::Mask last)
{
    return P::select (last, target, P::mulAdd (P::sub (target, value), k, value));
}

/** What the carrier of a segment is: the noise through slot 0, a sine (never filtered), a
    waveform through slot 1, or a fade between two of these (the one fading out through slot
    2 if filtered). The noise generator and slot 0 run in every case. */
enum class CarrierPath
{
    Noise,
    Sine,
    Filtered,
    Fading,
};

/** A type fade over a segment, the same for every band (vectorLoopHandlesBand checks):
    what fades in and what fades out, and the fade position of each sample (1 once it ends). */
struct CarrierFade
{
    CarrierPath in = CarrierPath::Noise, out = CarrierPath::Noise;
    const double* position = {};
};

/** The group's bands of one channel over the whole segment; their outputs are added to `acc`
    (P::lanes partial sums per sample). `wave` holds the periodic waveform of the lanes, the
    same for both channels (P::lanes values per sample), and `fadingWave` during a fade the
    one fading out. */
template <class P, class Group, bool Gliding, CarrierPath Path>
void renderGroup (Group& group, int valid, const BandLoopSegment& seg, int firstBand, double* acc, const double* wave,
                  const double* fadingWave, const CarrierFade& fade)
{
    using V = typename P::V;
    using Mask = typename P::Mask;
    const int n = seg.samples;

    const V stateFlush = P::set1 (BiquadSection::stateFlush);
    const V gainSnap = P::set1 (1e-8);
    const V zero = P::set1 (0.0), one = P::set1 (1.0);
    const Mask validMask = P::laneMask (valid);

    typename Group::Envelope envelope (group);

    // Pink noise: the xorshift states side by side, then the pink filter per lane.
    auto noise = [&] (int j) -> PinkNoiseGenerator& { return group.noise (j); };
    uint32_t stateLanes[P::lanes];
    for (int j = 0; j < P::lanes; ++j)
        stateLanes[j] = noise (j).state;
    typename P::Bits state = P::bitsFromLanes (stateLanes);
    V b0 = loadLanes<P> ([&] (int j) -> double& { return noise (j).b0; });
    V b1 = loadLanes<P> ([&] (int j) -> double& { return noise (j).b1; });
    V b2 = loadLanes<P> ([&] (int j) -> double& { return noise (j).b2; });
    V b3 = loadLanes<P> ([&] (int j) -> double& { return noise (j).b3; });
    V b4 = loadLanes<P> ([&] (int j) -> double& { return noise (j).b4; });
    V b5 = loadLanes<P> ([&] (int j) -> double& { return noise (j).b5; });
    V b6 = loadLanes<P> ([&] (int j) -> double& { return noise (j).b6; });
    using Pink = PinkNoiseGenerator;
    const V pole0 = P::set1 (Pink::poles[0]), pole1 = P::set1 (Pink::poles[1]), pole2 = P::set1 (Pink::poles[2]),
            pole3 = P::set1 (Pink::poles[3]), pole4 = P::set1 (Pink::poles[4]), pole5 = P::set1 (Pink::poles[5]);
    const V gain0 = P::set1 (Pink::poleGains[0]), gain1 = P::set1 (Pink::poleGains[1]),
            gain2 = P::set1 (Pink::poleGains[2]), gain3 = P::set1 (Pink::poleGains[3]),
            gain4 = P::set1 (Pink::poleGains[4]), gain5 = P::set1 (Pink::poleGains[5]);
    const V direct = P::set1 (Pink::directGain), delayed = P::set1 (Pink::delayedGain),
            scale = P::set1 (Pink::outputScale);

    // Carrier filter: coefficients in use with slot 0's state, level compensation, open share.
    // Its states are flushed when the loop lets go of them rather than every sample: that
    // differs from the per-band loop only where a state passes within 1e-25 of zero, by less
    // than that, and as its input never rests (the noise runs whatever the carrier) the
    // states never decay towards the threshold.
    auto filter = [&] (int j) -> CarrierFilter& { return group.filter (j); };
    auto noiseSlot = [&] (int j) -> BandPass& { return filter (j).slots[CarrierFilter::noiseSlot]; };
    auto periodicSlot = [&] (int j) -> BandPass& { return filter (j).slots[CarrierFilter::periodicSlot]; };
    auto fadingSlot = [&] (int j) -> BandPass& { return filter (j).slots[CarrierFilter::fadingSlot]; };
    SectionLanes<P> cf1 = loadSection<P> ([&] (int j) -> BiquadSection& { return filter (j).current.section1; });
    SectionLanes<P> cf2 = loadSection<P> ([&] (int j) -> BiquadSection& { return filter (j).current.section2; });
    SectionLanes<P> pf1 = cf1, pf2 = cf2; // slot 1: the same coefficients, its own state
    SectionLanes<P> ff1 = cf1, ff2 = cf2; // slot 2, likewise

    // The slots the loop holds besides slot 0; the others stay in memory, untouched.
    const bool holdsPeriodic =
        Path == CarrierPath::Filtered || (Path == CarrierPath::Fading && fade.in == CarrierPath::Filtered);
    const bool holdsFading = Path == CarrierPath::Fading && fade.out == CarrierPath::Filtered;

    V levelGain = loadLanes<P> ([&] (int j) -> double& { return filter (j).levelGain; });
    V openMix = loadLanes<P> ([&] (int j) -> double& { return filter (j).openMix; });

    // The glide: the waypoint the lanes step towards, the samples left to it and to the
    // target, and to the lane's next CarrierFilter::glideCheckpoint (every
    // checkpointInterval samples of the glide and on reaching the waypoint).
    SectionLanes<P> target1{}, target2{};
    V targetLevel = zero, targetOpen = zero, remaining = zero, steps = zero, untilCheckpoint = zero;
    auto loadWaypoints = [&]
    {
        target1 = loadSection<P> ([&] (int j) -> BiquadSection& { return filter (j).waypoint.section1; });
        target2 = loadSection<P> ([&] (int j) -> BiquadSection& { return filter (j).waypoint.section2; });
        targetLevel = loadLanes<P> ([&] (int j) -> double& { return filter (j).waypointLevelGain; });
        targetOpen = loadLanes<P> ([&] (int j) -> double& { return filter (j).waypointOpenMix; });
        double left[P::lanes], toWaypoint[P::lanes], toCheckpoint[P::lanes];
        for (int j = 0; j < P::lanes; ++j)
        {
            const CarrierFilter& f = filter (j);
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
            filter (j).glideRemaining = static_cast<int32_t> (left[j]);
            filter (j).waypointSteps = static_cast<int32_t> (toWaypoint[j]);
        }
    };
    // The slot states the loop holds, written back before a checkpoint and read again after.
    auto storeSlotStates = [&]
    {
        cf1.flushStates (stateFlush);
        cf2.flushStates (stateFlush);
        storeSectionState<P> (valid, cf1, [&] (int j) -> BiquadSection& { return noiseSlot (j).section1; });
        storeSectionState<P> (valid, cf2, [&] (int j) -> BiquadSection& { return noiseSlot (j).section2; });
        if (holdsPeriodic)
        {
            pf1.flushStates (stateFlush);
            pf2.flushStates (stateFlush);
            storeSectionState<P> (valid, pf1, [&] (int j) -> BiquadSection& { return periodicSlot (j).section1; });
            storeSectionState<P> (valid, pf2, [&] (int j) -> BiquadSection& { return periodicSlot (j).section2; });
        }
        if (holdsFading)
        {
            ff1.flushStates (stateFlush);
            ff2.flushStates (stateFlush);
            storeSectionState<P> (valid, ff1, [&] (int j) -> BiquadSection& { return fadingSlot (j).section1; });
            storeSectionState<P> (valid, ff2, [&] (int j) -> BiquadSection& { return fadingSlot (j).section2; });
        }
    };
    auto loadSlotStates = [&]
    {
        cf1.s1 = loadLanes<P> ([&] (int j) -> double& { return noiseSlot (j).section1.s1; });
        cf1.s2 = loadLanes<P> ([&] (int j) -> double& { return noiseSlot (j).section1.s2; });
        cf2.s1 = loadLanes<P> ([&] (int j) -> double& { return noiseSlot (j).section2.s1; });
        cf2.s2 = loadLanes<P> ([&] (int j) -> double& { return noiseSlot (j).section2.s2; });
        if (holdsPeriodic)
        {
            pf1.s1 = loadLanes<P> ([&] (int j) -> double& { return periodicSlot (j).section1.s1; });
            pf1.s2 = loadLanes<P> ([&] (int j) -> double& { return periodicSlot (j).section1.s2; });
            pf2.s1 = loadLanes<P> ([&] (int j) -> double& { return periodicSlot (j).section2.s1; });
            pf2.s2 = loadLanes<P> ([&] (int j) -> double& { return periodicSlot (j).section2.s2; });
        }
        if (holdsFading)
        {
            ff1.s1 = loadLanes<P> ([&] (int j) -> double& { return fadingSlot (j).section1.s1; });
            ff1.s2 = loadLanes<P> ([&] (int j) -> double& { return fadingSlot (j).section1.s2; });
            ff2.s1 = loadLanes<P> ([&] (int j) -> double& { return fadingSlot (j).section2.s1; });
            ff2.s2 = loadLanes<P> ([&] (int j) -> double& { return fadingSlot (j).section2.s2; });
        }
    };
    loadSlotStates();
    if constexpr (Gliding)
        loadWaypoints();

    const V norm = loadLanes<P> ([&] (int j) { return group.noiseNorm (j); });

    auto oscillator = [&] (int j) -> CarrierOscillator& { return group.oscillator (j); };
    V phase = loadLanes<P> ([&] (int j) -> double& { return oscillator (j).phase; });
    const V increment = loadLanes<P> ([&] (int j) -> double& { return oscillator (j).increment; });

    // Lanes past the band count start settled; once every lane has, the gains stay put.
    const V gainTarget = P::fromLanes (seg.gainTarget + firstBand);
    V gain = P::select (validMask, P::fromLanes (seg.gainStart + firstBand), gainTarget);
    const V gainCoef = P::set1 (seg.gainCoef);
    bool gainSettled = P::all (P::equal (gain, gainTarget));

    // Outside a glide the noise carrier's mix and normalisations are fixed: the open share
    // and the filtered share of the level-normalised carrier.
    V openNoise = zero, filteredNoise = zero, filteredShare = zero;
    auto fixMixes = [&]
    {
        const V normalised = P::mul (levelGain, norm);
        filteredShare = P::sub (one, openMix);
        openNoise = P::mul (openMix, normalised);
        filteredNoise = P::mul (filteredShare, normalised);
    };
    if constexpr (! Gliding)
        fixMixes();

    V peak = zero;

    for (int t = 0; t < n; ++t)
    {
        // Band gain first: the sample is synthesised with the gain smoothed for it.
        if (! gainSettled)
        {
            gain = P::mulAdd (P::sub (gain, gainTarget), gainCoef, gainTarget);
            gain = P::select (P::lessThan (P::abs (P::sub (gain, gainTarget)), gainSnap), gainTarget, gain);
            gainSettled = P::all (P::equal (gain, gainTarget));
        }

        const V env = envelope.next (t);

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
            const Mask active = P::greaterThan (remaining, zero);
            const Mask last = P::equal (steps, one);
            const V step = P::keepWhere (active, P::div (one, steps));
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
            ff1.gain = cf1.gain, ff1.a1 = cf1.a1, ff1.a2 = cf1.a2;
            ff2.gain = cf2.gain, ff2.a1 = cf2.a1, ff2.a2 = cf2.a2;

            // Lanes at a checkpoint go through CarrierFilter::glideCheckpoint, which reads the
            // coefficients in use and rewrites the slot states: what the loop holds of them
            // goes through memory.
            const Mask due = P::both (P::both (active, validMask), P::equal (untilCheckpoint, zero));
            if (P::any (due))
            {
                storeSectionCoefficients<P> (valid, cf1,
                                             [&] (int j) -> BiquadSection& { return filter (j).current.section1; });
                storeSectionCoefficients<P> (valid, cf2,
                                             [&] (int j) -> BiquadSection& { return filter (j).current.section2; });
                storeSlotStates();
                storeGlideCounts();
                for (int j = 0; j < valid; ++j)
                    if (P::isSet (due, j))
                        filter (j).glideCheckpoint();
                loadSlotStates();
                loadWaypoints();
            }
        }

        // Noise carrier through slot 0, mixed with its open share, level-normalised.
        const V filtered = cf2.process (cf1.process (pink));
        if constexpr (Gliding)
            fixMixes();
        V carrier = P::mulAdd (openNoise, pink, P::mul (filteredNoise, filtered));

        // A periodic carrier replaces it, at unit RMS and without the noise normalisations.
        if constexpr (Path == CarrierPath::Sine)
        {
            carrier = P::fromLanes (wave + P::lanes * t);
        }
        else if constexpr (Path == CarrierPath::Filtered)
        {
            const V v = P::fromLanes (wave + P::lanes * t);
            const V shaped = pf2.process (pf1.process (v));
            carrier = P::mulAdd (openMix, v, P::mul (filteredShare, shaped));
        }
        else if constexpr (Path == CarrierPath::Fading)
        {
            // The same for every lane and sample of the segment, so these branches predict.
            const V noiseCarrier = carrier;
            auto side = [&] (CarrierPath kind, const double* waveform, SectionLanes<P>& s1, SectionLanes<P>& s2)
            {
                if (kind == CarrierPath::Noise)
                    return noiseCarrier;
                const V v = P::fromLanes (waveform + P::lanes * t);
                if (kind == CarrierPath::Sine)
                    return v;
                return P::mulAdd (openMix, v, P::mul (filteredShare, s2.process (s1.process (v))));
            };
            carrier = side (fade.in, wave, pf1, pf2);
            const double position = fade.position[t];
            if (position < 1.0)
            {
                const V u = side (fade.out, fadingWave, ff1, ff2);
                const V f = P::set1 (position);
                carrier = P::add (P::mul (P::sub (one, f), u), P::mul (f, carrier));
            }
        }

        const V out = P::keepWhere (validMask, P::mul (P::mul (carrier, env), gain));
        P::toLanes (acc + P::lanes * t, P::add (P::fromLanes (acc + P::lanes * t), out));
        peak = P::max (peak, P::abs (out));

        // The oscillators keep their band's clock whatever the carrier.
        phase = P::add (phase, increment);
        phase = P::sub (phase, P::keepWhere (P::greaterEqual (phase, one), one));
    }

    // Write the state of the processed bands back.
    envelope.store (valid);

    P::bitsToLanes (stateLanes, state);
    for (int j = 0; j < valid; ++j)
        noise (j).state = stateLanes[j];
    storeLanes<P> (valid, b0, [&] (int j) -> double& { return noise (j).b0; });
    storeLanes<P> (valid, b1, [&] (int j) -> double& { return noise (j).b1; });
    storeLanes<P> (valid, b2, [&] (int j) -> double& { return noise (j).b2; });
    storeLanes<P> (valid, b3, [&] (int j) -> double& { return noise (j).b3; });
    storeLanes<P> (valid, b4, [&] (int j) -> double& { return noise (j).b4; });
    storeLanes<P> (valid, b5, [&] (int j) -> double& { return noise (j).b5; });
    storeLanes<P> (valid, b6, [&] (int j) -> double& { return noise (j).b6; });

    storeSlotStates();
    if constexpr (Gliding)
    {
        storeSectionCoefficients<P> (valid, cf1, [&] (int j) -> BiquadSection& { return filter (j).current.section1; });
        storeSectionCoefficients<P> (valid, cf2, [&] (int j) -> BiquadSection& { return filter (j).current.section2; });
        storeLanes<P> (valid, levelGain, [&] (int j) -> double& { return filter (j).levelGain; });
        storeLanes<P> (valid, openMix, [&] (int j) -> double& { return filter (j).openMix; });
        storeGlideCounts();
    }

    storeLanes<P> (valid, phase, [&] (int j) -> double& { return oscillator (j).phase; });

    double lanePeak[P::lanes], laneGain[P::lanes];
    P::toLanes (lanePeak, peak);
    P::toLanes (laneGain, gain);
    for (int j = 0; j < valid; ++j)
    {
        const float p = static_cast<float> (lanePeak[j]);
        float& meter = group.peakMeter (j);
        meter = p > meter ? p : meter;
        seg.gainEnd[firstBand + j] = laneGain[j];
    }
}

template <class P, class Group, bool Gliding>
void renderGroupOn (CarrierPath path, Group& group, int valid, const BandLoopSegment& seg, int firstBand, double* acc,
                    const double* wave, const double* fadingWave, const CarrierFade& fade)
{
    switch (path)
    {
        case CarrierPath::Sine:
            renderGroup<P, Group, Gliding, CarrierPath::Sine> (group, valid, seg, firstBand, acc, wave, fadingWave,
                                                               fade);
            break;
        case CarrierPath::Filtered:
            renderGroup<P, Group, Gliding, CarrierPath::Filtered> (group, valid, seg, firstBand, acc, wave, fadingWave,
                                                                   fade);
            break;
        case CarrierPath::Fading:
            renderGroup<P, Group, Gliding, CarrierPath::Fading> (group, valid, seg, firstBand, acc, wave, fadingWave,
                                                                 fade);
            break;
        case CarrierPath::Noise:
        default:
            renderGroup<P, Group, Gliding, CarrierPath::Noise> (group, valid, seg, firstBand, acc, wave, fadingWave,
                                                                fade);
            break;
    }
}

/** The path that renders carrier type `type` on its own. */
inline CarrierPath pathFor (CarrierType type) noexcept
{
    return type == CarrierType::Sine   ? CarrierPath::Sine
           : isFilteredWaveform (type) ? CarrierPath::Filtered
                                       : CarrierPath::Noise;
}

/** The lanes' waveform of `type` over the segment into `wave` (P::lanes values per sample). */
template <class P, class Bands>
void fillWaveform (const Bands& bands, int first, int valid, CarrierType type, int n, double* wave)
{
    if (type == CarrierType::HalfSine)
    {
        // Its harmonic sums dominate the band loop: the lanes' run together.
        CarrierOscillator osc[P::lanes];
        for (int j = 0; j < P::lanes; ++j)
            osc[j] = bands.leftOscillator (first + (j < valid ? j : 0));
        for (int t = 0; t < n; ++t)
        {
            double phase[P::lanes], increment[P::lanes];
            for (int j = 0; j < P::lanes; ++j)
            {
                phase[j] = osc[j].phase;
                increment[j] = osc[j].increment;
                osc[j].advance();
            }
            halfSineWaves<P::lanes> (phase, increment, wave + P::lanes * t);
        }
        return;
    }

    for (int j = 0; j < P::lanes; ++j)
    {
        CarrierOscillator osc = bands.leftOscillator (first + (j < valid ? j : 0));
        for (int t = 0; t < n; ++t)
        {
            wave[P::lanes * t + j] = carrierWaveform (osc, type, 0.0);
            osc.advance();
        }
    }
}

/** Every processed band of an engine, both channels, group by group. `Bands` (the engine's
    side, next to its Group) gives the band count, band i's left oscillator, band i's
    carrier filter of a channel, and `group<P> (first, channel)`.

    A periodic waveform is computed once per band and sample from the left oscillator, since
    both channels' are the same (vectorLoopHandlesBand checks). Each channel's groups add
    into P::lanes partial sums per sample, reduced to one output sample at the end. */
template <class P, class Bands>
void renderBandsWithPack (Bands& bands, const BandLoopSegment& seg)
{
    const int n = seg.samples;
    const int count = bands.count();
    double* acc[2] = { seg.work, seg.work + P::lanes * n };
    double* wave = seg.work + 2 * P::lanes * n;
    double* fadingWave = seg.work + 3 * P::lanes * n;
    double* fadePosition = seg.work + 4 * P::lanes * n;

    // The type tracking has run: every band's oscillators are where band 0's are.
    const CarrierOscillator& clock = bands.leftOscillator (0);
    const CarrierType type = clock.type;
    CarrierFade fade{ pathFor (type), pathFor (clock.previousType), fadePosition };
    // Between the two noise types both sides of a fade are the same signal.
    const bool fading = clock.isFading() && (fade.in != CarrierPath::Noise || fade.out != CarrierPath::Noise);
    const CarrierPath path = fading ? CarrierPath::Fading : fade.in;
    if (fading)
    {
        CarrierOscillator steps = clock;
        for (int t = 0; t < n; ++t)
        {
            fadePosition[t] = steps.isFading() ? steps.fade : 1.0;
            if (steps.isFading())
                steps.stepFade();
        }
    }

    bool gliding = false;
    for (int i = seg.firstBand; i < count; ++i)
        gliding = gliding || bands.filter (i, 0).glideRemaining > 0 || bands.filter (i, 1).glideRemaining > 0;

    for (int i = 0; i < 2 * P::lanes * n; ++i)
        seg.work[i] = 0.0;

    for (int first = seg.firstBand; first < count; first += P::lanes)
    {
        const int valid = count - first < P::lanes ? count - first : P::lanes;

        if (fade.in != CarrierPath::Noise)
            fillWaveform<P> (bands, first, valid, type, n, wave);
        if (fading && fade.out != CarrierPath::Noise)
            fillWaveform<P> (bands, first, valid, clock.previousType, n, fadingWave);

        for (int ch = 0; ch < 2; ++ch)
        {
            auto group = bands.template group<P> (first, ch);
            if (gliding)
                renderGroupOn<P, decltype (group), true> (path, group, valid, seg, first, acc[ch], wave, fadingWave,
                                                          fade);
            else
                renderGroupOn<P, decltype (group), false> (path, group, valid, seg, first, acc[ch], wave, fadingWave,
                                                           fade);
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
