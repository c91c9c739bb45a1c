#pragma once

#include <juce_core/juce_core.h>

#include <vector>

namespace sibrel::params
{

enum class Kind
{
    integer,
    real,
    toggle,
    choice,
};

/** Everything about one parameter, written once: the layout, the ID list, the settings
    snapshot's fallbacks, the state migration and the editor's defaults all read it. */
struct ParameterSpec
{
    juce::String id, name;
    Kind kind = Kind::real;
    float start = 0.0f, end = 1.0f, step = 0.0f;
    float skewCentre = 0.0f;        // the value at the middle of the normalised range; 0: linear
    float defaultValue = 0.0f;      // in the parameter's own units (choices by index)
    float nonFiniteFallback = 0.0f; // what the settings snapshot reads for a non-finite value
    bool addedAfterFirstRelease = false;
    float migratedValue = 0.0f; // given to older states that lack it: how they sounded
    juce::StringArray choices;
    juce::String unit;  // of the plain values: the label hosts show beside them, and the tools' unit
    juce::String group; // the folder hosts show it in ("Band gains 1–64"); empty: none
};

/** The 145 parameters in host index order. Band gains 65 to 128 come after
    "carrierBandwidth": they were added after the first release and hosts address
    parameters by index, so the order can never change. A folder holds a contiguous run of
    parameters, so hosts, which list folders' contents in place, keep every index. */
const std::vector<ParameterSpec>& parameterTable();

/** The entry for `id`, or null. */
const ParameterSpec* findParameter (const juce::String& id);

} // namespace sibrel::params
