#pragma once

#include "render/CommandLine.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace sibrel::render
{

/** What a `--set` ended up as: the value in the parameter's own terms, and whether the
    parameter's step moved it away from what was typed. */
struct AppliedSetting
{
    juce::String id, value;
    bool adjusted = false;
};

/** Sets one parameter by ID from text: plain units for numbers, choice text (exact or a
    unique start, case ignored) for choices, on/off, true/false or 1/0 for switches.
    Throws RenderError (usage) for an unknown ID or a value the parameter cannot take,
    leaving the parameter as it was. Uses only the processor's public parameter list. */
AppliedSetting applySetting (juce::AudioProcessor& processor, const ParameterSetting& setting);

/** Every parameter away from its default, as `id=value` ready to paste into `--set`. */
juce::StringArray changedSettings (juce::AudioProcessor& processor);

/** One line per parameter: ID, name, range with its unit and step, or the choices, and
    the default. */
juce::String describeParameters (juce::AudioProcessor& processor);

} // namespace sibrel::render
