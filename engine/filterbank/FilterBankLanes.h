// The filter-bank engine's side of the vectorised band loop (BandLoopKernel.h): which records
// a lane reads, and the envelope, which is the band's analysis of the input.
//
// Not a standalone header: included after the kernel, inside the same anonymous namespace,
// by each instruction-set file.

/** Lanes first .. first + P::lanes − 1 of a band set, channel `ch`. */
template <class P>
struct FilterBankGroup
{
    using V = typename P::V;

    FilterBand* bands; // the group's first band
    int ch;
    const BandSetSegment& seg;
    double powerCoef;

    CarrierFilter& filter (int j) const { return bands[j].carrier[ch]; }
    PinkNoiseGenerator& noise (int j) const { return bands[j].noise[ch]; }
    CarrierOscillator& oscillator (int j) const { return bands[j].oscillator[ch]; }
    double noiseNorm (int j) const { return bands[j].analysisNorm * bands[j].overlapNorm; }
    float& peakMeter (int j) const { return bands[j].peakMeter; }

    /** The analysis: band-pass, quadrature, powers with emphasis, attack/release follower
        (analyseSample, lane by lane). The band-pass and quadrature states are flushed when
        the loop lets go of them rather than every sample: a state the per-band loop would
        flush moves the band signal by less than 1e-25 (in silence, its power by less than
        1e-50, far below the 1e-20 at which powers flush), so the envelope is the same up to
        rounding, and a silent band's states still come to exactly 0, at the end of the
        segment in which they fall below the threshold. */
    struct Envelope
    {
        const FilterBankGroup& group;
        const double* input;
        SectionLanes<P> an1, an2;
        V fast, env, slow, lastBand, lastQuad;
        V quadCoef, slowCoef, emphasis, pc, attack, release;
        V stateFlush = P::set1 (BiquadSection::stateFlush), powerFlush = P::set1 (EnvelopeDetector::powerFlush),
          envelopeFlush = P::set1 (EnvelopeDetector::envelopeFlush);

        explicit Envelope (const FilterBankGroup& g)
            : group (g), input (g.seg.input[g.ch]),
              an1 (loadSection<P> ([&] (int j) -> BiquadSection& { return analysis (j).section1; })),
              an2 (loadSection<P> ([&] (int j) -> BiquadSection& { return analysis (j).section2; })),
              fast (loadLanes<P> ([&] (int j) -> double& { return detector (j).fastPower; })),
              env (loadLanes<P> ([&] (int j) -> double& { return detector (j).envelope; })),
              slow (loadLanes<P> ([&] (int j) -> double& { return detector (j).slowPower; })),
              lastBand (loadLanes<P> ([&] (int j) -> double& { return detector (j).lastBand; })),
              lastQuad (loadLanes<P> ([&] (int j) -> double& { return detector (j).lastQuadrature; })),
              quadCoef (loadLanes<P> ([&] (int j) -> double& { return detector (j).quadratureCoef; })),
              slowCoef (loadLanes<P> ([&] (int j) -> double& { return detector (j).slowCoef; })),
              emphasis (loadLanes<P> ([&] (int j) -> double& { return detector (j).emphasis; })),
              pc (P::set1 (g.powerCoef)), attack (P::set1 (g.seg.attackCoef)), release (P::set1 (g.seg.releaseCoef))
        {
        }

        BandPass& analysis (int j) const { return group.bands[j].analysis[group.ch]; }
        EnvelopeDetector& detector (int j) const { return group.bands[j].detector[group.ch]; }

        V next (int t)
        {
            const V x = P::set1 (input[t]);
            const V y = an2.process (an1.process (x));
            const V q = P::negMulAdd (quadCoef, lastQuad, P::mulAdd (quadCoef, y, lastBand));
            lastQuad = q;
            lastBand = y;

            const V p = P::mul (P::set1 (0.5), P::mulAdd (q, q, P::mul (y, y)));
            fast = P::mulAdd (P::sub (fast, p), pc, p);
            fast = P::clearWhere (P::lessThan (fast, powerFlush), fast);
            slow = P::mulAdd (P::sub (slow, fast), slowCoef, fast);
            slow = P::clearWhere (P::lessThan (slow, powerFlush), slow);

            V h = P::mulAdd (emphasis, P::sub (fast, slow), fast);
            h = P::max (P::min (h, P::mul (P::set1 (3.0), fast)), P::set1 (0.0));
            const V a = P::sqrt (h);

            const V k = P::select (P::greaterThan (a, env), attack, release);
            env = P::mulAdd (P::sub (env, a), k, a);
            env = P::clearWhere (P::lessThan (env, envelopeFlush), env);
            return env;
        }

        void store (int valid)
        {
            an1.flushStates (stateFlush);
            an2.flushStates (stateFlush);
            lastQuad = SectionLanes<P>::flushSmall (lastQuad, stateFlush);
            storeSectionState<P> (valid, an1, [&] (int j) -> BiquadSection& { return analysis (j).section1; });
            storeSectionState<P> (valid, an2, [&] (int j) -> BiquadSection& { return analysis (j).section2; });
            storeLanes<P> (valid, fast, [&] (int j) -> double& { return detector (j).fastPower; });
            storeLanes<P> (valid, env, [&] (int j) -> double& { return detector (j).envelope; });
            storeLanes<P> (valid, slow, [&] (int j) -> double& { return detector (j).slowPower; });
            storeLanes<P> (valid, lastBand, [&] (int j) -> double& { return detector (j).lastBand; });
            storeLanes<P> (valid, lastQuad, [&] (int j) -> double& { return detector (j).lastQuadrature; });
        }
    };
};

/** The processed bands of a band set, for renderBandsWithPack. */
struct FilterBankBands
{
    BandSet& set;
    const BandSetSegment& seg;

    int count() const { return set.bandCount; }
    const CarrierOscillator& leftOscillator (int band) const { return set.bands[band].oscillator[0]; }
    const CarrierFilter& filter (int band, int ch) const { return set.bands[band].carrier[ch]; }

    template <class P>
    FilterBankGroup<P> group (int first, int ch) const
    {
        return { set.bands + first, ch, seg, set.powerCoef };
    }
};
