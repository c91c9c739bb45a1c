#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>

namespace sibrel::render
{

/** The file to render, as a stream of blocks at the processing rate.

    A file at another rate than the one asked for is resampled on the fly with JUCE's
    ResamplingAudioSource (interpolation behind a low-pass). That is plenty for hearing
    the vocoder at another host rate; convert beforehand with a dedicated resampler when
    the input itself must stay pristine. */
class AudioInput
{
public:
    /** Opens `file`; a `rate` of 0 keeps the file's own. Throws RenderError (input) when the
        file is missing, not a format JUCE reads, not mono or stereo, or (without a rate)
        at a rate the processor does not run at. */
    AudioInput (const juce::File& file, double rate);
    ~AudioInput();

    /** Blocks at getRate(); silence after the end. Prepare it with getRate(). */
    juce::AudioSource& source() noexcept;

    int getNumChannels() const noexcept { return channels; }
    double getFileRate() const noexcept { return fileRate; }
    double getRate() const noexcept { return rate; }
    juce::String getFormatName() const { return formatName; }

    /** Length in samples at getRate(). */
    juce::int64 getLength() const noexcept { return length; }

private:
    std::unique_ptr<juce::AudioFormatReaderSource> readerSource;
    std::unique_ptr<juce::ResamplingAudioSource> resampler;
    int channels = 0;
    double fileRate = 0.0, rate = 0.0;
    juce::int64 length = 0;
    juce::String formatName;
};

} // namespace sibrel::render
