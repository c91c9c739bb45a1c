#pragma once

#include <juce_core/juce_core.h>

#include <memory>

namespace sibrel::render
{

/** A WAV file as the reader should see it, and how its header compared with its bytes. */
struct CheckedWav
{
    std::unique_ptr<juce::InputStream> stream;
    bool isWav = false;
    bool lengthUnknown = false; // the header holds a placeholder size, as written by a stream
    juce::int64 claimedFrames = 0, presentFrames = 0;
};

/** If `source` holds a RIFF or RF64 WAVE file, reads its header: throws RenderError
    (input) for what cannot be rendered (a sample format the reader cannot decode, named,
    with a command to convert it; a header without format or samples), and otherwise hands
    back a stream whose header tells the length of the sample bytes actually present.
    So a file cut short reads as the samples it holds, not padded with silence to what the
    header promised; and one written as a stream (size 0 or 0xFFFFFFFF) as all it holds.
    Other data, and WAVs holding Ogg Vorbis, come back untouched with isWav false.
    `source` must be seekable; `name` is used in messages. */
CheckedWav checkWav (std::unique_ptr<juce::InputStream> source, const juce::String& name);

} // namespace sibrel::render
