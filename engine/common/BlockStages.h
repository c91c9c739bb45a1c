#pragma once

#include "engine/common/EngineSettings.h"
#include "engine/common/Maths.h"
#include "engine/common/SubsonicFilter.h"

#include <cmath>
#include <cstdint>
#include <cstring>

namespace sibrel
{

// The stages both analysis engines share around their band synthesis: input sanitising,
// the 20 ms smoothed controls, input width, noise width, output gain, the soft clipper and
// the dry/wet mix. Everything is inline: it runs once per sample and channel.

constexpr double inputLimit = 16.0;

/** A host sample as the engines use it: 0 when not finite, then limited to ±16, so a
    corrupt buffer can neither poison filter states nor drive the output past the clip. */
inline double engineInput (float x) noexcept
{
    if (isNonFinite (x))
        return 0.0;

    const double v = x;
    return v > inputLimit ? inputLimit : (v < -inputLimit ? -inputLimit : v);
}

/** Identity up to ±0.85, then a tanh knee that approaches ±1: the wet signal never exceeds
    full scale, and reaches it exactly only where tanh rounds to 1 (above about 3.71). */
inline double softClip (double x) noexcept
{
    const double magnitude = std::abs (x);
    if (magnitude <= 0.85)
        return x;

    const double y = 0.85 + 0.15 * std::tanh ((magnitude - 0.85) / 0.15);
    return x < 0.0 ? -y : y;
}

struct StereoSample
{
    double left = 0.0, right = 0.0;
};

/** Mid/side with the side scaled by the input width: the analysis inputs. */
inline StereoSample applyInputWidth (double left, double right, double width) noexcept
{
    const double mid = (left + right) * 0.5;
    const double side = (left - right) * 0.5 * width;
    return { mid + side, mid - side };
}

/** Noise width, output gain and soft clip of the summed bands. N = √(2/(W² + 1)) keeps the
    power of uncorrelated left and right carriers constant: √2 mono, 1 at 100 %, √0.4 at 200 %. */
inline StereoSample outputStage (double left, double right, double noiseWidth, double outputGain) noexcept
{
    const double mid = (left + right) * 0.5;
    const double side = (left - right) * 0.5 * noiseWidth;
    const double scale = std::sqrt (2.0 / (noiseWidth * noiseWidth + 1.0)) * outputGain;
    return { softClip ((side + mid) * scale), softClip ((mid - side) * scale) };
}

/** Dry/wet crossfade of one channel. */
inline double mixDryWetExact (double dry, double wet, double wetAmount) noexcept
{
    return (1.0 - wetAmount) * dry + wetAmount * wet;
}

/** Dry/wet crossfade of one channel, stored as float. */
inline float mixDryWet (double dry, double wet, double wetAmount) noexcept
{
    return static_cast<float> (mixDryWetExact (dry, wet, wetAmount));
}

/** exp(−1/(0.02·rate)): the one-pole used for gains, widths and the wet amount. */
inline double smoothingCoefficient (double sampleRate) noexcept { return std::exp (-1.0 / (0.02 * sampleRate)); }

/** Where the smoothed controls head during one block, from an engine's sanitised settings. */
struct ControlTargets
{
    double inputWidth = 1.0, noiseWidth = 1.0, outputGain = 1.0, wet = 1.0;

    static ControlTargets from (const EngineSettings& s) noexcept
    {
        return { s.inputWidth, s.noiseWidth, std::pow (10.0, s.outputGainDb / 20.0), s.bypass ? 0.0 : 1.0 };
    }
};

/** The controls both block loops smooth per sample with y = (y − x)·k + x. The wet amount
    lands exactly on its target once within 1e-7, so a bypassed engine passes the dry signal
    bit for bit; the others never need to. */
struct SmoothedControls
{
    static constexpr double wetSnap = 1e-7;

    double inputWidthSmoothed = 1.0, noiseWidthSmoothed = 1.0, outputGainSmoothed = 1.0, wetSmoothed = 1.0;

    void jumpTo (const ControlTargets& t) noexcept
    {
        inputWidthSmoothed = t.inputWidth;
        noiseWidthSmoothed = t.noiseWidth;
        outputGainSmoothed = t.outputGain;
        wetSmoothed = t.wet;
    }

    /** A smoother that ever took a non-finite value would keep it for good (NaN − x stays
        NaN): any such value jumps to its target. Called once per block. */
    void recover (const ControlTargets& t) noexcept
    {
        auto heal = [] (double& smoothed, double target)
        {
            if (! std::isfinite (smoothed))
                smoothed = target;
        };
        heal (inputWidthSmoothed, t.inputWidth);
        heal (noiseWidthSmoothed, t.noiseWidth);
        heal (outputGainSmoothed, t.outputGain);
        heal (wetSmoothed, t.wet);
    }

    void step (const ControlTargets& t, double k) noexcept
    {
        wetSmoothed = (wetSmoothed - t.wet) * k + t.wet;
        if (std::abs (wetSmoothed - t.wet) < wetSnap)
            wetSmoothed = t.wet;
        inputWidthSmoothed = (inputWidthSmoothed - t.inputWidth) * k + t.inputWidth;
        noiseWidthSmoothed = (noiseWidthSmoothed - t.noiseWidth) * k + t.noiseWidth;
        outputGainSmoothed = (outputGainSmoothed - t.outputGain) * k + t.outputGain;
    }
};

/** The per-band gain smoothers' counterpart of SmoothedControls::recover. */
inline void recoverSmoothedGains (double* smoothed, const double* target, int count) noexcept
{
    for (int i = 0; i < count; ++i)
        if (! std::isfinite (smoothed[i]))
            smoothed[i] = target[i];
}

/** One chunk of a block loop laid out as three passes: `readInputs` (sanitise, smooth the
    controls, input width), the engine's band synthesis into `synth`, then `writeOutputs`
    (subsonic filter, noise width, gain, clip, dry/wet). The controls do not depend on the synthesis, so this
    gives the same result as doing all three per sample, and lets the synthesis run band by
    band over the whole chunk. An engine that delays its dry signal rewrites `dry` in between. */
struct BlockScratch
{
    static constexpr int maxSamples = 256;

    double dry[2][maxSamples] = {};      // clamped inputs
    double analysis[2][maxSamples] = {}; // after the input width
    double synth[2][maxSamples] = {};    // summed band outputs, written by the engine
    double noiseWidth[maxSamples] = {};  // smoothed controls per sample
    double outputGain[maxSamples] = {};
    double wet[maxSamples] = {};

    void readInputs (const float* left, const float* right, int n, SmoothedControls& controls,
                     const ControlTargets& targets, double k) noexcept
    {
        for (int t = 0; t < n; ++t)
        {
            const double xL = engineInput (left[t]);
            const double xR = engineInput (right[t]);
            controls.step (targets, k);

            const StereoSample a = applyInputWidth (xL, xR, controls.inputWidthSmoothed);
            dry[0][t] = xL;
            dry[1][t] = xR;
            analysis[0][t] = a.left;
            analysis[1][t] = a.right;
            noiseWidth[t] = controls.noiseWidthSmoothed;
            outputGain[t] = controls.outputGainSmoothed;
            wet[t] = controls.wetSmoothed;
        }
    }

    /** `synth` stays as the bands summed it; the subsonic filter runs on a copy. */
    void writeOutputs (float* left, float* right, int n, SubsonicFilter& subsonic) const noexcept
    {
        double audible[2][maxSamples];
        std::memcpy (audible[0], synth[0], sizeof (double) * static_cast<size_t> (n));
        std::memcpy (audible[1], synth[1], sizeof (double) * static_cast<size_t> (n));
        subsonic.process (audible[0], audible[1], n);

        for (int t = 0; t < n; ++t)
        {
            const StereoSample y = outputStage (audible[0][t], audible[1][t], noiseWidth[t], outputGain[t]);
            left[t] = mixDryWet (dry[0][t], y.left, wet[t]);
            right[t] = mixDryWet (dry[1][t], y.right, wet[t]);
        }
    }
};

} // namespace sibrel
