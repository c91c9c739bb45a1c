// Nothing below the audible range: every factory preset and seeded random settings, on speech,
// a drum loop and pink noise, keep less than 1 % of their output's energy below 20 Hz and
// carry no DC, and the presets keep the levels of their sounding bands.

#include "render/FactoryPresets.h"

#include "plugin/Parameters.h"
#include "plugin/SibrelProcessor.h"

#include "support/ProcessorHarness.h"
#include "support/SeededRandom.h"

#include <gtest/gtest.h>
#include <juce_dsp/juce_dsp.h>

#include <cmath>
#include <complex>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace
{

using namespace sibrel::test;
namespace params = sibrel::params;

constexpr double rate = 48000.0;
constexpr double twoPi = 2.0 * juce::MathConstants<double>::pi;

// What is measured: after 0.5 s of settling, 8192 samples of the output decimated by 16
// (3 kHz), Hann-windowed: 0.37 Hz per bin.
constexpr int settleSamples = 24000;
constexpr int decimation = 16;
constexpr int analysisOrder = 13;
constexpr int analysisLength = 1 << analysisOrder;
// The input is long enough for the settling, the analysed span and a margin. With the numbers
// above that is 24000 + 8196 × 16 = 155136 samples, about 3.2 s. The 64-sample margin covers the 2
// × 16 − 1 samples beyond the span that the two moving averages in measure read.
constexpr int inputLength = settleSamples + (analysisLength + 4) * decimation;

// Speech-like: a glottal pulse train gliding around 130 Hz through two moving formants,
// syllables at 2.5 Hz, and fricative bursts; −20 dBFS RMS.
juce::AudioBuffer<float> speech()
{
    std::vector<double> voice (inputLength);
    // A fixed seed, so the fricative noise and with it every render of this input repeat exactly.
    std::mt19937 random (11);
    std::uniform_real_distribution<double> white (-1.0, 1.0);
    double phase = 0.0, y1[2] = {}, y2[2] = {}, previousNoise = 0.0;
    for (int i = 0; i < inputLength; ++i)
    {
        const double t = i / rate;
        // The phase advances by the instantaneous fundamental, 130 ± 30 Hz swinging at 0.7 Hz. A
        // single-sample pulse fires on each wrap past 1.
        phase += (130.0 + 30.0 * std::sin (twoPi * 0.7 * t)) / rate;
        const double pulse = phase >= 1.0 ? 1.0 : 0.0;
        phase -= std::floor (phase);

        double v = 0.0;
        const double formants[2] = { 500.0 + 200.0 * std::sin (twoPi * 1.3 * t),
                                     1500.0 + 500.0 * std::sin (twoPi * 0.9 * t) };
        for (int f = 0; f < 2; ++f)
        {
            // A pole radius of exp(−π·B/rate) gives each formant resonator a bandwidth of about B
            // = 100 Hz.
            const double r = std::exp (-juce::MathConstants<double>::pi * 100.0 / rate);
            // Two-pole resonator: (1 − r) scales the pulse, and the feedback terms ring at the
            // formant frequency. y1 and y2 hold each formant's last two outputs between samples.
            const double y =
                (1.0 - r) * pulse + 2.0 * r * std::cos (twoPi * formants[f] / rate) * y1[f] - r * r * y2[f];
            y2[f] = y1[f];
            y1[f] = y;
            // The second formant is added at half the weight of the first.
            v += y / (f + 1.0);
        }
        // The syllable envelope is the square root of the positive half of a 2.5 Hz sine. It is
        // silent for half of each 0.4 s cycle and rises quickly at each onset.
        const double syllable = std::pow (std::max (0.0, std::sin (twoPi * 2.5 * t)), 0.5);
        const double noise = white (random);
        // The fricative is the first difference of white noise, which tilts it towards the highs.
        // It sounds only while the phase-shifted 2.5 Hz sine exceeds 0.8, a short burst once per
        // syllable cycle.
        const double fricative = std::sin (twoPi * 2.5 * t + 2.5) > 0.8 ? 0.3 * (noise - previousNoise) : 0.0;
        previousNoise = noise;
        voice[(size_t) i] = v * syllable * 40.0 + fricative;
    }

    double power = 0.0;
    for (double v : voice)
        power += v * v;
    // The RMS is taken over the whole input and scaled to 0.1, that is −20 dBFS.
    const double scale = 0.1 / std::sqrt (power / inputLength);
    juce::AudioBuffer<float> buffer (2, inputLength);
    for (int i = 0; i < inputLength; ++i)
    {
        buffer.setSample (0, i, (float) (scale * voice[(size_t) i]));
        // The right channel is 0.9 times the left, so the side signal is not zero.
        buffer.setSample (1, i, (float) (0.9 * scale * voice[(size_t) i]));
    }
    return buffer;
}

// 120 bpm: a kick gliding from 130 to 50 Hz on the beats 1 and 3, a snare on 2 and 4,
// hi-hat clicks on the eighths; peaks about −6 dBFS.
juce::AudioBuffer<float> drumLoop()
{
    juce::AudioBuffer<float> buffer (2, inputLength);
    buffer.clear();
    std::mt19937 random (12);
    std::uniform_real_distribution<double> white (-1.0, 1.0);
    // A beat is 24000 samples, 0.5 s at 120 bpm. Hits start every half beat (12000 samples), and a
    // start on a multiple of 24000 is on the beat.
    const int beat = (int) rate / 2;
    for (int start = 0; start < inputLength; start += beat / 2)
    {
        // The kick falls on even beat indices (0, 2, …) and the snare on odd ones. Starts between
        // beats carry only the hi-hat.
        const bool onBeat = start % beat == 0, kick = onBeat && (start / beat) % 2 == 0;
        // The kick phase and the hi-hat's previous noise value restart with each hit.
        double kickPhase = 0.0, previous = 0.0;
        // Each hit lasts 0.3 s (14400 samples), longer than the 12000 between starts. The tail
        // therefore overlaps the next hit, which addSample sums in, and the loop stops at the end
        // of the buffer.
        for (int i = 0; i < (int) (0.3 * rate) && start + i < inputLength; ++i)
        {
            const double t = i / rate;
            double v = 0.0;
            if (kick)
            {
                // The kick's frequency is 50 + 80·e^(−30t): 130 Hz at the onset, falling towards
                // 50 Hz.
                kickPhase += (50.0 + 80.0 * std::exp (-30.0 * t)) / rate;
                v += 0.45 * std::sin (twoPi * kickPhase) * std::exp (-8.0 * t);
            }
            else if (onBeat)
            {
                // The snare is white noise plus a 190 Hz tone, decaying with a time constant of 50
                // ms.
                v += (0.2 * white (random) + 0.15 * std::sin (twoPi * 190.0 * t)) * std::exp (-20.0 * t);
            }
            const double hat = white (random);
            // The hi-hat is differenced noise with a 12.5 ms time constant, added to every hit.
            v += 0.08 * (hat - previous) * std::exp (-80.0 * t);
            previous = hat;
            for (int ch = 0; ch < 2; ++ch)
                buffer.addSample (ch, start + i, (float) v);
        }
    }
    return buffer;
}

// Pink noise with nothing below 25 Hz of its own: 400 sines spaced evenly in log frequency
// from 25 Hz to 20 kHz, amplitudes falling 3 dB per octave, random phases per channel;
// −20 dBFS RMS.
juce::AudioBuffer<float> pinkNoise()
{
    constexpr int tones = 400;
    std::mt19937 random (13);
    std::uniform_real_distribution<double> phase (0.0, twoPi);
    juce::AudioBuffer<float> buffer (2, inputLength);
    for (int ch = 0; ch < 2; ++ch)
    {
        std::vector<std::complex<double>> osc (tones), step (tones);
        double power = 0.0;
        for (int k = 0; k < tones; ++k)
        {
            // Tone frequencies are spaced evenly in log frequency: k = 0 gives 25 Hz and k = 399
            // gives 25 × 800 = 20 kHz.
            const double hz = 25.0 * std::pow (800.0, k / (tones - 1.0));
            // An amplitude of 1/√hz halves each tone's power per octave. Since there are equally
            // many tones in every octave, the spectrum falls 3 dB per octave.
            osc[(size_t) k] = std::polar (1.0 / std::sqrt (hz), phase (random));
            // Each oscillator advances by multiplying its phasor by this fixed rotation of
            // 2π·hz/rate per sample. This avoids a sine call per tone per sample.
            step[(size_t) k] = std::polar (1.0, twoPi * hz / rate);
            // A sine of amplitude 1/√hz has a mean square of 0.5/hz. The tones are summed as
            // uncorrelated powers to predict the RMS.
            power += 0.5 / hz;
        }
        // This scales the predicted RMS to 0.1 (−20 dBFS). Each channel draws its own phases, so
        // the channels differ.
        const double scale = 0.1 / std::sqrt (power);
        for (int i = 0; i < inputLength; ++i)
        {
            double v = 0.0;
            for (int k = 0; k < tones; ++k)
            {
                v += osc[(size_t) k].imag();
                osc[(size_t) k] *= step[(size_t) k];
            }
            buffer.setSample (ch, i, (float) (scale * v));
        }
    }
    return buffer;
}

struct Input
{
    const char* name;
    juce::AudioBuffer<float> audio;
};

const std::vector<Input>& inputs()
{
    // The three inputs are built once on first use and shared by both tests. This spares
    // recomputing the 400-tone noise for every render.
    static const std::vector<Input> all = { { "speech", speech() }, { "drums", drumLoop() }, { "pink", pinkNoise() } };
    return all;
}

/** The output's share of energy below 20 Hz, its DC, its peak, and its levels (dB) in three
    regions. */
struct Measured
{
    // Fraction of the total power, summed over both channels, that lies in bins wholly below 20
    // Hz.
    double below20 = 0.0;
    // Largest absolute Hann-weighted mean of either channel.
    double dc = 0.0;
    // Largest absolute sample of either channel over the analysed span.
    double peak = 0.0;
    double levels[3] = {}; // 20–50 Hz, 50–200 Hz, 200 Hz and up
};

// The lower edges of the three level regions. The test also uses them to decide whether a region
// lies within a preset's layout.
constexpr double regionEdges[] = { 20.0, 50.0, 200.0 };

Measured measure (const juce::AudioBuffer<float>& output)
{
    // Analysis bin width: 48000 / 16 / 8192 ≈ 0.366 Hz.
    const double binHz = rate / decimation / analysisLength;
    juce::dsp::FFT fft (analysisOrder);
    // The real-only FFT works in place in a buffer of twice the transform length.
    std::vector<float> frame (2 * analysisLength);
    std::vector<double> boxcar (analysisLength * decimation + decimation);

    // Sum of the squared Hann window, about 3/8 × 8192 = 3072. Dividing by it turns the windowed
    // spectrum back into mean-square power.
    double windowPower = 0.0;
    for (int m = 0; m < analysisLength; ++m)
        windowPower += std::pow (0.5 - 0.5 * std::cos (twoPi * m / analysisLength), 2);

    Measured result;
    // below[0] holds bins wholly under 20 Hz, below[1] bins whose lobe reaches under 20 Hz,
    // below[2] bins under 50 Hz and below[3] bins under 200 Hz. All of them, and total, are summed
    // over both channels.
    double total = 0.0, below[4] = {};
    for (int ch = 0; ch < 2; ++ch)
    {
        // The first 0.5 s of output is skipped so that filter and envelope transients do not
        // count.
        const float* x = output.getReadPointer (ch) + settleSamples;
        // The span is 131072 samples (about 2.7 s at 48 kHz), exactly the full-rate length of the
        // decimated frame.
        const int span = analysisLength * decimation;

        // DC: the Hann-weighted mean over the span; total power, Hann-weighted likewise.
        double weighted = 0.0, weights = 0.0, power = 0.0, powerWeights = 0.0;
        for (int n = 0; n < span; ++n)
        {
            const double w = 0.5 - 0.5 * std::cos (twoPi * n / span);
            weighted += w * x[n];
            weights += w;
            power += w * w * x[n] * x[n];
            powerWeights += w * w;
        }
        result.dc = std::max (result.dc, std::abs (weighted / weights));
        for (int n = 0; n < span; ++n)
            result.peak = std::max (result.peak, (double) std::abs (x[n]));
        // Full-band mean-square power comes from the time domain. It is the reference for the
        // below-20 Hz share and for the 200 Hz-and-up region, which the decimated spectrum cannot
        // see beyond 1.5 kHz.
        total += power / powerWeights;

        // Two moving averages of `decimation` samples, then every `decimation`-th: flat to
        // well within 0.01 dB below 200 Hz, and nothing folds onto the lowest bins.
        for (int n = 0; n < span + decimation; ++n)
        {
            // boxcar[n] is the mean of x[n] … x[n + 15].
            double sum = 0.0;
            for (int i = 0; i < decimation; ++i)
                sum += x[n + i];
            boxcar[(size_t) n] = sum / decimation;
        }
        // Averaging sixteen consecutive boxcar values taken at a stride of sixteen completes the
        // second moving average and the decimation at once. Each decimated sample is then
        // Hann-windowed at the analysis rate.
        for (int m = 0; m < analysisLength; ++m)
        {
            double sum = 0.0;
            for (int i = 0; i < decimation; ++i)
                sum += boxcar[(size_t) (m * decimation + i)];
            frame[(size_t) m] = (float) (sum / decimation * (0.5 - 0.5 * std::cos (twoPi * m / analysisLength)));
        }
        // The upper half still holds the previous channel's transform output, so it must be
        // cleared before the next transform.
        std::fill (frame.begin() + analysisLength, frame.end(), 0.0f);
        // With only the non-negative frequencies requested, bin k's real and imaginary parts sit
        // at 2k and 2k + 1.
        fft.performRealOnlyForwardTransform (frame.data(), true);

        // Bin 0 (DC, measured separately) and the Nyquist bin are skipped, so the bins reach up to
        // about 1499.6 Hz.
        for (int k = 1; k < analysisLength / 2; ++k)
        {
            const double hz = k * binHz;
            // The one-sided periodogram, doubled for the negative frequencies and divided by N and
            // the window power, sums to the signal's mean square. This makes it comparable with
            // total.
            const double p = 2.0 * (std::pow (frame[(size_t) (2 * k)], 2) + std::pow (frame[(size_t) (2 * k + 1)], 2))
                             / analysisLength / windowPower;
            // Below 20 Hz: bins whose whole main lobe (±2 bins) lies below it, so that a band
            // centred at 20 Hz is not counted; above it likewise, so that what lay below 20 Hz
            // does not count there.
            if (hz + 2.0 * binHz < 20.0)
                below[0] += p;
            // With 2 bins ≈ 0.73 Hz, bin 53 (19.41 Hz) lands here but not in below[0], while bin
            // 52 (19.04 Hz) lands in both. Region 0 therefore starts near 20.7 Hz.
            if (hz - 2.0 * binHz < 20.0)
                below[1] += p;
            for (int r = 1; r < 3; ++r)
                if (hz < regionEdges[r])
                    below[r + 1] += p;
        }
    }

    result.below20 = below[0] / total;
    // Region powers are differences of the cumulative sums: 20–50 Hz excludes every bin whose lobe
    // touches 20 Hz, and 200 Hz and up is the rest of the full-band total.
    const double region[3] = { below[2] - below[1], below[3] - below[2], total - below[3] };
    for (int r = 0; r < 3; ++r)
        result.levels[r] = 10.0 * std::log10 (std::max (region[r], 1e-30) / 2.0);
    return result;
}

juce::AudioBuffer<float> renderWith (SibrelProcessor& processor, const juce::AudioBuffer<float>& input)
{
    // Prepared at 48 kHz with 512-sample blocks before every render, including each of the three
    // inputs the random test sends through one processor.
    processor.prepareToPlay (rate, 512);
    return render (processor, input, 2, fixedBlocks (512));
}

float parameterValue (juce::AudioProcessor& processor, const juce::String& id)
{
    // The value is converted from the normalised 0–1 form into the parameter's own range, such as
    // hertz or bits. Callers can then compare it with real units.
    for (auto* p : processor.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p);
            ranged != nullptr && ranged->getParameterID() == id)
            return ranged->convertFrom0to1 (ranged->getValue());
    // A parameter that is not found records a non-fatal failure and reads as 0.
    ADD_FAILURE() << "no parameter " << id;
    return 0.0f;
}

/** Fails where the output carries energy below 20 Hz or DC. (What a soft-clipped output
    holds below 0.4 Hz counts as DC here: up to 6e-4 of full scale.) */
void expectNothingSubsonic (const Measured& m)
{
    // Less than 1 % of the total energy may lie below 20 Hz.
    EXPECT_LT (m.below20, 0.01) << "share of the energy below 20 Hz";
    EXPECT_LT (m.dc, 1e-3) << "DC";
}

// Each preset's levels in the three regions as rendered before the subsonic filter (Pink
// noise rendered as Fixed-seed pink, so that the renders repeat): the filter may change
// none of them by more than 0.1 dB where the region sounds (it reaches into the layout,
// from half an octave below "start", and lies within 40 dB of the loudest), unless the
// output reaches the soft clip's knee or is quantised to fewer than 8 bits: both turn the
// removed part into changes of their distortion.
struct Expected
{
    // The key, "<preset> / <input>", is built exactly as in the test loop.
    const char* row;
    double levels[3];
};

// Running with SIBREL_RECORD_LEVELS set prints rows in this exact format for pasting here.
const Expected before[] = {
    { "Clean Start / speech", { -56.411, -30.412, -24.473 } },
    { "Clean Start / drums", { -61.754, -32.918, -37.686 } },
    { "Clean Start / pink", { -56.004, -30.590, -30.790 } },
    { "Whispered Voice / speech", { -54.041, -28.832, -20.679 } },
    { "Whispered Voice / drums", { -46.419, -24.763, -32.128 } },
    { "Whispered Voice / pink", { -47.828, -24.312, -26.768 } },
    { "Robot Choir / speech", { -71.692, -28.702, -20.740 } },
    { "Robot Choir / drums", { -55.085, -22.232, -35.147 } },
    { "Robot Choir / pink", { -56.320, -24.062, -27.733 } },
    { "Telephone / speech", { -72.848, -45.172, -22.593 } },
    { "Telephone / drums", { -85.899, -66.307, -42.265 } },
    { "Telephone / pink", { -81.470, -57.749, -32.471 } },
    { "Lo-fi Radio / speech", { -60.760, -33.515, -22.516 } },
    { "Lo-fi Radio / drums", { -68.905, -38.429, -36.269 } },
    { "Lo-fi Radio / pink", { -61.263, -36.283, -29.595 } },
    { "Wind Pad / speech", { -33.610, -28.474, -24.300 } },
    { "Wind Pad / drums", { -32.129, -31.098, -27.603 } },
    { "Wind Pad / pink", { -32.530, -31.544, -27.301 } },
    { "Drum Hiss / speech", { -41.971, -30.761, -23.829 } },
    { "Drum Hiss / drums", { -28.035, -26.010, -34.083 } },
    { "Drum Hiss / pink", { -26.327, -24.821, -30.638 } },
    { "Wide Stereo Breath / speech", { -61.596, -30.324, -23.135 } },
    { "Wide Stereo Breath / drums", { -57.674, -26.862, -32.745 } },
    { "Wide Stereo Breath / pink", { -54.734, -23.957, -25.108 } },
    { "Spectral Shimmer / speech", { -72.788, -29.909, -20.739 } },
    { "Spectral Shimmer / drums", { -55.479, -24.468, -29.767 } },
    { "Spectral Shimmer / pink", { -60.237, -27.703, -31.316 } },
    { "Sub-bass Rumble / speech", { -48.988, -20.556, -19.766 } },
    { "Sub-bass Rumble / drums", { -24.135, -12.036, -28.925 } },
    { "Sub-bass Rumble / pink", { -14.890, -14.147, -24.958 } },
    { "Chiptune Voice / speech", { -61.941, -27.507, -21.729 } },
    { "Chiptune Voice / drums", { -71.841, -28.722, -37.666 } },
    { "Chiptune Voice / pink", { -61.596, -28.068, -28.943 } },
    { "Sawtooth Buzz / speech", { -61.084, -31.643, -24.096 } },
    { "Sawtooth Buzz / drums", { -62.811, -25.767, -37.570 } },
    { "Sawtooth Buzz / pink", { -57.979, -27.292, -30.450 } },
    { "Triangle Flute / speech", { -82.006, -67.680, -21.854 } },
    { "Triangle Flute / drums", { -95.278, -70.880, -36.097 } },
    { "Triangle Flute / pink", { -87.907, -68.595, -28.397 } },
    { "Half-sine Organ / speech", { -82.312, -32.242, -23.332 } },
    { "Half-sine Organ / drums", { -58.005, -22.740, -37.450 } },
    { "Half-sine Organ / pink", { -53.383, -25.372, -31.293 } },
    { "Detailed Spectral Voice / speech", { -70.573, -32.184, -21.286 } },
    { "Detailed Spectral Voice / drums", { -57.312, -26.438, -32.443 } },
    { "Detailed Spectral Voice / pink", { -61.923, -27.778, -28.901 } },
    { "Fast Spectral Grit / speech", { -60.936, -31.786, -23.752 } },
    { "Fast Spectral Grit / drums", { -61.181, -30.509, -34.495 } },
    { "Fast Spectral Grit / pink", { -55.174, -28.527, -30.094 } },
    { "High-definition Whisper / speech", { -63.205, -30.012, -21.926 } },
    { "High-definition Whisper / drums", { -35.752, -21.349, -32.958 } },
    { "High-definition Whisper / pink", { -26.008, -23.972, -29.032 } },
    { "Air Band / speech", { -130.875, -103.748, -28.557 } },
    { "Air Band / drums", { -98.641, -88.020, -23.025 } },
    { "Air Band / pink", { -120.894, -96.410, -29.985 } },
    { "Noise Follower / speech", { -32.850, -29.579, -23.913 } },
    { "Noise Follower / drums", { -21.231, -18.725, -12.465 } },
    { "Noise Follower / pink", { -16.216, -14.341, -8.433 } },
    { "Resonant Whistles / speech", { -80.151, -36.989, -23.827 } },
    { "Resonant Whistles / drums", { -79.323, -32.763, -33.376 } },
    { "Resonant Whistles / pink", { -77.617, -34.141, -29.555 } },
    { "Dark Whisper / speech", { -50.127, -28.935, -22.229 } },
    { "Dark Whisper / drums", { -43.674, -24.727, -35.176 } },
    { "Dark Whisper / pink", { -45.171, -24.847, -28.579 } },
    { "Comb Noise / speech", { -47.259, -29.883, -22.404 } },
    { "Comb Noise / drums", { -34.189, -19.786, -32.303 } },
    { "Comb Noise / pink", { -34.818, -21.922, -27.360 } },
    { "Crushed Static / speech", { -44.948, -27.897, -23.334 } },
    { "Crushed Static / drums", { -42.937, -25.467, -33.460 } },
    { "Crushed Static / pink", { -39.717, -26.596, -27.420 } },
    { "Old Tape / speech", { -37.985, -28.526, -23.469 } },
    { "Old Tape / drums", { -30.317, -27.160, -26.599 } },
    { "Old Tape / pink", { -31.382, -26.947, -25.980 } },
    { "Mono Whisper / speech", { -62.816, -30.681, -24.742 } },
    { "Mono Whisper / drums", { -67.520, -34.770, -37.359 } },
    { "Mono Whisper / pink", { -64.196, -34.416, -33.485 } },
    { "Frozen Swell / speech", { -61.311, -29.217, -20.378 } },
    { "Frozen Swell / drums", { -30.340, -22.161, -33.902 } },
    { "Frozen Swell / pink", { -30.606, -22.991, -29.002 } },
};

TEST (FactoryPresetSubsonic, EveryPresetKeepsItsEnergyAboveTwentyHertzAndItsSoundingLevels)
{
    // In record mode the levels are printed and nothing is checked.
    const bool record = std::getenv ("SIBREL_RECORD_LEVELS") != nullptr;
    std::map<std::string, const Expected*> expected;
    for (const auto& e : before)
        expected[e.row] = &e;

    std::printf ("%-28s %-7s %9s %10s %6s %8s %8s %8s\n", "preset", "input", "<20 Hz", "DC", "peak", "20-50", "50-200",
                 "200+");
    for (const auto& preset : sibrel::render::factoryPresets())
        for (const auto& input : inputs())
        {
            const std::string row = preset.name.toStdString() + " / " + input.name;
            SCOPED_TRACE (row);

            SibrelProcessor processor;
            sibrel::render::loadFactoryPreset (processor, preset.name);
            // Carrier 0 is pink noise. It is switched to carrier 1, the fixed-seed pink, so that
            // each render repeats and the levels can be compared to 0.1 dB.
            if (parameterValue (processor, params::carrier) == 0.0f)
                setParameter (processor, params::carrier, 1.0f);

            const Measured m = measure (renderWith (processor, input.audio));
            std::printf ("%-28s %-7s %8.3f%% %10.2e %6.3f %8.2f %8.2f %8.2f\n", preset.name.toRawUTF8(), input.name,
                         100.0 * m.below20, m.dc, m.peak, m.levels[0], m.levels[1], m.levels[2]);
            if (record)
            {
                std::printf ("    { \"%s\", { %.3f, %.3f, %.3f } },\n", row.c_str(), m.levels[0], m.levels[1],
                             m.levels[2]);
                // Recording skips the subsonic checks as well as the level checks.
                continue;
            }

            expectNothingSubsonic (m);

            const auto found = expected.find (row);
            // An ASSERT in the test body ends the whole test. The presets after a missing row are
            // then not checked at all.
            ASSERT_NE (found, expected.end()) << "no levels recorded for this preset";
            // Near the soft clip's knee or below 8 bits, distortion changes the levels, so only
            // the subsonic checks above apply.
            if (m.peak > 0.85 || parameterValue (processor, params::bitDepth) < 8.0f)
                continue;
            const double loudest = std::max ({ m.levels[0], m.levels[1], m.levels[2] });
            // Half an octave below the preset's start: a start of 100 Hz gives 70.7 Hz.
            const double lowest = parameterValue (processor, params::start) / std::sqrt (2.0);
            for (int r = 0; r < 3; ++r)
            {
                // A region sounds if its upper edge lies above that lowest frequency and its level
                // is within 40 dB of the loudest region. The top region always meets the first
                // condition. With start 100 Hz, 20–50 Hz is out (50 < 70.7) and 50–200 Hz is in.
                const bool sounds = (r == 2 || regionEdges[r + 1] > lowest) && m.levels[r] > loudest - 40.0;
                if (sounds)
                {
                    EXPECT_NEAR (m.levels[r], found->second->levels[r], 0.1)
                        << "level from " << regionEdges[r] << " Hz";
                }
            }
        }
}

TEST (FactoryPresetSubsonic, RandomSettingsKeepTheirEnergyAboveTwentyHertz)
{
    SeededRandom random;
    const char* carriers[] = { "pink", "fixed", "sine", "triangle", "square", "saw", "half-sine" };
    // Every carrier once and a noise again; every other run at a wide carrier width.
    for (int run = 0; run < 8; ++run)
    {
        SibrelProcessor processor;
        // run % 7 gives each of the seven carriers once in runs 0–6, and run 7 repeats carrier 0,
        // pink noise.
        const int mode = random.integer (0, 1), carrier = run % 7;
        // Even runs draw the width from 130–200 and odd runs from 0–200.
        const float width = (float) random.uniform (run % 2 == 0 ? 130.0 : 0.0, 200.0);
        const float start = (float) random.logUniform (20.0, 400.0);
        // The end lies 4 to 500 times above the start, capped at 20 kHz. For example, start 100 Hz
        // × 300 = 30 kHz becomes 20 kHz.
        const float end = std::min (20000.0f, start * (float) random.logUniform (4.0, 500.0));
        // The internal rate is either exactly 48 kHz, when the draw gives 0, or log-uniform from 8
        // to 48 kHz.
        const float internalRate = random.integer (0, 2) == 0 ? 48000.0f : (float) random.logUniform (8000.0, 48000.0);
        setParameter (processor, params::mode, (float) mode);
        setParameter (processor, params::fftFrame, (float) random.integer (0, 5));
        setParameter (processor, params::carrier, (float) carrier);
        setParameter (processor, params::carrierBandwidth, width);
        setParameter (processor, params::bands, (float) random.integer (1, 128));
        setParameter (processor, params::start, start);
        setParameter (processor, params::end, end);
        setParameter (processor, params::sampleRate, internalRate);
        setParameter (processor, params::attack, (float) random.logUniform (0.5, 100.0));
        setParameter (processor, params::release, (float) random.logUniform (5.0, 500.0));
        setParameter (processor, params::gain, (float) random.uniform (-12.0, 0.0));

        // The same settings and processor serve all three inputs, so each input tests the same
        // random configuration.
        for (const auto& input : inputs())
        {
            // The row names every drawn setting, so that a failure can be reproduced from the
            // trace.
            char row[200];
            std::snprintf (row, sizeof row, "%s, %s, %.1f %%, %.0f..%.0f Hz, at %.0f Hz, on %s",
                           mode == 0 ? "filter bank" : "spectral", carriers[carrier], width, start, end, internalRate,
                           input.name);
            SCOPED_TRACE (row);
            const Measured m = measure (renderWith (processor, input.audio));
            std::printf ("%-70s %8.3f%% %10.2e\n", row, 100.0 * m.below20, m.dc);
            expectNothingSubsonic (m);
        }
    }
}

} // namespace
