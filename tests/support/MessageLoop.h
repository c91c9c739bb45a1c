#pragma once

// Runs JUCE's message loop by hand in tests: timers and messages are delivered as a DAW's
// loop would deliver them.

namespace juce
{
// One step of JUCE's own message loop; the tests run without modal loops.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace sibrel::test
{

/** Runs every message waiting in the message loop. */
inline void dispatchPendingMessages()
{
    while (juce::dispatchNextMessageOnSystemQueue (true))
        ;
}

} // namespace sibrel::test
