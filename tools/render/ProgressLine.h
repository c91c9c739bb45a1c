#pragma once

#include <juce_core/juce_core.h>

namespace sibrel::render
{

/** Render progress on stderr. On a terminal: one line rewritten in place, shown once a
    render has run for half a second, so quick ones stay quiet. Elsewhere (a log, a CI job):
    a line per tenth, and only for long files, so logs of short renders stay clean. */
class ProgressLine
{
public:
    ProgressLine (double sampleRate, juce::int64 totalSamples);
    ~ProgressLine() { finish(); }

    void update (juce::int64 doneSamples);
    /** Clears the terminal line so the summary starts on a clean one. */
    void finish();

    static constexpr double longFileSeconds = 60.0;

private:
    juce::String describe (juce::int64 doneSamples) const;

    double rate;
    juce::int64 total;
    bool terminal;
    bool logLines;
    double startMs;
    double lastShownMs = 0.0;
    int lastTenth = 0;
    bool shown = false;
};

} // namespace sibrel::render
