#include "render/WavOutput.h"
#include "render/RenderError.h"

namespace sibrel::render
{

WavOutput::WavOutput (const juce::File& target, double sampleRate, int numChannels, bool floatSamples,
                      bool replaceExisting)
    : file (target, replaceExisting, {}), channels (numChannels), bytesPerSample (floatSamples ? 4 : 3)
{
    auto stream = file.createStream();
    juce::WavAudioFormat wav;
    writer.reset (wav.createWriterFor (stream.get(), sampleRate, (unsigned int) channels, bytesPerSample * 8, {}, 0));
    if (writer == nullptr)
        file.fail ("WAV cannot hold " + juce::String (channels) + " channels at " + juce::String (sampleRate) + " Hz");
    stream.release(); // the writer owns it now
}

WavOutput::~WavOutput() = default;

void WavOutput::write (const juce::AudioBuffer<float>& buffer, int startSample, int numSamples)
{
    if (! writer->writeFromAudioSampleBuffer (buffer, startSample, numSamples))
        file.fail ("the disk refused the samples (full?)");
    samplesWritten += numSamples;
}

void WavOutput::commit()
{
    // The writer completes the header when it is destroyed and cannot report a failure
    // there, so check the file holds every sample before it takes the target's name.
    const bool flushed = writer->flush();
    writer.reset();
    const auto dataBytes = samplesWritten * channels * bytesPerSample;
    if (! flushed || file.getTemporaryFile().getSize() < dataBytes + 44)
        file.fail ("the file came out short (disk full?)");
    file.commit();
}

} // namespace sibrel::render
