/*
 * Parses a text preset table line by line into Preset records: a bracketed name opens a preset,
 * and each following ID = VALUE line adds its description or a setting. The only state is the
 * growing vector, whose last entry receives every key line. Each new header, and the end of the
 * text, first checks that the preset before it got a description. Any malformed line throws a
 * usage RenderError with its one-based line number.
 */
#include "render/PresetTable.h"
#include "render/RenderError.h"

namespace sibrel::render
{
namespace
{

RenderError tableError (int lineNumber, const juce::String& message)
{
    return { ExitCode::usage, "preset table line " + juce::String (lineNumber) + ": " + message };
}

bool hasSetting (const Preset& preset, const juce::String& id)
{
    for (const auto& setting : preset.settings)
        if (setting.id == id)
            return true;
    return false;
}

} // namespace

bool isValidPresetName (const juce::String& name)
{
    // Comparing with the trimmed name rejects trailing spaces; leading ones already fail the
    // first-character test.
    return name.isNotEmpty() && juce::CharacterFunctions::isLetterOrDigit (name[0]) && name == name.trim()
           && name.containsOnly ("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789 -()&");
}

std::vector<Preset> parsePresetTable (const juce::String& text)
{
    std::vector<Preset> presets;
    juce::StringArray lines;
    lines.addLines (text);

    const auto finishPreset = [&] (int lineNumber)
    {
        if (! presets.empty() && presets.back().description.isEmpty())
            throw tableError (lineNumber, "preset '" + presets.back().name + "' has no description");
    };

    for (int i = 0; i < lines.size(); ++i)
    {
        const auto lineNumber = i + 1;
        const auto line = lines[i].trim();
        if (line.isEmpty() || line.startsWithChar ('#'))
            continue;

        if (line.startsWithChar ('['))
        {
            finishPreset (lineNumber);
            if (! line.endsWithChar (']'))
                throw tableError (lineNumber, "a preset name is written [Name]");
            // Strips the brackets: "[Warm Pad]" gives "Warm Pad"; spaces just inside the brackets
            // stay and fail the name check.
            const auto name = line.substring (1, line.length() - 1);
            if (! isValidPresetName (name))
                throw tableError (lineNumber,
                                  "'" + name + "' cannot be a preset's name (letters, digits, spaces, - ( ) &)");
            // Names are compared ignoring case, so "pad" after "Pad" counts as a second preset of
            // that name.
            for (const auto& existing : presets)
                if (existing.name.equalsIgnoreCase (name))
                    throw tableError (lineNumber, "a second preset named '" + name + "'");
            presets.push_back ({ name, {}, {} });
            continue;
        }

        const auto equals = line.indexOfChar ('=');
        // With no '=', indexOfChar gives -1, so jmax keeps the key empty and the value becomes the
        // whole line, both refused below; an '=' in first place gives equals 0, refused too.
        const auto key = line.substring (0, juce::jmax (0, equals)).trim();
        const auto value = line.substring (equals + 1).trim();
        if (equals <= 0 || key.isEmpty() || value.isEmpty())
            throw tableError (lineNumber, "expected ID = VALUE, got '" + line + "'");
        if (presets.empty())
            throw tableError (lineNumber, "'" + key + "' comes before the first [Name]");

        auto& preset = presets.back();
        // The key "description" always fills the preset's text and is never kept as a setting.
        if (key == "description")
        {
            if (preset.description.isNotEmpty())
                throw tableError (lineNumber, "a second description for '" + preset.name + "'");
            preset.description = value;
        }
        else
        {
            if (hasSetting (preset, key))
                throw tableError (lineNumber, key + " set twice in '" + preset.name + "'");
            preset.settings.push_back ({ key, value });
        }
    }
    // Checks the last preset, reporting the count of lines as its line number.
    finishPreset (lines.size());
    return presets;
}

} // namespace sibrel::render
