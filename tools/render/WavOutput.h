#pragma once

#include "render/FileReplacement.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>

namespace sibrel::render
{

/** The WAV file being rendered, written through a FileReplacement: under a hidden
    temporary name until commit() moves it onto the target, so no half-written WAV is ever
    left under the target's name. */
class WavOutput
{
public:
    /** Throws RenderError (output) when the target's directory is missing or not writable,
        or the target may not be replaced (see FileReplacement). */
    WavOutput (const juce::File& target, double sampleRate, int numChannels, bool floatSamples, bool replaceExisting);
    ~WavOutput();

    /** Throws RenderError (output) when the disk refuses the samples. */
    void write (const juce::AudioBuffer<float>& buffer, int startSample, int numSamples);

    /** Completes the header and moves the file onto the target. */
    void commit();

    juce::File getTemporaryFile() const { return file.getTemporaryFile(); }

private:
    FileReplacement file;
    std::unique_ptr<juce::AudioFormatWriter> writer;
    int channels = 0, bytesPerSample = 0;
    juce::int64 samplesWritten = 0;
};

} // namespace sibrel::render
