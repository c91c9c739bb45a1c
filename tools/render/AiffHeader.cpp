/*
 * Walks an AIFF or AIFF-C header chunk by chunk to set the frame count its COMM chunk claims
 * against the whole frames the bytes after the SSND chunk's sample start hold, so a cut-short file
 * shows; the walk stops once both are known or the chunks run out.
 */
#include "render/AiffHeader.h"

#include <cstring>

namespace sibrel::render
{

std::optional<AiffLength> measureAiff (juce::InputStream& in)
{
    char id[4] = {};
    const auto is = [&id] (const char* name) { return std::memcmp (id, name, 4) == 0; };

    in.setPosition (0);
    const bool isForm = in.read (id, 4) == 4 && is ("FORM");
    in.readIntBigEndian();
    const bool isAiff = isForm && in.read (id, 4) == 4 && (is ("AIFF") || is ("AIFC"));

    int bytesPerFrame = 0;
    std::optional<juce::int64> claimed, dataStart;
    const auto total = in.getTotalLength();
    while (isAiff && in.getPosition() + 8 <= total && ! (claimed && dataStart))
    {
        in.read (id, 4);
        const auto size = (juce::uint32) in.readIntBigEndian();
        const auto body = in.getPosition();
        if (is ("COMM") && size >= 8)
        {
            const int channels = (juce::uint16) in.readShortBigEndian();
            claimed = (juce::int64) (juce::uint32) in.readIntBigEndian();
            const int bits = (juce::uint16) in.readShortBigEndian();
            // Stereo 24-bit gives 2 * 24 / 8 = 6 bytes a frame.
            bytesPerFrame = (channels * bits) / 8; // as JUCE's reader counts them
        }
        else if (is ("SSND") && size >= 8)
        {
            dataStart = body + 8 + (juce::uint32) in.readIntBigEndian(); // after the offset and block size
        }
        // Chunk bodies are padded to an even length, so a 7-byte body is followed by one pad byte.
        const auto next = body + (juce::int64) size + (size & 1);
        if (next > total)
            break;
        in.setPosition (next);
    }
    in.setPosition (0);

    if (! claimed || ! dataStart || bytesPerFrame <= 0)
        return std::nullopt;
    // A 1006-byte stream with samples from byte 46, stereo 16-bit: 960 / 4 = 240 frames; a start
    // past the end gives 0.
    return AiffLength{ *claimed, std::max<juce::int64> (0, total - *dataStart) / bytesPerFrame };
}

} // namespace sibrel::render
