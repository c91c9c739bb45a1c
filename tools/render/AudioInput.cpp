/*
 * Turns the input bytes into an audio source for the render. The WAV and AIFF headers are measured
 * first, then a JUCE reader is made from the same stream and its channels and rate checked; a
 * length the bytes do not hold is capped and reported through checkLength. When the processing
 * rate differs, a ResamplingAudioSource reads from the reader source, and source() hands out the
 * last link of that chain.
 */
#include "render/AudioInput.h"
#include "render/AiffHeader.h"
#include "render/CommandLine.h"
#include "render/RenderError.h"
#include "render/WavHeader.h"

#include <cmath>

namespace sibrel::render
{
namespace
{

// These errors carry the input exit status.
RenderError inputError (const juce::String& message) { return { ExitCode::input, message }; }

} // namespace

AudioInput::AudioInput (InputBytes bytes, double requestedRate) : name (bytes.name)
{
    // The header is checked against the bytes before a reader trusts it: JUCE's readers
    // take the length a header claims and pad whatever is missing with silence.
    auto wav = checkWav (std::move (bytes.stream), name);
    // measureAiff leaves the stream at 0, so the reader made next still starts from the header.
    const auto aiff = wav.isWav ? std::nullopt : measureAiff (*wav.stream);

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (std::move (wav.stream)));
    if (reader == nullptr)
        throw inputError ("cannot read " + name + ": not a WAV, AIFF, FLAC or Ogg Vorbis file");

    // JUCE's WAV and AIFF readers widen the header's unsigned 16-bit count as a signed one.
    channels = (int) (juce::uint16) reader->numChannels;
    fileRate = reader->sampleRate;
    formatName = reader->getFormatName();

    if (wav.isWav)
        checkLength (wav.claimedFrames, wav.presentFrames, wav.lengthUnknown);
    else if (aiff && formatName.containsIgnoreCase ("AIFF"))
    {
        // Only an AIFF reader gets the cap, since the counts came from parsing the stream as AIFF;
        // capping lengthInSamples makes reading end at the bytes present.
        checkLength (aiff->claimedFrames, aiff->presentFrames, false);
        reader->lengthInSamples = std::min (reader->lengthInSamples, aiff->presentFrames);
    }
    length = reader->lengthInSamples;

    if (channels < 1 || channels > 2)
        throw inputError (name + " has " + juce::String (channels)
                          + " channels; only mono and stereo files can be rendered");
    if (! (fileRate > 0.0))
        throw inputError (name + " gives no sample rate");
    // A requested rate skips this check; its own range was checked where --rate was read.
    if (requestedRate == 0.0 && (fileRate < minRate || fileRate > maxRate))
        throw inputError (name + " is at " + juce::String (fileRate) + " Hz, outside the "
                          + juce::String ((int) minRate) + " to " + juce::String ((int) maxRate)
                          + " Hz the processor runs at: pass --rate");

    rate = requestedRate > 0.0 ? requestedRate : fileRate;
    readerSource = std::make_unique<juce::AudioFormatReaderSource> (reader.release(), true);

    if (rate != fileRate)
    {
        // The false means the resampler does not own readerSource, which outlives it because
        // members are destroyed in reverse order of declaration.
        resampler = std::make_unique<juce::ResamplingAudioSource> (readerSource.get(), false, channels);
        resampler->setResamplingRatio (fileRate / rate);
        // A 44100-sample file at 44100 Hz rendered at 48000 Hz becomes 48000 samples, read at a
        // ratio of 0.91875 file samples per output sample.
        length = (juce::int64) std::llround ((double) length * rate / fileRate);
    }
}

AudioInput::~AudioInput() = default;

void AudioInput::checkLength (juce::int64 claimedFrames, juce::int64 presentFrames, bool lengthUnknown)
{
    // A claimed length equal to or below the present one adds no note.
    if (lengthUnknown)
        notes.add ("note: " + name + " gives no length (written as a stream); rendering the "
                   + juce::String (presentFrames) + " samples it holds");
    else if (claimedFrames > presentFrames)
        notes.add ("warning: the header of " + name + " promises " + juce::String (claimedFrames)
                   + " samples, but the file holds " + juce::String (presentFrames) + " (cut short?); rendering those");
}

juce::AudioSource& AudioInput::source() noexcept
{
    if (resampler != nullptr)
        return *resampler;
    return *readerSource;
}

} // namespace sibrel::render
