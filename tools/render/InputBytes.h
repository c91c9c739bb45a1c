#pragma once

#include <juce_core/juce_core.h>

#include <memory>

namespace sibrel::render
{

/** The bytes of the audio to render, as a stream the audio readers can seek in, and the
    name to call it in messages. */
struct InputBytes
{
    std::unique_ptr<juce::InputStream> stream;
    juce::String name;
};

/** Longest pipe, FIFO or standard input read into memory: about 90 minutes of stereo
    24-bit audio at 48 kHz. Longer material belongs in a file, which is read as it plays. */
inline constexpr size_t maxUnseekableBytes = size_t (1) << 30;

/** A regular file is read as the render goes (buffered). Anything else (a pipe, a FIFO,
    a device) cannot seek, which the readers need, so it is read whole first. Throws
    RenderError (input) when the file is missing, a directory, unreadable or too large to
    hold. */
InputBytes openInputFile (const juce::File& file);

/** Standard input, read whole; the same limits. */
InputBytes readStandardInput();

} // namespace sibrel::render
