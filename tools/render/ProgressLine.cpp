/*
 * Reports render progress on stderr, choosing at construction between one rewritten terminal line
 * and a few log lines; update runs after each block and finish clears the terminal line.
 */
#include "render/ProgressLine.h"

#include <unistd.h>

#include <iostream>

namespace sibrel::render
{

ProgressLine::ProgressLine (double sampleRate, juce::int64 totalSamples)
    : rate (sampleRate), total (totalSamples), terminal (isatty (STDERR_FILENO) != 0),
      logLines (! terminal && (double) totalSamples / sampleRate >= longFileSeconds),
      startMs (juce::Time::getMillisecondCounterHiRes())
{
}

juce::String ProgressLine::describe (juce::int64 doneSamples) const
{
    // A render with no samples shows 100%; 24000 of 96000 samples gives 25.
    const int percent = total > 0 ? (int) (100 * doneSamples / total) : 100;
    return "rendering " + juce::String (percent).paddedLeft (' ', 3) + "% ("
           + juce::String ((double) doneSamples / rate, 1) + " of " + juce::String ((double) total / rate, 1) + " s)";
}

void ProgressLine::update (juce::int64 doneSamples)
{
    if (terminal)
    {
        const double now = juce::Time::getMillisecondCounterHiRes();
        // lastShownMs starts at 0, so the first draw waits only for the half-second start delay;
        // later draws come at most every 100 ms.
        if (now - startMs < 500.0 || now - lastShownMs < 100.0)
            return;
        lastShownMs = now;
        shown = true;
        std::cerr << '\r' << describe (doneSamples) << std::flush;
    }
    else if (logLines && total > 0)
    {
        const int tenth = (int) (10 * doneSamples / total);
        // Logs each tenth from 1 to 9 once; tenth 0 and the finished 10 print nothing.
        if (tenth > lastTenth && tenth < 10)
        {
            lastTenth = tenth;
            std::cerr << describe (doneSamples) << '\n' << std::flush;
        }
    }
}

void ProgressLine::finish()
{
    if (shown)
        std::cerr << "\r\033[K" << std::flush;
    shown = false;
}

} // namespace sibrel::render
