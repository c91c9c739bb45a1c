#pragma once

// Drives a whole processor the way a host does: parameters set in real units, blocks of any
// size, an optional transport.

#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <cmath>
#include <functional>
#include <vector>

namespace sibrel::test
{

/** Sets a parameter by ID in its own units (a choice by index, a bool as 0 or 1). */
inline void setParameter (juce::AudioProcessor& processor, const juce::String& id, float value)
{
    for (auto* p : processor.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p);
            ranged != nullptr && ranged->getParameterID() == id)
        {
            ranged->setValueNotifyingHost (ranged->convertTo0to1 (value));
            return;
        }
    ADD_FAILURE() << "no parameter " << id;
}

/** A transport the test moves by hand. */
class ManualPlayHead : public juce::AudioPlayHead
{
public:
    bool playing = false;
    int64_t position = 0;

    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setIsPlaying (playing);
        info.setTimeInSamples (position);
        return info;
    }
};

/** Stereo (or mono) test signals. */
inline juce::AudioBuffer<float> noiseBuffer (int channels, int samples, uint32_t seed, float amplitude = 0.5f)
{
    juce::AudioBuffer<float> buffer (channels, samples);
    juce::Random random ((juce::int64) seed);
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < samples; ++i)
            buffer.setSample (c, i, amplitude * (2.0f * random.nextFloat() - 1.0f));
    return buffer;
}

inline juce::AudioBuffer<float> sineBuffer (int channels, int samples, double hz, double rate, float amplitude = 0.5f)
{
    juce::AudioBuffer<float> buffer (channels, samples);
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < samples; ++i)
            buffer.setSample (c, i,
                              amplitude * (float) std::sin (2.0 * juce::MathConstants<double>::pi * hz * i / rate + c));
    return buffer;
}

/** Runs `input` through the processor in blocks whose sizes `nextBlock` chooses, advancing
    the play head (if any) while it plays. The output has `outputChannels` channels. */
inline juce::AudioBuffer<float> render (juce::AudioProcessor& processor, const juce::AudioBuffer<float>& input,
                                        int outputChannels, const std::function<int()>& nextBlock,
                                        ManualPlayHead* head = nullptr)
{
    const int total = input.getNumSamples();
    const int inputs = input.getNumChannels();
    juce::AudioBuffer<float> output (outputChannels, total);
    juce::MidiBuffer midi;

    for (int at = 0; at < total;)
    {
        const int n = std::min (std::max (1, nextBlock()), total - at);
        juce::AudioBuffer<float> block (std::max (inputs, outputChannels), n);
        block.clear();
        for (int c = 0; c < inputs; ++c)
            block.copyFrom (c, 0, input, c, at, n);

        processor.processBlock (block, midi);

        for (int c = 0; c < outputChannels; ++c)
            output.copyFrom (c, at, block, c, 0, n);
        if (head != nullptr && head->playing)
            head->position += n;
        at += n;
    }
    return output;
}

inline std::function<int()> fixedBlocks (int size)
{
    return [size] { return size; };
}

} // namespace sibrel::test
