#pragma once

#include <juce_core/juce_core.h>

#include <optional>

namespace sibrel::render
{

/** What an AIFF header claims against the bytes present. */
struct AiffLength
{
    juce::int64 claimedFrames = 0, presentFrames = 0;
};

/** For an AIFF or AIFF-C stream: the frame count its COMM chunk claims and the whole frames
    the bytes after the start of its samples hold. Nothing for anything else, or a header
    without those chunks (the reader then decides). The position is left at 0. */
std::optional<AiffLength> measureAiff (juce::InputStream& in);

} // namespace sibrel::render
