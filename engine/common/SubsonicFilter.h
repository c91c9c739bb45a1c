#pragma once

namespace sibrel
{

/** The steep high-pass both engines run on their summed band outputs, per channel, at the
    processing rate, before the output stage: nothing below the audible range reaches the
    output.

    Wide carrier widths open the carrier filters down to a few hertz (their lower −3 dB edge
    reaches 2 Hz at 190 %), and from 190 % on they mix in the unfiltered pink noise, whose
    1/f spectrum runs down to its generator's lowest pole (8.7 Hz at 48 kHz, 1.5 Hz at
    8 kHz): up to a quarter of the noise's power, a third at low rates, lay below 20 Hz.
    The envelopes also spread a 20 Hz band's carrier below 20 Hz. The level compensation is
    left as it is, so every band keeps its audible level.

    Tenth-order elliptic: within ±0.01 dB from 20 Hz up, −12 dB at 19.5 Hz and at least 45 dB
    down from 19 Hz to DC, whatever the rate. The band filters and this one commute and the
    envelopes only scale what passes, so on the sum it does what one per band's noise would,
    at the cost of two filters instead of one per band and channel. */
class SubsonicFilter
{
public:
    /** Designs for `sampleRate` and clears the states. */
    void prepare (double sampleRate) noexcept;

    void reset() noexcept;

    /** In place on the summed band outputs of both channels. Where a channel's input is
        exactly zero, its ringing fades with a 20 ms time constant. */
    void process (double* left, double* right, int n) noexcept;

    /** Power response |H|² at `hz` of the filter in use. */
    double powerResponse (double hz) const noexcept;

private:
    /** g·(1 + b1·z⁻¹ + z⁻²) / (1 + a1·z⁻¹ + a2·z⁻²): a zero pair on the unit circle. Direct
        form I, its last two inputs and outputs per channel. */
    struct Section
    {
        double gain = 1.0, gainB1 = 0.0, a1 = 0.0, a2 = 0.0;
        double x1[2] = {}, x2[2] = {}, y1[2] = {}, y2[2] = {};
    };

    static constexpr int sectionCount = 5;

    Section sections[sectionCount];
    double sampleRate = 48000.0;
    double silenceDecay = 1.0; // per sample of silent input, on the states
};

} // namespace sibrel
