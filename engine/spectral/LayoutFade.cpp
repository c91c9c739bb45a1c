// The spectral engine's crossfade after a layout jump: the bands of the layout before it go
// on, each at the level it had reached, and fade out over 10 ms with equal-power gains while
// the new layout (carried over, LayoutCarry.cpp) fades in. Within a small move the carried
// layout alone is continuous; after a jump the carried envelopes land on other carriers, which
// a periodic carrier would hear as a step.

#include "engine/carriers/BandSynthesis.h"
#include "engine/spectral/SpectralEngine.h"

#include <algorithm>
#include <cmath>

namespace sibrel
{

void SpectralEngine::startLayoutFade (int bandCount) noexcept
{
    // A jump during a fade keeps the layout fading out: the one heard between them was only
    // ever fading in, and is carried into the newest.
    if (fade.active || bandCount <= 0)
        return;

    for (int c = 0; c < 2; ++c)
    {
        const SpectralChannel& ch = channels[c];
        SpectralChannel& to = fade.channels[c];
        std::copy_n (ch.noise, bandCount, to.noise);
        std::copy_n (ch.oscillator, bandCount, to.oscillator);
        std::copy_n (ch.carrierFilter, bandCount, to.carrierFilter);
        std::copy_n (ch.envelope, bandCount, to.envelope);
        std::copy_n (ch.delayedLevel, bandCount, fade.level[0][c]);
    }
    std::copy_n (carrierNorm, bandCount, fade.carrierNorm);
    std::copy_n (bandGainSmoothed, bandCount, fade.gain);
    fade.bandCount = bandCount;
    fade.length = std::max (1, static_cast<int> (0.01 * sampleRate));
    fade.position = 0;
    fade.active = true;
}

void SpectralEngine::mixLayoutFade (int samples) noexcept
{
    const int count = std::min (samples, fade.length - fade.position);
    if (loopInUse != InstructionSet::portable && vectorSpectralLoopHandles (fade.channels, fade.bandCount))
    {
        // The band loop of the layout heard, on the fading one: its levels are one stretch,
        // its gains stand still.
        fadeStretchStart[1] = count;
        SpectralBandSegment segment;
        segment.output[0] = fadeOut[0];
        segment.output[1] = fadeOut[1];
        segment.samples = count;
        segment.carrier = settings.carrier;
        segment.attackCoef = attackCoef;
        segment.releaseCoef = releaseCoef;
        segment.gainCoef = smoothingCoef;
        segment.gainStart = fade.gain;
        segment.gainTarget = fade.gain;
        segment.gainEnd = fadeGainEnd;
        segment.work = bandLoopWork;
        segment.channels = fade.channels;
        segment.carrierNorm = fade.carrierNorm;
        segment.peakMeter = fadePeak;
        segment.bandCount = fade.bandCount;
        segment.stretchLevel = fade.level;
        segment.stretchStart = fadeStretchStart;
        segment.stretchCount = 1;
        renderSpectralBands (loopInUse, segment);
    }
    else
    {
        for (int c = 0; c < 2; ++c)
            std::fill (fadeOut[c], fadeOut[c] + count, 0.0);
        const int32_t carrierSetting = settings.carrier;
        for (int c = 0; c < 2; ++c)
        {
            SpectralChannel& ch = fade.channels[c];
            for (int b = 0; b < fade.bandCount; ++b)
            {
                double env = ch.envelope[b];
                const double level = fade.level[0][c][b], norm = fade.carrierNorm[b], gain = fade.gain[b];
                for (int t = 0; t < count; ++t)
                {
                    env = followEnvelope (env, level, attackCoef, releaseCoef);
                    fadeOut[c][t] +=
                        nextCarrier (ch.noise[b], ch.oscillator[b], ch.carrierFilter[b], norm, carrierSetting) * env
                        * gain;
                }
                ch.envelope[b] = env;
            }
        }
    }

    // Equal power: the old layout is at full level on the first sample.
    for (int t = 0; t < count; ++t)
    {
        const double g = static_cast<double> (fade.position + t) / fade.length;
        const double oldGain = std::sqrt (1.0 - g), newGain = std::sqrt (g);
        for (int c = 0; c < 2; ++c)
            scratch.synth[c][t] = newGain * scratch.synth[c][t] + oldGain * fadeOut[c][t];
    }

    fade.position += count;
    if (fade.position >= fade.length)
        fade.active = false;
}

} // namespace sibrel
