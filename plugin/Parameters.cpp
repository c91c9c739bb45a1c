#include "plugin/Parameters.h"
#include "plugin/FiniteBoolParameter.h"
#include "plugin/ParameterTable.h"
#include "plugin/SteppedIntParameter.h"

#include <cmath>
#include <memory>

namespace sibrel::params
{
namespace
{

using Layout = juce::AudioProcessorValueTreeState::ParameterLayout;

/** A range that snaps every value exactly as JUCE's own range does, except NaN: JUCE lets a
    NaN from a host or a state through every clamp, and it would then stick in the parameter,
    reach the audio and be saved. Here it becomes the value the settings snapshot reads for a
    non-finite one, so the parameter and the audio agree. */
juce::NormalisableRange<float> finiteRange (const ParameterSpec& p)
{
    auto snap = [step = p.step, fallback = p.nonFiniteFallback] (float start, float end, float v)
    {
        if (std::isnan (v))
            v = fallback;
        v = start + step * std::floor ((v - start) / step + 0.5f);
        return (v <= start || end <= start) ? start : (v >= end ? end : v);
    };
    juce::NormalisableRange<float> range (p.start, p.end, nullptr, nullptr, snap);
    range.interval = p.step;
    // The skew that puts the stated centre at the middle of the normalised range.
    if (p.skewCentre > 0.0f)
        range.skew = std::log (0.5f) / std::log ((p.skewCentre - p.start) / (p.end - p.start));
    return range;
}

std::unique_ptr<juce::RangedAudioParameter> makeParameter (const ParameterSpec& p)
{
    const juce::ParameterID id{ p.id, versionHint };
    switch (p.kind)
    {
        case Kind::integer:
            return std::make_unique<SteppedIntParameter> (id, p.name, (int) p.start, (int) p.end, (int) p.defaultValue,
                                                          juce::AudioParameterIntAttributes().withLabel (p.unit));
        case Kind::toggle:
            return std::make_unique<FiniteBoolParameter> (id, p.name, p.defaultValue >= 0.5f);
        case Kind::choice:
            return std::make_unique<juce::AudioParameterChoice> (id, p.name, p.choices, (int) p.defaultValue);
        case Kind::real:
        default:
            return std::make_unique<juce::AudioParameterFloat> (
                id, p.name, finiteRange (p), p.defaultValue, juce::AudioParameterFloatAttributes().withLabel (p.unit));
    }
}

} // namespace

juce::String bandGainId (int bandNumber) { return juce::String (bandGainPrefix) + juce::String (bandNumber); }

Layout createLayout()
{
    Layout layout;
    const auto& table = parameterTable();
    for (size_t i = 0; i < table.size();)
    {
        const auto& folder = table[i].group;
        if (folder.isEmpty())
        {
            layout.add (makeParameter (table[i++]));
            continue;
        }
        // Named after its first parameter, so the ID JUCE hashes into the VST3 unit ID never moves.
        auto group = std::make_unique<juce::AudioProcessorParameterGroup> (table[i].id + "Group", folder, "|");
        for (; i < table.size() && table[i].group == folder; ++i)
            group->addChild (makeParameter (table[i]));
        layout.add (std::move (group));
    }
    return layout;
}

juce::StringArray allIds()
{
    juce::StringArray ids;
    for (const auto& p : parameterTable())
        ids.add (p.id);
    return ids;
}

float defaultValue (const juce::String& id)
{
    const auto* p = findParameter (id);
    return p != nullptr ? p->defaultValue : 0.0f;
}

float nonFiniteFallback (const juce::String& id)
{
    const auto* p = findParameter (id);
    return p != nullptr ? p->nonFiniteFallback : 0.0f;
}

} // namespace sibrel::params
