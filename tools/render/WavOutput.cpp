#include "render/WavOutput.h"
#include "render/RenderError.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace sibrel::render
{

WavOutput::WavOutput (const juce::File& targetFile, double sampleRate, int numChannels, bool floatSamples)
    : target (targetFile), channels (numChannels), bytesPerSample (floatSamples ? 4 : 3)
{
    const auto directory = target.getParentDirectory();
    if (target.isDirectory())
        fail ("it is a directory");
    if (! directory.isDirectory())
        fail ("directory " + directory.getFullPathName() + " does not exist");

    do
        temporary = directory.getChildFile ("." + target.getFileName() + ".partial-"
                                            + juce::String::toHexString (juce::Random::getSystemRandom().nextInt()));
    while (temporary.exists());

    auto stream = std::make_unique<juce::FileOutputStream> (temporary);
    if (stream->failedToOpen())
        fail (stream->getStatus().getErrorMessage());

    juce::WavAudioFormat wav;
    writer.reset (wav.createWriterFor (stream.get(), sampleRate, (unsigned int) channels, bytesPerSample * 8, {}, 0));
    if (writer == nullptr)
    {
        stream.reset();
        temporary.deleteFile();
        fail ("WAV cannot hold " + juce::String (channels) + " channels at " + juce::String (sampleRate) + " Hz");
    }
    stream.release(); // the writer owns it now
}

WavOutput::~WavOutput()
{
    writer.reset();
    if (! committed)
        temporary.deleteFile();
}

void WavOutput::fail (const juce::String& why) const
{
    throw RenderError (ExitCode::output, "cannot write " + target.getFullPathName() + ": " + why);
}

void WavOutput::write (const juce::AudioBuffer<float>& buffer, int startSample, int numSamples)
{
    if (! writer->writeFromAudioSampleBuffer (buffer, startSample, numSamples))
        fail ("the disk refused the samples (full?)");
    samplesWritten += numSamples;
}

void WavOutput::commit()
{
    // The writer completes the header when it is destroyed and cannot report a failure
    // there, so check the file holds every sample before it takes the target's name.
    const bool flushed = writer->flush();
    writer.reset();
    const auto dataBytes = samplesWritten * channels * bytesPerSample;
    if (! flushed || temporary.getSize() < dataBytes + 44)
        fail ("the file came out short (disk full?)");

    if (std::rename (temporary.getFullPathName().toRawUTF8(), target.getFullPathName().toRawUTF8()) != 0)
        fail (std::strerror (errno));
    committed = true;
}

} // namespace sibrel::render
