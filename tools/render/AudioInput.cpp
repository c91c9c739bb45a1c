#include "render/AudioInput.h"
#include "render/CommandLine.h"
#include "render/RenderError.h"

#include <cmath>

namespace sibrel::render
{
namespace
{

RenderError inputError (const juce::String& message)
{
    return { ExitCode::input, message };
}

} // namespace

AudioInput::AudioInput (const juce::File& file, double requestedRate)
{
    const auto name = file.getFullPathName();
    if (file.isDirectory())
        throw inputError ("the input is a directory: " + name);
    if (! file.existsAsFile())
        throw inputError ("input file not found: " + name);
    if (! file.hasReadAccess())
        throw inputError ("cannot open the input (permission denied): " + name);

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    auto stream = file.createInputStream();
    if (stream == nullptr)
        throw inputError ("cannot open the input: " + name);

    // Buffered, so small --block sizes do not cost a system call per block.
    std::unique_ptr<juce::AudioFormatReader> reader (
        formats.createReaderFor (std::make_unique<juce::BufferedInputStream> (stream.release(), 1 << 16, true)));
    if (reader == nullptr)
        throw inputError ("cannot read " + name + ": not a WAV, AIFF, FLAC or Ogg Vorbis file");

    channels = (int) reader->numChannels;
    fileRate = reader->sampleRate;
    formatName = reader->getFormatName();
    length = reader->lengthInSamples;

    if (channels < 1 || channels > 2)
        throw inputError (name + " has " + juce::String (channels) + " channels; only mono and stereo files can be rendered");
    if (! (fileRate > 0.0))
        throw inputError (name + " gives no sample rate");
    if (requestedRate == 0.0 && (fileRate < minRate || fileRate > maxRate))
        throw inputError (name + " is at " + juce::String (fileRate) + " Hz, outside the " + juce::String ((int) minRate)
                          + " to " + juce::String ((int) maxRate) + " Hz the processor runs at: pass --rate");

    rate = requestedRate > 0.0 ? requestedRate : fileRate;
    readerSource = std::make_unique<juce::AudioFormatReaderSource> (reader.release(), true);

    if (rate != fileRate)
    {
        resampler = std::make_unique<juce::ResamplingAudioSource> (readerSource.get(), false, channels);
        resampler->setResamplingRatio (fileRate / rate);
        length = (juce::int64) std::llround ((double) length * rate / fileRate);
    }
}

AudioInput::~AudioInput() = default;

juce::AudioSource& AudioInput::source() noexcept
{
    if (resampler != nullptr)
        return *resampler;
    return *readerSource;
}

} // namespace sibrel::render
