/*
 * Opens the audio input as a seekable stream, with a name for messages. A regular file is wrapped
 * in a 64 KiB read buffer and read as needed. A pipe, FIFO, device or standard input is copied
 * whole into memory and refused once it would pass maxUnseekableBytes. Every failure throws an
 * input error.
 */
#include "render/InputBytes.h"
#include "render/PlatformFiles.h"
#include "render/RenderError.h"

namespace sibrel::render
{
namespace
{

RenderError inputError (const juce::String& message) { return { ExitCode::input, message }; }

RenderError tooLarge (const juce::String& name)
{
    // The limit in MB: 1 << 30 bytes shifted right by 20 gives 1024.
    return inputError (name + " holds more than " + juce::String ((juce::int64) (maxUnseekableBytes >> 20))
                       + " MB, too much to read from a pipe: save it to a file and render that");
}

} // namespace

InputBytes openInputFile (const juce::File& file)
{
    const auto name = file.getFullPathName();
    if (file.isDirectory())
        throw inputError ("the input is a directory: " + name);
    if (! file.existsAsFile())
        throw inputError ("input file not found: " + name);
    if (! file.hasReadAccess())
        throw inputError ("cannot open the input (permission denied): " + name);

    auto stream = std::make_unique<juce::FileInputStream> (file);
    if (stream->failedToOpen())
        throw inputError ("cannot open the input: " + name + ": " + stream->getStatus().getErrorMessage());

    // Buffered, so small --block sizes do not cost a system call per block.
    if (platform::isRegularFile (file))
        return { std::make_unique<juce::BufferedInputStream> (stream.release(), 1 << 16, true), name };

    juce::MemoryBlock bytes;
    char buffer[1 << 16];
    for (int got; (got = stream->read (buffer, (int) sizeof (buffer))) > 0;)
    {
        // Checked before appending, so memory never grows past the limit; input of exactly the
        // limit is accepted.
        if (bytes.getSize() + (size_t) got > maxUnseekableBytes)
            throw tooLarge (name);
        bytes.append (buffer, (size_t) got);
    }
    return { std::make_unique<juce::MemoryInputStream> (std::move (bytes)), name };
}

InputBytes readStandardInput()
{
    const juce::String name ("standard input");
    bool overLimit = false;
    auto bytes = platform::readStandardInput (maxUnseekableBytes, overLimit);
    // Tested before the empty result, so when both hold, the size message is the one reported.
    if (overLimit)
        throw tooLarge (name);
    if (! bytes)
        throw inputError ("cannot read " + name);
    return { std::make_unique<juce::MemoryInputStream> (std::move (*bytes)), name };
}

} // namespace sibrel::render
