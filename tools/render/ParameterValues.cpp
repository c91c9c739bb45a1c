/*
 * Converts between command-line text and the processor's parameters, found by ID among its ranged
 * parameters. applySetting picks a parser by parameter kind (choice, switch, or number within
 * range), sets the normalised value, then reads it back to report the value actually held.
 * changedSettings and describeParameters print values through the same plainText, so listed,
 * reported and accepted values share one spelling. Malformed or out-of-range text throws a usage
 * error naming the parameter and what it accepts.
 */
#include "render/ParameterValues.h"
#include "render/RenderError.h"

#include "plugin/Parameters.h"

#include <cmath>
#include <iomanip>
#include <sstream>

namespace sibrel::render
{
namespace
{

// A linear search by exact, case-sensitive ID; parameters that are not ranged are never matched,
// and an unknown ID gives null.
juce::RangedAudioParameter* findParameter (juce::AudioProcessor& processor, const juce::String& id)
{
    for (auto* parameter : processor.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
            if (ranged->getParameterID() == id)
                return ranged;
    return nullptr;
}

juce::String formatNumber (double value)
{
    std::ostringstream out;
    // Seven significant digits: 0.1 prints as 0.1, and 1234567.8 as 1234568.
    out << std::setprecision (7) << value;
    return out.str();
}

/** The unit of a parameter's plain values: its label, as hosts show it. */
juce::String unitOf (const juce::RangedAudioParameter& parameter) { return parameter.getLabel(); }

// Quotes text that holds a space, tab, quote or bracket; anything else prints bare.
juce::String quoted (const juce::String& text) { return text.containsAnyOf (" \t\"'()") ? text.quoted() : text; }

juce::String plainText (juce::RangedAudioParameter& parameter, float normalised)
{
    const float value = parameter.convertFrom0to1 (normalised);
    // A choice's plain value is its index, rounded to pick the entry.
    if (auto* choice = dynamic_cast<juce::AudioParameterChoice*> (&parameter))
        return choice->choices[juce::roundToInt (value)];
    if (parameter.isBoolean())
        return value >= 0.5f ? "on" : "off";
    return formatNumber (value);
}

/** The index of the choice `text` names: an exact match, else the only choice it starts. */
int findChoice (const juce::AudioParameterChoice& parameter, const juce::String& text)
{
    const auto& choices = parameter.choices;
    // With choices Low, Lowest and High: "low" matches Low exactly, "hi" starts only High, and
    // "lo" starts two choices and is refused as ambiguous.
    for (int i = 0; i < choices.size(); ++i)
        if (choices[i].equalsIgnoreCase (text))
            return i;

    juce::StringArray starts;
    int found = -1;
    for (int i = 0; i < choices.size(); ++i)
        if (text.isNotEmpty() && choices[i].startsWithIgnoreCase (text))
        {
            starts.add (choices[i].quoted());
            found = i;
        }

    if (starts.size() == 1)
        return found;

    const auto heading = parameter.getParameterID() + " (" + parameter.getName (64) + ") ";
    if (starts.size() > 1)
        throw RenderError (ExitCode::usage,
                           heading + "could mean " + starts.joinIntoString (" or ") + ", got '" + text + "'");

    juce::StringArray all;
    for (const auto& choice : choices)
        all.add (choice.quoted());
    throw RenderError (ExitCode::usage,
                       heading + "expects one of " + all.joinIntoString (", ") + ", got '" + text + "'");
}

float parseSwitch (const juce::RangedAudioParameter& parameter, const juce::String& text)
{
    for (const auto* on : { "on", "true", "1" })
        if (text.equalsIgnoreCase (on))
            return 1.0f;
    for (const auto* off : { "off", "false", "0" })
        if (text.equalsIgnoreCase (off))
            return 0.0f;
    throw RenderError (ExitCode::usage, parameter.getParameterID() + " (" + parameter.getName (64)
                                            + ") expects on or off (or true/false, 1/0), got '" + text + "'");
}

/** The plain value `text` asks for, refused when it lies outside the parameter's range. */
double parseInRange (juce::RangedAudioParameter& parameter, const juce::String& text, bool wholeNumber)
{
    const auto& range = parameter.getNormalisableRange();
    const auto value = parseNumber (text);
    // Both ends of the range are allowed; for a whole-number parameter, 2.5 is refused while 3
    // passes.
    const bool valid =
        value && *value >= range.start && *value <= range.end && (! wholeNumber || *value == std::floor (*value));
    if (! valid)
        throw RenderError (ExitCode::usage, parameter.getParameterID() + " (" + parameter.getName (64) + ") expects "
                                                + (wholeNumber ? "a whole number" : "a number") + " from "
                                                + formatNumber (range.start) + " to " + formatNumber (range.end)
                                                + ", got '" + text + "'");
    return *value;
}

} // namespace

AppliedSetting applySetting (juce::AudioProcessor& processor, const ParameterSetting& setting)
{
    auto* parameter = findParameter (processor, setting.id);
    if (parameter == nullptr)
        throw RenderError (ExitCode::usage, "unknown parameter '" + setting.id + "' (see --list)");

    double plain = 0.0;
    // Choice is tested before boolean, and any other parameter counts as numeric; only an
    // AudioParameterInt demands a whole number.
    if (auto* choice = dynamic_cast<juce::AudioParameterChoice*> (parameter))
        plain = findChoice (*choice, setting.value);
    else if (parameter->isBoolean())
        plain = parseSwitch (*parameter, setting.value);
    else
        plain = parseInRange (*parameter, setting.value, dynamic_cast<juce::AudioParameterInt*> (parameter) != nullptr);

    // Set through the normalised range, with the host and listeners notified.
    parameter->setValueNotifyingHost (parameter->convertTo0to1 ((float) plain));

    // A float parameter snaps to its step (1 Hz, 0.1 dB, ...): say so rather than surprise.
    const double applied = parameter->convertFrom0to1 (parameter->getValue());
    // A relative tolerance with a floor of 1: asking for 1000 allows a difference of 0.1, and
    // asking for 0.5 allows 0.0001, so rounding noise is not reported as a snap.
    const bool adjusted = std::abs (applied - plain) > 1.0e-4 * std::max (1.0, std::abs (plain));
    // The reported value is the text of what the parameter now holds, not of what was asked for.
    return { setting.id, plainText (*parameter, parameter->getValue()), adjusted };
}

juce::StringArray changedSettings (juce::AudioProcessor& processor)
{
    juce::StringArray changed;
    for (auto* parameter : processor.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
        {
            const auto value = plainText (*ranged, ranged->getValue());
            // Compared as printed text, so a change too small to show in seven significant digits
            // does not count.
            if (value != plainText (*ranged, ranged->getDefaultValue()))
                changed.add (ranged->getParameterID() + "=" + quoted (value));
        }
    return changed;
}

juce::String describeParameters (juce::AudioProcessor& processor)
{
    juce::String text;
    bool bandGainsListed = false;

    // Counted first, so the single line for band levels can give the full run of indices; eight of
    // them, for example, print as the prefix followed by 1..8.
    int bandGainCount = 0;
    for (auto* parameter : processor.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
            bandGainCount += ranged->getParameterID().startsWith (sibrel::params::bandGainPrefix) ? 1 : 0;

    for (auto* parameter : processor.getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);
        if (ranged == nullptr)
            continue;

        auto id = ranged->getParameterID();
        auto name = ranged->getName (64);

        // The band levels share one range: one line for all of them.
        if (id.startsWith (sibrel::params::bandGainPrefix))
        {
            if (bandGainsListed)
                continue;
            bandGainsListed = true;
            id = juce::String (sibrel::params::bandGainPrefix) + "1.." + juce::String (bandGainCount);
            name = "Band N level";
        }

        juce::String values;
        if (auto* choice = dynamic_cast<juce::AudioParameterChoice*> (ranged))
        {
            juce::StringArray all;
            for (const auto& item : choice->choices)
                all.add (item.quoted());
            values = all.joinIntoString (" | ");
        }
        else if (ranged->isBoolean())
        {
            values = "on | off";
        }
        else
        {
            const auto& range = ranged->getNormalisableRange();
            const auto unit = unitOf (*ranged);
            values =
                formatNumber (range.start) + " to " + formatNumber (range.end) + (unit.isEmpty() ? "" : " " + unit);
            // A step is shown only when the range has one; a continuous range shows none.
            if (range.interval > 0.0f)
                values << ", step " << formatNumber (range.interval);
        }

        // Fixed widths of 18 and 30 characters keep the columns aligned; a longer ID or name is
        // not cut and pushes the rest of its line to the right.
        text << id.paddedRight (' ', 18) << name.paddedRight (' ', 30) << values << " (default "
             << quoted (plainText (*ranged, ranged->getDefaultValue())) << ")\n";
    }
    return text;
}

} // namespace sibrel::render
