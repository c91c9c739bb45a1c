#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace sibrel
{

/** A processor whose state restore may refuse a block. JUCE's setStateInformation returns
    nothing, so its plug-in wrappers tell a host every block loaded; ours (patched, see
    cmake/juce-patches) restore through this instead, and answer a refusal as the format asks
    (VST3 kResultFalse, LV2 an error status). */
class CheckedStateRestore
{
public:
    virtual ~CheckedStateRestore() = default;

    /** Applies the block and returns true, or returns false and changes nothing. */
    virtual bool restoreState (const void* data, int sizeInBytes) = 0;
};

/** Restores `data` into `processor`: through CheckedStateRestore when it has one, else through
    setStateInformation, which cannot refuse. */
inline bool restoreProcessorState (juce::AudioProcessor& processor, const void* data, int sizeInBytes)
{
    if (auto* checked = dynamic_cast<CheckedStateRestore*> (&processor))
        return checked->restoreState (data, sizeInBytes);

    processor.setStateInformation (data, sizeInBytes);
    return true;
}

} // namespace sibrel
