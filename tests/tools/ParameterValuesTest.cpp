// Parameters set from command-line text on the real processor: plain units, choice texts,
// switches; every refusal names the parameter, its range or choices, and changes nothing.

#include "render/ParameterValues.h"
#include "render/RenderError.h"

#include "plugin/Parameters.h"
#include "plugin/SibrelProcessor.h"

#include <gtest/gtest.h>

namespace
{

using namespace sibrel::render;

// Reads the parameter's current value through its atomic in plain units (hertz, decibels, counts),
// and for a choice parameter the index of the choice, which is what the case table below gives as
// `plain`.
float plainValue (SibrelProcessor& processor, const juce::String& id)
{
    return processor.parameters.getRawParameterValue (id)->load();
}

// Each row sets one parameter from text on a fresh processor and checks three things: the stored
// plain value, the text the setting reports back, and whether the value had to be moved to fit the
// parameter.
TEST (RenderParameterValues, TextBecomesThePlainValue)
{
    const struct
    {
        const char* id;
        const char* text;
        float plain;         // choices: the index
        const char* applied; // as the summary and --save-state users see it
        // True only when the value was moved onto the parameter's grid, as with "140.4" on the 1
        // Hz step of start, which is stored and reported as 140.
        bool adjusted;
    } cases[] = {
        { "bands", "32", 32.0f, "32", false },
        { "bands", "1", 1.0f, "1", false },
        { "bands", "128.0", 128.0f, "128", false },
        { "start", "20", 20.0f, "20", false },
        { "end", "20000", 20000.0f, "20000", false },
        { "start", "140.4", 140.0f, "140", true }, // 1 Hz step
        { "gain", "-6.5", -6.5f, "-6.5", false },
        { "attack", "2.5", 2.5f, "2.5", false },
        { "sampleRate", "8000", 8000.0f, "8000", false },
        { "bandGain128", "-12", -12.0f, "-12", false },
        { "mode", "Spectral (FFT)", 1.0f, "Spectral (FFT)", false },
        { "mode", "FILTER BANK (IIR)", 0.0f, "Filter bank (IIR)", false },
        { "mode", "spectral", 1.0f, "Spectral (FFT)", false },
        { "fftFrame", "128", 0.0f, "128 Fast", false },
        { "fftFrame", "1024", 3.0f, "1024", false },
        { "fftSize", "4096", 1.0f, "4096", false },
        { "carrier", "fixed", 1.0f, "Fixed-seed pink", false },
        { "carrier", " Sine ", 2.0f, "Sine", false },
        { "bypass", "on", 1.0f, "on", false },
        { "bypass", "TRUE", 1.0f, "on", false },
        { "bypass", "1", 1.0f, "on", false },
        { "bypass", "off", 0.0f, "off", false },
        { "bypass", "false", 0.0f, "off", false },
        { "bypass", "0", 0.0f, "off", false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.id) + "=" + c.text);
        // A new processor for each row, so no row starts from a value that an earlier row set.
        SibrelProcessor processor;
        // Start from the far end of the range, so every setting is a visible change.
        auto* parameter = processor.parameters.getParameter (c.id);
        // For a target in the lower half of the normalised range the parameter starts at the top
        // (1.0), and otherwise at the bottom (0.0). For example, bypass=on converts to 1.0, so
        // bypass starts at 0.0 (off) and the setting must really turn it on.
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (c.plain) < 0.5f ? 1.0f : 0.0f);

        // The text is trimmed here before it is handed over, so the " Sine " row reaches
        // applySetting as "Sine".
        const auto applied = applySetting (processor, { c.id, juce::String (c.text).trim() });
        EXPECT_FLOAT_EQ (plainValue (processor, c.id), c.plain);
        // For a choice the reported text is the choice's own spelling, so "FILTER BANK (IIR)"
        // comes back as "Filter bank (IIR)". A switch always comes back as "on" or "off",
        // whichever word was typed.
        EXPECT_EQ (applied.value, c.applied);
        EXPECT_EQ (applied.adjusted, c.adjusted);
    }
}

// Each refusal must throw RenderError with the usage exit code and a message that contains the
// expected text. The processor's saved state must also be byte for byte what it was before the
// attempt.
TEST (RenderParameterValues, RefusedValuesNameTheRangeAndChangeNothing)
{
    const struct
    {
        const char* id;
        const char* text;
        // Matched as a substring of what(), so a row may quote only the part of the message it
        // cares about.
        const char* message;
    } cases[] = {
        { "bandz", "3", "unknown parameter 'bandz' (see --list)" },
        { "Bands", "3", "unknown parameter 'Bands'" }, // IDs are exact, as in saved states
        { "bands", "0", "bands (Bands) expects a whole number from 1 to 128, got '0'" },
        { "bands", "129", "expects a whole number from 1 to 128" },
        { "bands", "12.5", "expects a whole number from 1 to 128" },
        { "start", "19.9", "start (Minimum channel frequency) expects a number from 20 to 20000, got '19.9'" },
        { "start", "25000", "expects a number from 20 to 20000" },
        { "gain", "nan", "expects a number from -36 to 12" },
        { "gain", "-6dB", "expects a number from -36 to 12" },
        { "gain", "", "expects a number from -36 to 12" },
        { "mode", "Vocode",
          "mode (Processing mode) expects one of \"Filter bank (IIR)\", \"Spectral (FFT)\", got 'Vocode'" },
        { "carrier", "", "expects one of \"Pink noise\"" },
        { "fftFrame", "1", "could mean \"128 Fast\" or \"1024\"" },
        { "bypass", "maybe", "bypass (Bypass) expects on or off (or true/false, 1/0), got 'maybe'" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.id) + "=" + c.text);
        SibrelProcessor processor;
        juce::MemoryBlock before, after;
        // The whole state is captured before the attempt, so any change at all, even one left by a
        // half-applied setting, makes the byte comparison below fail.
        processor.getStateInformation (before);

        try
        {
            applySetting (processor, { c.id, c.text });
            // Reached only if applySetting returned normally instead of throwing.
            ADD_FAILURE() << "accepted";
        }
        catch (const RenderError& error)
        {
            EXPECT_EQ (error.code, ExitCode::usage);
            EXPECT_NE (std::string (error.what()).find (c.message), std::string::npos) << error.what();
        }

        processor.getStateInformation (after);
        EXPECT_EQ (before, after);
    }
}

// changedSettings lists only the parameters that differ from their defaults. The expected order
// puts bands before mode even though mode was set first, so the order comes from the parameters
// and not from the order in which they were set.
TEST (RenderParameterValues, ChangedSettingsAndTheListReadTheProcessor)
{
    SibrelProcessor processor;
    EXPECT_TRUE (changedSettings (processor).isEmpty());

    applySetting (processor, { "mode", "spectral" });
    applySetting (processor, { "bands", "32" });
    // -3 is gain's default, so this setting leaves no entry in the list.
    applySetting (processor, { "gain", "-3" }); // the default: not a change
    EXPECT_EQ (changedSettings (processor), (juce::StringArray{ "bands=32", "mode=\"Spectral (FFT)\"" }));

    // One line per parameter, the band levels folded into one.
    const auto lines = juce::StringArray::fromLines (describeParameters (processor).trimEnd());
    // The 128 band-level parameters share one line, so the count is all IDs, minus 128, plus that
    // one folded line.
    EXPECT_EQ (lines.size(), sibrel::params::allIds().size() - 128 + 1);
    EXPECT_TRUE (lines.contains ("bandGain1..128    Band N level                  -60 to 12 dB, step 0.1 (default 0)"))
        << lines.joinIntoString ("\n");
    // The listing begins with the bands parameter.
    EXPECT_TRUE (lines[0].startsWith ("bands "));
}

} // namespace
