#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>

namespace sibrel::render
{

/** The WAV file being rendered, written under a hidden temporary name next to the target
    (".NAME.wav.partial-XXXXXXXX") and renamed onto it only by commit(). Until then the
    target is untouched; destroying an uncommitted output deletes the temporary file, and
    one left by a killed process neither ends in .wav nor shows in a plain `ls`. */
class WavOutput
{
public:
    /** Throws RenderError (output) when the target's directory is missing or not writable. */
    WavOutput (const juce::File& target, double sampleRate, int numChannels, bool floatSamples);
    ~WavOutput();

    /** Throws RenderError (output) when the disk refuses the samples. */
    void write (const juce::AudioBuffer<float>& buffer, int startSample, int numSamples);

    /** Completes the header and moves the file onto the target, replacing any file there. */
    void commit();

    juce::File getTemporaryFile() const { return temporary; }

private:
    [[noreturn]] void fail (const juce::String& why) const;

    juce::File target, temporary;
    std::unique_ptr<juce::AudioFormatWriter> writer;
    int channels = 0, bytesPerSample = 0;
    juce::int64 samplesWritten = 0;
    bool committed = false;
};

} // namespace sibrel::render
