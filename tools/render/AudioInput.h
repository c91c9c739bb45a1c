#pragma once

#include "render/InputBytes.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>

namespace sibrel::render
{

/** The file to render, as a stream of blocks at the processing rate.

    The length is that of the samples the file really holds: a WAV or AIFF cut short is
    rendered as far as it goes, and a WAV written as a stream (no length in its header) to
    its end; getNotes() says so.

    A file at another rate than the one asked for is resampled on the fly with JUCE's
    ResamplingAudioSource (interpolation behind a low-pass). That is plenty for hearing
    the vocoder at another host rate; convert beforehand with a dedicated resampler when
    the input itself must stay pristine. */
class AudioInput
{
public:
    /** Reads the audio in `bytes`; a `rate` of 0 keeps the file's own. Throws RenderError
        (input) when it is not a format JUCE reads (or a WAV sample format it cannot
        decode), is damaged, not mono or stereo, or (without a rate) at a rate the processor
        does not run at. */
    AudioInput (InputBytes bytes, double rate);
    ~AudioInput();

    /** Blocks at getRate(); silence after the end. Prepare it with getRate(). */
    juce::AudioSource& source() noexcept;

    juce::String getName() const { return name; }
    int getNumChannels() const noexcept { return channels; }
    double getFileRate() const noexcept { return fileRate; }
    double getRate() const noexcept { return rate; }
    juce::String getFormatName() const { return formatName; }

    /** Length in samples at getRate(). */
    juce::int64 getLength() const noexcept { return length; }

    /** Warnings and notes about the file for the user, one line each ("warning: ..."). */
    const juce::StringArray& getNotes() const noexcept { return notes; }

private:
    void checkLength (juce::int64 claimedFrames, juce::int64 presentFrames, bool lengthUnknown);

    std::unique_ptr<juce::AudioFormatReaderSource> readerSource;
    std::unique_ptr<juce::ResamplingAudioSource> resampler;
    juce::String name;
    int channels = 0;
    double fileRate = 0.0, rate = 0.0;
    juce::int64 length = 0;
    juce::String formatName;
    juce::StringArray notes;
};

} // namespace sibrel::render
