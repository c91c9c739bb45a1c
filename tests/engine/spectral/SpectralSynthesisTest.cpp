// The spectral engine's block: band synthesis on the envelopes of the warped analysis, the
// shared output stage, the dry signal delayed by the analysis latency, band meters, bounds.

#include "engine/filterbank/FilterBankTestEngine.h" // test::Stereo, test::pinkNoise
#include "engine/spectral/SpectralTestEngine.h"

#include "engine/carriers/BandSynthesis.h"
#include "engine/common/BlockStages.h"
#include "engine/common/InternalBlock.h"

#include "support/BoundsFixture.h"
#include "support/SeededRandom.h"
#include "support/Spectrum.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <iterator>
#include <limits>
#include <vector>

using namespace sibrel;

namespace
{
constexpr double rate = 48000.0;
constexpr float notANumber = std::numeric_limits<float>::quiet_NaN();
constexpr float infinity = std::numeric_limits<float>::infinity();

/** Runs the engine over the whole signal in place, in blocks of `block` samples. */
void render (VocoderEngine& engine, test::Stereo& s, int block = 256)
{
    for (std::size_t done = 0; done < s.size(); done += static_cast<std::size_t> (block))
        engine.process (s.left.data() + done, s.right.data() + done,
                        static_cast<int> (std::min<std::size_t> (static_cast<std::size_t> (block), s.size() - done)));
}

/** The block loop of this mode one sample at a time, in the order the engine's description
    gives: input, controls, width, analysis; then band by band the gain step and, left then
    right, envelope times carrier times gain; after a layout jump, the crossfade with the
    previous layout's bands; output stage; the delayed dry pair; the mix.
    SpectralEngine::process runs the analysis ahead over a chunk and then one band at a time
    over all its samples; it must agree with this bit for bit. */
void referenceBlock (SpectralEngine& e, float* left, float* right, int n)
{
    std::fill (std::begin (e.peakMeter), std::end (e.peakMeter), 0.0f);
    const ControlTargets targets = ControlTargets::from (e.settings);

    for (int t = 0; t < n; ++t)
    {
        const double xL = engineInput (left[t]), xR = engineInput (right[t]);
        e.controls.step (targets, e.smoothingCoef);
        const StereoSample a = applyInputWidth (xL, xR, e.controls.inputWidthSmoothed);
        e.pushInput (a.left, a.right);

        double sum[2] = { 0.0, 0.0 };
        for (int i = 0; i < e.settings.bandCount; ++i)
        {
            double& gain = e.bandGainSmoothed[i];
            gain = (gain - e.bandGainTarget[i]) * e.smoothingCoef + e.bandGainTarget[i];
            if (std::abs (gain - e.bandGainTarget[i]) < 1e-8)
                gain = e.bandGainTarget[i];

            for (int c = 0; c < 2; ++c)
            {
                SpectralChannel& ch = e.channels[c];
                const double envelope = e.updateEnvelope (i, c);
                const double b = nextCarrier (ch.noise[i], ch.oscillator[i], ch.carrierFilter[i], e.carrierNorm[i],
                                              e.settings.carrier)
                                 * envelope * gain;
                sum[c] += b;
                e.peakMeter[i] = std::max (e.peakMeter[i], static_cast<float> (std::abs (b)));
            }
        }

        // The layout before a jump, fading out with equal power.
        if (e.fade.active)
        {
            const double g = static_cast<double> (e.fade.position) / e.fade.length;
            for (int c = 0; c < 2; ++c)
            {
                SpectralChannel& ch = e.fade.channels[c];
                double old = 0.0;
                for (int i = 0; i < e.fade.bandCount; ++i)
                {
                    ch.envelope[i] = SpectralEngine::followEnvelope (ch.envelope[i], e.fade.level[0][c][i],
                                                                     e.attackCoef, e.releaseCoef);
                    old += nextCarrier (ch.noise[i], ch.oscillator[i], ch.carrierFilter[i], e.fade.carrierNorm[i],
                                        e.settings.carrier)
                           * ch.envelope[i] * e.fade.gain[i];
                }
                sum[c] = std::sqrt (g) * sum[c] + std::sqrt (1.0 - g) * old;
            }
            e.fade.active = ++e.fade.position < e.fade.length;
        }

        e.subsonic.process (&sum[0], &sum[1], 1);
        const StereoSample y =
            outputStage (sum[0], sum[1], e.controls.noiseWidthSmoothed, e.controls.outputGainSmoothed);
        float dryL = static_cast<float> (xL), dryR = static_cast<float> (xR);
        e.delayDry (dryL, dryR);
        left[t] = mixDryWet (dryL, y.left, e.controls.wetSmoothed);
        right[t] = mixDryWet (dryR, y.right, e.controls.wetSmoothed);
    }
}

double largestAbs (const double* x, int n)
{
    double m = 0.0;
    for (int i = 0; i < n; ++i)
        m = std::max (m, std::abs (x[i]));
    return m;
}
} // namespace

// Blocks of any length, hops on any sample of a chunk (the first included), chunks split at
// 256, and everything a session changes: gains, carrier fades through the filter slots,
// bandwidth glides, widths, rebuilds, bypass, corrupt samples.
TEST (SpectralBlock, AgreesBitForBitWithTheSampleBySampleOrder)
{
    juce::ScopedNoDenormals noDenormals;
    struct Step
    {
        const char* what;
        std::function<void (EngineSettings&)> change;
        bool layoutChanged;
    };
    const Step steps[] = {
        { "defaults", [] (EngineSettings&) {}, false },
        { "band gains move", [] (EngineSettings& s) { s.bandGainDb[2] = -60.0f, s.bandGainDb[7] = 12.0f; }, false },
        { "square: a fade through the filter slots", [] (EngineSettings& s) { s.carrier = 4; }, false },
        { "narrow carrier filter, gliding", [] (EngineSettings& s) { s.carrierBandwidth = 20.0f; }, false },
        { "sine", [] (EngineSettings& s) { s.carrier = 2; }, false },
        { "half sine, widths, gain",
          [] (EngineSettings& s) { s.carrier = 6, s.inputWidth = 0.3f, s.noiseWidth = 1.7f, s.outputGainDb = 6.0f; },
          false },
        { "22 bands: rebuilt", [] (EngineSettings& s) { s.bandCount = 22, s.maxFrequency = 16000.0f; }, true },
        { "fixed-seed pink, slow envelopes",
          [] (EngineSettings& s) { s.carrier = 1, s.attackMs = 40.0f, s.releaseMs = 300.0f; }, false },
        { "bypass", [] (EngineSettings& s) { s.bypass = true; }, false },
        { "7 bands, gain of an unprocessed band",
          [] (EngineSettings& s) { s.bypass = false, s.bandCount = 7, s.bandGainDb[10] = -20.0f; }, true },
    };
    const int blockLengths[] = { 1, 5, 31, 32, 33, 64, 255, 256, 257, 700 };
    constexpr std::size_t stepLength = 4800;

    EngineSettings s = test::spectralSettings (16);
    auto engine = test::makeSpectralEngine (test::order512, s);
    auto reference = test::makeSpectralEngine (test::order512, s);
    // The order of the block, with the per-band loop; the vectorised loops agree with it up
    // to rounding (SpectralBandLoopTest.cpp).
    engine->setBandLoop (InstructionSet::portable);
    engine->reset (0xC0FFEEu);
    reference->reset (0xC0FFEEu);

    test::Stereo input = test::pinkNoise (std::size (steps) * stepLength, 2.0, 31u);
    input.left[1234] = notANumber;
    input.right[5000] = 40.0f;
    test::SeededRandom random;
    std::size_t position = 0;

    for (const Step& step : steps)
    {
        SCOPED_TRACE (step.what);
        step.change (s);
        test::applyBlockSettings (*engine, s, step.layoutChanged);
        test::applyBlockSettings (*reference, s, step.layoutChanged);

        for (const std::size_t end = position + stepLength; position < end;)
        {
            const std::size_t length = static_cast<std::size_t> (blockLengths[random.integer (0, 9)]);
            const int n = static_cast<int> (std::min (length, end - position));
            float* left = input.left.data() + position;
            float* right = input.right.data() + position;
            std::vector<float> expectedLeft (left, left + n), expectedRight (right, right + n);

            engine->process (left, right, n);
            referenceBlock (*reference, expectedLeft.data(), expectedRight.data(), n);
            for (int t = 0; t < n; ++t)
            {
                ASSERT_EQ (left[t], expectedLeft[t]) << "left, sample " << position + t << ", block of " << n;
                ASSERT_EQ (right[t], expectedRight[t]) << "right, sample " << position + t << ", block of " << n;
            }
            for (int i = 0; i < maxBands; ++i)
                ASSERT_EQ (engine->peakMeter[i], reference->peakMeter[i]) << "band " << i;
            position += static_cast<std::size_t> (n);
        }
    }

    for (int i = 0; i < maxBands; ++i)
    {
        EXPECT_EQ (engine->bandGainSmoothed[i], reference->bandGainSmoothed[i]) << i;
        EXPECT_EQ (engine->channels[1].envelope[i], reference->channels[1].envelope[i]) << i;
    }
    EXPECT_EQ (engine->bandGainSmoothed[10], 1.0) << "a band past the count keeps its gain";
}

// Bypass on the engine: the output glides with the 20 ms one-pole from the wet signal to the
// input delayed by exactly the latency, and is that input bit for bit once the wet amount
// has snapped to 0. Bypassed from the start, the first `latency` samples are silence.
TEST (SpectralBlock, BypassGlidesToTheInputDelayedByTheLatency)
{
    struct Case
    {
        const char* what;
        int order;
        float lowDelayMs;
        int latency;
        bool fromStart;
    };
    const Case cases[] = {
        { "512 Fine", test::order512, 0.0f, 1519, false },
        { "128 Fast", test::order128, 0.0f, 510, false },
        { "4096 with a 20 ms budget", test::order4096, 20.0f, 974, false },
        { "512 Fine, bypassed from the start", test::order512, 0.0f, 1519, true },
    };

    for (const Case& c : cases)
    {
        SCOPED_TRACE (c.what);
        EngineSettings s = test::spectralSettings (16, 100.0f, 10000.0f, c.lowDelayMs);
        s.bypass = c.fromStart;
        auto engine = test::makeSpectralEngine (c.order, s);
        const int latency = engine->latencySamples;
        EXPECT_NEAR (latency, c.latency, 1);

        const test::Stereo input = test::pinkNoise (48000, 1.5, 5u);
        test::Stereo output = input;
        const std::size_t wet = c.fromStart ? 0 : 12000;
        for (std::size_t done = 0; done < input.size(); done += 480)
        {
            if (done == wet)
            {
                s.bypass = true;
                test::applyBlockSettings (*engine, s);
            }
            engine->process (output.left.data() + done, output.right.data() + done, 480);
        }

        // The wet amount as the engine smooths it: ×k per sample until within 1e-7 of 0.
        const double k = smoothingCoefficient (rate);
        double w = c.fromStart ? 0.0 : 1.0;
        std::size_t exactFrom = 0;
        for (std::size_t i = wet; i < input.size(); ++i)
        {
            w *= k;
            if (w < 1e-7 && w != 0.0)
            {
                w = 0.0;
                exactFrom = i;
            }
            const std::size_t delayed = i - static_cast<std::size_t> (latency);
            for (const auto& [in, out] :
                 { std::pair (&input.left, &output.left), std::pair (&input.right, &output.right) })
            {
                const float dry = i >= static_cast<std::size_t> (latency) ? (*in)[delayed] : 0.0f;
                if (w == 0.0)
                    ASSERT_EQ ((*out)[i], dry) << "sample " << i;
                else
                    ASSERT_LE (std::abs ((*out)[i] - dry), w * (1.0 + std::abs (dry)) + 1e-6) << "sample " << i;
            }
        }
        EXPECT_EQ (engine->controls.wetSmoothed, 0.0);
        if (! c.fromStart)
        {
            EXPECT_NEAR (static_cast<double> (exactFrom - wet), 15474.0, 2.0) << "ln(1e7) time constants";
        }
    }
}

// Silence after noise: every envelope ends at exactly 0, so every carrier (noise or
// waveform) is multiplied by 0 and the output is exactly 0, meters included.
TEST (SpectralBlock, SilenceEndsInExactZeros)
{
    juce::ScopedNoDenormals noDenormals;
    for (const int carrier : { 0, 2, 5 })
    {
        SCOPED_TRACE (testing::Message() << "carrier " << carrier);
        EngineSettings s = test::spectralSettings (16);
        s.carrier = carrier;
        auto engine = test::makeSpectralEngine (test::order512, s);

        test::Stereo noise = test::pinkNoise (24000, 2.0);
        render (*engine, noise);
        ASSERT_GT (engine->channels[0].envelope[5], 0.0);

        test::Stereo silence (96000);
        render (*engine, silence);
        for (int c = 0; c < 2; ++c)
            for (int b = 0; b < 16; ++b)
                ASSERT_EQ (engine->channels[c].envelope[b], 0.0) << "channel " << c << " band " << b;

        test::Stereo more (4800);
        render (*engine, more, 480);
        for (std::size_t i = 0; i < more.size(); ++i)
            ASSERT_TRUE (more.left[i] == 0.0f && more.right[i] == 0.0f) << i;
        for (float peak : engine->peakMeter)
            ASSERT_EQ (peak, 0.0f);
    }
}

// A unit sine at the centre of band 8 (1806.4 Hz): only band 8's carrier sounds, at the
// sine's RMS level times the output gain (and the noise normalisation). A noise carrier is
// band-limited around the centre; the sine carrier is a tone at the centre.
TEST (SpectralBlock, SineAtABandCentreSoundsThatBandsCarrier)
{
    juce::ScopedNoDenormals noDenormals;
    constexpr int band = 8;
    constexpr double gainDb = -12.0;
    const double expectedRms = std::sqrt (0.5) * std::pow (10.0, gainDb / 20.0);

    for (const int carrier : { 0, 2 })
    {
        SCOPED_TRACE (testing::Message() << "carrier " << carrier);
        EngineSettings s = test::spectralSettings (16);
        s.carrier = carrier;
        s.outputGainDb = static_cast<float> (gainDb);
        auto engine = test::makeSpectralEngine (test::order512, s);
        const double centre = engine->centreHz[band];
        ASSERT_NEAR (centre, 1806.4, 0.05);

        test::Stereo x (static_cast<std::size_t> (1.5 * rate));
        for (std::size_t i = 0; i < x.size(); ++i)
            x.left[i] = x.right[i] =
                static_cast<float> (std::sin (2.0 * test::pi * centre * static_cast<double> (i) / rate));
        render (*engine, x);

        for (int i = 0; i < 16; ++i)
        {
            if (i != band)
            {
                EXPECT_LT (engine->peakMeter[i], 1e-3f * engine->peakMeter[band]) << "band " << i;
            }
        }

        const std::vector<double> lastSecond (x.left.end() - static_cast<long> (rate), x.left.end());
        const double rms = test::rms (lastSecond);
        if (carrier == 2)
        {
            EXPECT_NEAR (rms, expectedRms, 0.005 * expectedRms) << "unit-RMS waveform, no normalisation";
            EXPECT_GT (test::sinusoidPower (lastSecond, centre / rate) / test::meanSquare (lastSecond), 0.999);
            continue;
        }

        // The noise carrier has the pink reference's unit power, turned down where the
        // neighbouring reference filters overlap the band's centre.
        const double overlap =
            engine->carrierNorm[band] * std::sqrt (engine->channels[0].carrierFilter[band].referencePower);
        EXPECT_LT (overlap, 1.0);
        EXPECT_NEAR (rms, overlap * expectedRms, 0.03 * expectedRms);

        const std::vector<double> y (x.left.end() - 8192, x.left.end());
        const double power = test::meanSquare (y);
        double inBand = 0.0, withNeighbours = 0.0;
        const std::vector<double> bins = test::powerSpectrum (y);
        for (std::size_t k = 0; k < bins.size(); ++k)
        {
            const double hz = static_cast<double> (k) * rate / static_cast<double> (y.size());
            if (hz >= engine->edgeHz[band] && hz <= engine->edgeHz[band + 1])
                inBand += bins[k];
            if (hz >= engine->edgeHz[band - 1] && hz <= engine->edgeHz[band + 2])
                withNeighbours += bins[k];
        }
        EXPECT_GT (inBand / power, 0.6) << "between the band's edges";
        EXPECT_GT (withNeighbours / power, 0.95) << "within one band either side";
    }
}

// With one band audible the summed bands are that band's output: its meter is the block's
// largest absolute band output (of both channels), not its envelope, and restarts with
// every block. collectBandLevels raises all 128 levels to the meters, past the band count too.
TEST (SpectralBlock, BandMetersReportTheLargestBandOutputOfTheBlock)
{
    for (const int carrier : { 0, 4 })
    {
        SCOPED_TRACE (testing::Message() << "carrier " << carrier);
        EngineSettings s = test::spectralSettings (16);
        s.carrier = carrier;
        for (float& db : s.bandGainDb)
            db = -60.0f;
        s.bandGainDb[6] = 6.0f;
        auto engine = test::makeSpectralEngine (test::order512, s);

        test::Stereo noise = test::pinkNoise (9600, 2.0);
        bool fell = false;
        float previous = 0.0f;
        for (std::size_t done = 0; done < noise.size(); done += 240)
        {
            engine->process (noise.left.data() + done, noise.right.data() + done, 240);
            const double peak =
                std::max (largestAbs (engine->scratch.synth[0], 240), largestAbs (engine->scratch.synth[1], 240));
            EXPECT_EQ (engine->peakMeter[6], static_cast<float> (peak)) << "block at " << done;
            EXPECT_EQ (engine->peakMeter[5], 0.0f);
            fell = fell || engine->peakMeter[6] < previous;
            previous = engine->peakMeter[6];
        }
        EXPECT_TRUE (fell) << "some block's peak is below the one before it";
        EXPECT_NE (engine->peakMeter[6], static_cast<float> (engine->channels[0].envelope[6]));

        float levels[maxBands] = {};
        levels[3] = 2.0f;
        levels[100] = 0.5f;
        engine->peakMeter[100] = 0.75f; // as if a band that far were processed
        engine->collectBandLevels (levels);
        EXPECT_EQ (levels[6], engine->peakMeter[6]);
        EXPECT_EQ (levels[3], 2.0f) << "only ever raised";
        EXPECT_EQ (levels[100], 0.75f) << "all 128 bands";
    }
}

// A corrupt host sample acts exactly as its sanitised value, in the analysis (wet output)
// and in the delayed dry path (bypassed output, which is the sanitised input delayed).
TEST (SpectralBlock, NonFiniteAndHugeInputsActAsZeroAndTheLimit)
{
    const std::pair<float, float> specials[] = {
        { notANumber, 0.0f }, { infinity, 0.0f }, { -infinity, 0.0f }, { 20.0f, 16.0f }, { -1e9f, -16.0f },
    };

    for (const bool bypass : { false, true })
    {
        SCOPED_TRACE (bypass ? "bypassed" : "wet");
        EngineSettings s = test::spectralSettings (16);
        s.bypass = bypass;
        auto corrupt = test::makeSpectralEngine (test::order512, s);
        auto clean = test::makeSpectralEngine (test::order512, s);

        test::Stereo a = test::pinkNoise (6000, 1.0), b = a;
        for (std::size_t i = 0; i < std::size (specials); ++i)
        {
            const auto [special, sanitised] = specials[i];
            a.left[100 + 300 * i] = a.right[107 + 300 * i] = special;
            b.left[100 + 300 * i] = b.right[107 + 300 * i] = sanitised;
        }

        // Bypassed: silence for the latency, then the sanitised input.
        const std::size_t latency = static_cast<std::size_t> (corrupt->latencySamples);
        test::Stereo delayed (b.size());
        std::copy (b.left.begin(), b.left.end() - static_cast<long> (latency),
                   delayed.left.begin() + static_cast<long> (latency));
        std::copy (b.right.begin(), b.right.end() - static_cast<long> (latency),
                   delayed.right.begin() + static_cast<long> (latency));

        render (*corrupt, a);
        render (*clean, b);
        EXPECT_TRUE (a.left == b.left && a.right == b.right);
        if (bypass)
        {
            EXPECT_TRUE (a.left == delayed.left && a.right == delayed.right);
        }
        else
        {
            EXPECT_GT (corrupt->peakMeter[0], 0.0f) << "the analysis went on";
        }
    }
}

// Whatever comes in and whatever the settings (changed halfway through: carrier fades,
// bandwidth glides, gain moves), the wet output is finite and within ±1.
TEST (SpectralBlock, WetOutputStaysFiniteAndWithinFullScale)
{
    juce::ScopedNoDenormals noDenormals;
    test::SeededRandom random;
    constexpr int signalCount = static_cast<int> (std::size (test::boundsSignals));

    for (int trial = 0; trial < 2 * signalCount; ++trial)
    {
        const test::BoundsSignal& signal = test::boundsSignals[trial % signalCount];
        const bool defaults = trial < signalCount;
        SCOPED_TRACE (testing::Message() << signal.name << (defaults ? ", defaults" : ", random settings"));

        EngineSettings s = test::spectralSettings();
        int order = test::order512;
        double processingRate = rate;
        if (! defaults)
        {
            s = test::randomEngineSettings (s, random);
            s.fftLowDelayMs = random.integer (0, 1) == 0 ? 0.0f : static_cast<float> (random.uniform (0, 500));
            order = random.integer (7, 12);
            processingRate = random.logUniform (8000, 96000);
        }
        auto engine = test::makeSpectralEngine (order, s, processingRate);
        engine->reset (random.bits32());

        std::vector<float> left (600), right (600);
        std::size_t position = 0;
        for (int block = 0; block < 40; ++block)
        {
            if (! defaults && block == 20)
            {
                // Everything but the layout, which would rebuild from silence.
                EngineSettings next = test::randomEngineSettings (s, random);
                next.bandCount = s.bandCount, next.minFrequency = s.minFrequency, next.maxFrequency = s.maxFrequency;
                s = next;
                test::applyBlockSettings (*engine, s);
            }

            const int n = random.integer (1, 600);
            for (int i = 0; i < n; ++i, ++position)
            {
                left[static_cast<std::size_t> (i)] = signal.sample (position, 0, random);
                right[static_cast<std::size_t> (i)] = signal.sample (position, 1, random);
            }
            engine->process (left.data(), right.data(), n);
            for (int i = 0; i < n; ++i)
                ASSERT_TRUE (std::abs (left[i]) <= 1.0f && std::abs (right[i]) <= 1.0f)
                    << "block " << block << ": " << left[i] << ", " << right[i];
        }
    }
}
