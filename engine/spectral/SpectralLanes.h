// The spectral engine's side of the vectorised band loop (BandLoopKernel.h): which records a
// lane reads, and the envelope, which follows the band's delayed level stretch by stretch.
//
// Not a standalone header: included after the kernel, inside the same anonymous namespace,
// by each instruction-set file.

/** Lanes first .. first + P::lanes − 1 of the spectral bands, channel `ch`. */
template <class P>
struct SpectralGroup
{
    using V = typename P::V;

    SpectralChannel& channel;
    int first, ch;
    const SpectralBandSegment& seg;

    CarrierFilter& filter (int j) const { return channel.carrierFilter[first + j]; }
    PinkNoiseGenerator& noise (int j) const { return channel.noise[first + j]; }
    CarrierOscillator& oscillator (int j) const { return channel.oscillator[first + j]; }
    double noiseNorm (int j) const { return seg.carrierNorm[first + j]; }
    float& peakMeter (int j) const { return seg.peakMeter[first + j]; }

    /** The attack/release follower of the delayed level (SpectralEngine::followEnvelope,
        lane by lane); the level is constant over each stretch. */
    struct Envelope
    {
        const SpectralGroup& group;
        V env, level;
        V attack, release, flush = P::set1 (SpectralEngine::envelopeFlush);
        int stretch = 0, stretchEnd = 0;

        explicit Envelope (const SpectralGroup& g)
            : group (g), env (P::fromLanes (g.channel.envelope + g.first)), level (P::set1 (0.0)),
              attack (P::set1 (g.seg.attackCoef)), release (P::set1 (g.seg.releaseCoef))
        {
        }

        V next (int t)
        {
            while (t == stretchEnd)
            {
                // Lanes past the band count read levels that exist but are never stored.
                level = P::fromLanes (group.seg.stretchLevel[stretch][group.ch] + group.first);
                stretchEnd = group.seg.stretchStart[++stretch];
            }

            const V k = P::select (P::greaterThan (level, env), attack, release);
            env = P::mulAdd (P::sub (env, level), k, level);
            env = P::clearWhere (P::lessThan (env, flush), env);
            return env;
        }

        void store (int valid)
        {
            storeLanes<P> (valid, env, [&] (int j) -> double& { return group.channel.envelope[group.first + j]; });
        }
    };
};

/** The processed spectral bands, for renderBandsWithPack. */
struct SpectralBands
{
    const SpectralBandSegment& seg;

    int count() const { return seg.bandCount; }
    const CarrierOscillator& leftOscillator (int band) const { return seg.channels[0].oscillator[band]; }
    const CarrierFilter& filter (int band, int ch) const { return seg.channels[ch].carrierFilter[band]; }

    template <class P>
    SpectralGroup<P> group (int first, int ch) const
    {
        return { seg.channels[ch], first, ch, seg };
    }
};
