// The preset table's reader: the form presets/factory-presets.txt is written in, and a
// line-numbered refusal of every mistake that would otherwise ship a broken preset.

#include "render/PresetTable.h"
#include "render/RenderError.h"

#include <gtest/gtest.h>

namespace
{

using namespace sibrel::render;

// Comment and blank lines are skipped, and a name in brackets is kept exactly, punctuation
// included. Spaces around the key, the '=' and the value are dropped. The description is stored
// apart from the settings, and settings keep file order with their values left as text.
TEST (PresetTable, ReadsNamesDescriptionsAndSettingsInOrder)
{
    const auto presets = parsePresetTable ("# comment\n"
                                           "\n"
                                           "[First One]\n"
                                           "description = What it is for\n"
                                           "[Lo-fi (8 bits) & More]\n"
                                           "  description =  Spaces around are dropped  \n"
                                           "carrier = Half sine (DC-free)\n"
                                           "bands=12\n");
    ASSERT_EQ (presets.size(), 2u);
    EXPECT_EQ (presets[0].name, "First One");
    EXPECT_EQ (presets[0].description, "What it is for");
    // The description line is not counted among the settings.
    EXPECT_TRUE (presets[0].settings.empty());

    EXPECT_EQ (presets[1].name, "Lo-fi (8 bits) & More");
    EXPECT_EQ (presets[1].description, "Spaces around are dropped");
    // Only carrier and bands count here, in the order the file gives them.
    ASSERT_EQ (presets[1].settings.size(), 2u);
    EXPECT_EQ (presets[1].settings[0].id, "carrier");
    EXPECT_EQ (presets[1].settings[0].value, "Half sine (DC-free)");
    EXPECT_EQ (presets[1].settings[1].id, "bands");
    EXPECT_EQ (presets[1].settings[1].value, "12");
}

// Every mistake throws RenderError with the usage exit code. Most messages name the line where the
// mistake is found: a missing description is reported at the next [Name] line, or without a line
// number at the end of the text. Names are compared regardless of case, so "[a]" after "[A]" is a
// duplicate.
TEST (PresetTable, RefusesMistakesNamingTheLine)
{
    const struct
    {
        const char* text;
        // Matched as a substring of what(), so a row may leave out the start or end of the
        // message.
        const char* message;
    } cases[] = {
        { "bands = 3\n[A]\ndescription = d\n", "line 1: 'bands' comes before the first [Name]" },
        { "[A]\nbands = 3\n[B]\ndescription = d\n", "line 3: preset 'A' has no description" },
        { "[A]\ndescription = d\n[B]\n", "preset 'B' has no description" },
        { "[A]\ndescription = d\n[a]\ndescription = e\n", "line 3: a second preset named 'a'" },
        { "[A/B]\ndescription = d\n", "line 1: 'A/B' cannot be a preset's name" },
        { "[ A]\ndescription = d\n", "line 1: ' A' cannot be a preset's name" },
        { "[A\ndescription = d\n", "line 1: a preset name is written [Name]" },
        { "[A]\ndescription = d\nbands 3\n", "line 3: expected ID = VALUE" },
        { "[A]\ndescription = d\nbands =\n", "line 3: expected ID = VALUE" },
        { "[A]\ndescription = d\nbands = 3\nbands = 4\n", "line 4: bands set twice in 'A'" },
        { "[A]\ndescription = d\ndescription = e\n", "line 3: a second description for 'A'" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        try
        {
            parsePresetTable (c.text);
            // Reached only if the text was accepted without a throw.
            ADD_FAILURE() << "accepted";
        }
        catch (const RenderError& error)
        {
            EXPECT_EQ (error.code, ExitCode::usage);
            EXPECT_NE (std::string (error.what()).find (c.message), std::string::npos) << error.what();
        }
    }
}

} // namespace
