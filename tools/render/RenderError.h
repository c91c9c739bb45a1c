#pragma once

#include <juce_core/juce_core.h>

#include <stdexcept>

namespace sibrel::render
{

/** Exit statuses of sibrel-render, so scripts can tell a typo from a full disk. */
enum class ExitCode : int
{
    ok = 0,
    renderFailed = 1, // interrupted, or the processor refused the file's layout
    usage = 2,        // bad option, unknown parameter ID, invalid value, an output that is an input
    input = 3,        // input or state file missing, unreadable, damaged or in a format not read
    output = 4,       // output or state file not writable, or already there without --force
};

/** A failure the user can fix; what() is the one line printed after "sibrel-render: ". */
class RenderError : public std::runtime_error
{
public:
    RenderError (ExitCode codeToUse, const juce::String& message)
        : std::runtime_error (message.toStdString()), code (codeToUse)
    {
    }

    ExitCode code;
};

} // namespace sibrel::render
