// Inputs that are damaged or unusual: a file cut short or with a lying or streamed header
// renders the samples it holds (with a word on stderr), a pipe or FIFO is read whole, and a
// sample format the reader cannot decode is named with a way to convert it. Every run is
// bounded, so a render of hours of phantom silence or a spin on a pipe fails fast.

#include "ToolTestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <csignal>
#include <cstring>
#include <functional>
#include <thread>

namespace
{

using namespace sibrel::test;

constexpr double secondsAllowed = 30.0;
constexpr int frames = 4800;

juce::String path (const juce::File& file) { return file.getFullPathName(); }

/** `samples` as a 16-bit file of the format `extension` names, in memory. */
juce::MemoryBlock encode (const juce::AudioBuffer<float>& samples, const juce::String& extension)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    juce::MemoryBlock bytes;
    {
        std::unique_ptr<juce::AudioFormatWriter> writer (
            formats.findFormatForFileExtension (extension)->createWriterFor (
                new juce::MemoryOutputStream (bytes, false), 48000.0, (unsigned int) samples.getNumChannels(), 16, {},
                0));
        writer->writeFromAudioSampleBuffer (samples, 0, samples.getNumSamples());
    }
    return bytes;
}

size_t offsetOf (const juce::MemoryBlock& bytes, const char* chunkId)
{
    for (size_t i = 12; i + 4 <= bytes.getSize(); ++i)
        if (std::memcmp (static_cast<const char*> (bytes.getData()) + i, chunkId, 4) == 0)
            return i;
    ADD_FAILURE() << "no " << chunkId << " chunk";
    return 0;
}

void putLittleEndian32 (juce::MemoryBlock& bytes, size_t offset, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes[offset + (size_t) i] = (char) ((value >> (8 * i)) & 0xff);
}

/** A WAV header of the given sample format by hand, as other programs write it, with
    `dataBytes` of zero samples after it. */
juce::MemoryBlock handMadeWav (int formatTag, int channels, int bits, int dataBytes)
{
    juce::MemoryOutputStream out;
    const int blockAlign = channels * bits / 8;
    out.write ("RIFF", 4);
    out.writeInt (36 + dataBytes);
    out.write ("WAVEfmt ", 8);
    out.writeInt (16);
    out.writeShort ((short) formatTag);
    out.writeShort ((short) channels);
    out.writeInt (48000);
    out.writeInt ((int) (uint32_t) (48000 * (int64_t) blockAlign)); // wraps for thousands of channels
    out.writeShort ((short) blockAlign);
    out.writeShort ((short) bits);
    out.write ("data", 4);
    out.writeInt (dataBytes);
    out.writeRepeatedByte (0, (size_t) dataBytes);
    return out.getMemoryBlock();
}

/** Bypassed and aligned, the processor passes its input through: the output must be the
    first `expectedFrames` of the source, and no more. */
void expectPassedThrough (const juce::File& output, const juce::AudioBuffer<float>& source, int expectedFrames)
{
    const auto rendered = readAudio (output).samples;
    ASSERT_EQ (rendered.getNumSamples(), expectedFrames);
    float largest = 0.0f;
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < expectedFrames; ++i)
            largest = std::max (largest, std::abs (rendered.getSample (ch, i) - source.getSample (ch, i)));
    EXPECT_LT (largest, 1.0e-6f);
}

const juce::StringArray passThrough{ "--float", "--align", "--set", "bypass=on" };

/** The samples as an undamaged file holds them, so they compare exactly with the output. */
juce::AudioBuffer<float> decode (const juce::MemoryBlock& bytes)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (
        formats.createReaderFor (std::make_unique<juce::MemoryInputStream> (bytes, false)));
    juce::AudioBuffer<float> samples ((int) reader->numChannels, (int) reader->lengthInSamples);
    reader->read (&samples, 0, samples.getNumSamples(), 0, true, true);
    return samples;
}

TEST (RenderToolInput, DamagedHeadersRenderTheSamplesPresent)
{
    const auto source = testSignal (2, frames, 48000.0);
    const auto wav = encode (source, ".wav");
    const auto aiff = encode (source, ".aif");
    const auto dataStart = offsetOf (wav, "data") + 8;
    constexpr int bytesPerFrame = 4;

    const struct
    {
        const char* name;
        const char* extension;
        std::function<void (juce::MemoryBlock&)> damage;
        int framesPresent;
        bool lengthUnknown;  // a note, not a warning
        const char* message; // on stderr; nothing else may be there
    } cases[] = {
        { "cut off mid-frame", ".wav", [&] (auto& b) { b.setSize (dataStart + 1000 * bytesPerFrame + 2); }, 1000, false,
          "in.wav promises 4800 samples, but the file holds 1000 (cut short?); rendering those" },
        { "a header claiming 0x7ffffff0 bytes", ".wav",
          [&] (auto& b)
          {
              putLittleEndian32 (b, 4, 0x7ffffff0u + (uint32_t) dataStart - 8);
              putLittleEndian32 (b, dataStart - 4, 0x7ffffff0u);
          },
          frames, false, "in.wav promises 536870908 samples, but the file holds 4800" },
        { "streamed, sizes 0xFFFFFFFF", ".wav",
          [&] (auto& b)
          {
              putLittleEndian32 (b, 4, 0xffffffffu);
              putLittleEndian32 (b, dataStart - 4, 0xffffffffu);
          },
          frames, true, "in.wav gives no length (written as a stream); rendering the 4800 samples it holds" },
        { "streamed, sizes 0", ".wav",
          [&] (auto& b)
          {
              putLittleEndian32 (b, 4, 0);
              putLittleEndian32 (b, dataStart - 4, 0);
          },
          frames, true, "gives no length (written as a stream)" },
        { "AIFF cut off", ".aif", [&] (auto& b) { b.setSize (b.getSize() - 3800 * bytesPerFrame); }, 1000, false,
          "in.aif promises 4800 samples, but the file holds 1000" },
    };

    ScratchDirectory scratch;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const bool isWav = juce::String (c.extension) == ".wav";
        auto bytes = isWav ? wav : aiff;
        c.damage (bytes);
        const auto input = scratch.file (juce::String ("in") + c.extension), output = scratch.file ("out.wav");
        ASSERT_TRUE (input.replaceWithData (bytes.getData(), bytes.getSize()));

        output.deleteFile();
        auto arguments = passThrough;
        arguments.addArray ({ path (input), path (output) });
        const auto run = runTool (arguments, {}, secondsAllowed);
        EXPECT_EQ (run.exitCode, 0) << run;
        if (run.exitCode != 0)
            continue;
        EXPECT_TRUE (run.err.contains (c.message)) << run;
        EXPECT_TRUE (
            run.err.startsWith (c.lengthUnknown ? "sibrel-render: note: " : "sibrel-render: warning: the header of "))
            << run;
        EXPECT_EQ (run.err.indexOfChar ('\n'), run.err.length() - 1) << "more than the one line: " << run;
        expectPassedThrough (output, decode (isWav ? wav : aiff), c.framesPresent);
    }
}

TEST (RenderToolInput, UnreadableSampleFormatsAreNamedWithAWayOut)
{
    ScratchDirectory scratch;
    const auto input = scratch.file ("in.wav");
    const auto in = path (input), folder = path (scratch.dir) + "/";

    const struct
    {
        const char* name;
        juce::MemoryBlock bytes;
        juce::String message;
    } cases[] = {
        { "64-bit float", handMadeWav (3, 1, 64, 800),
          "cannot read " + in + ": 64-bit float WAV is not supported; convert it with: sox " + in
              + " -e floating-point -b 32 " + folder + "in-32.wav" },
        { "A-law", handMadeWav (6, 1, 8, 100),
          "A-law WAV is not supported; convert it with: sox " + in + " -e signed-integer -b 24 " + folder
              + "in-24.wav" },
        { "12-bit integer", handMadeWav (1, 1, 12, 300), "12-bit integer WAV is not supported" },
        { "no samples at all",
          []
          {
              auto b = handMadeWav (1, 1, 16, 0);
              b.setSize (36);
              return b;
          }(),
          in + " is damaged: no sample data after its header" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ASSERT_TRUE (input.replaceWithData (c.bytes.getData(), c.bytes.getSize()));
        const auto run = runTool ({ path (input), path (scratch.file ("out.wav")) }, {}, secondsAllowed);
        EXPECT_EQ (run.exitCode, 3) << run;
        EXPECT_TRUE (run.err.contains (c.message)) << run;
        EXPECT_EQ (scratch.names(), juce::StringArray{ "in.wav" });
    }
}

/** More channels than stereo are refused with the count the header gives (an unsigned 16-bit
    field, so up to 65535). */
TEST (RenderToolInput, ChannelCountsBeyondStereoAreNamedAsTheHeaderGivesThem)
{
    ScratchDirectory scratch;
    const auto input = scratch.file ("in.wav");
    for (const int channels : { 3, 32768, 65535 })
    {
        SCOPED_TRACE (channels);
        const auto bytes = handMadeWav (1, channels, 16, channels * 2 * 4);
        ASSERT_TRUE (input.replaceWithData (bytes.getData(), bytes.getSize()));
        const auto run = runTool ({ path (input), path (scratch.file ("out.wav")) }, {}, secondsAllowed);
        EXPECT_EQ (run.exitCode, 3) << run;
        EXPECT_TRUE (run.err.contains (path (input) + " has " + juce::String (channels)
                                       + " channels; only mono and stereo files can be rendered"))
            << run;
        EXPECT_EQ (scratch.names(), juce::StringArray{ "in.wav" });
    }
}

TEST (RenderToolInput, PipesAndStandardInputAreReadWhole)
{
    // A pipe cannot seek: the whole stream is read first, streamed header and all.
    std::signal (SIGPIPE, SIG_IGN); // a writer whose reader died gets EPIPE, not a dead test

    const auto source = testSignal (2, frames, 48000.0);
    const auto clean = encode (source, ".wav");
    auto streamed = clean;
    putLittleEndian32 (streamed, 4, 0xffffffffu);
    putLittleEndian32 (streamed, offsetOf (streamed, "data") + 4, 0xffffffffu);

    ScratchDirectory scratch;
    const auto fifo = scratch.file ("fifo.wav"), stored = scratch.file ("stored.wav"),
               output = scratch.file ("out.wav");
    ASSERT_EQ (mkfifo (path (fifo).toRawUTF8(), 0600), 0);
    ASSERT_TRUE (stored.replaceWithData (streamed.getData(), streamed.getSize()));

    for (const bool fromStandardInput : { false, true })
    {
        SCOPED_TRACE (fromStandardInput ? "-" : "FIFO");
        output.deleteFile();
        std::thread writer;
        if (! fromStandardInput)
            writer = std::thread (
                [&]
                {
                    // Waits for the reader without blocking forever if it never comes.
                    int fd = -1;
                    for (int tries = 0; fd < 0 && tries < 2000; ++tries, juce::Thread::sleep (5))
                        fd = open (path (fifo).toRawUTF8(), O_WRONLY | O_NONBLOCK);
                    if (fd < 0)
                        return;
                    fcntl (fd, F_SETFL, 0);
                    for (size_t done = 0; done < streamed.getSize();)
                    {
                        const auto n =
                            write (fd, static_cast<const char*> (streamed.getData()) + done, streamed.getSize() - done);
                        if (n <= 0)
                            break;
                        done += (size_t) n;
                    }
                    close (fd);
                });

        auto arguments = passThrough;
        arguments.addArray ({ fromStandardInput ? juce::String ("-") : path (fifo), path (output) });
        const auto run = runTool (arguments, fromStandardInput ? stored : juce::File(), secondsAllowed);
        if (writer.joinable())
            writer.join();

        ASSERT_EQ (run.exitCode, 0) << run;
        EXPECT_TRUE (run.err.contains ("written as a stream")) << run;
        expectPassedThrough (output, decode (clean), frames);
    }
}

} // namespace
