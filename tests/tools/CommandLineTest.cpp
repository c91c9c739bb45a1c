// sibrel-render's argument parsing: the accepted forms fill the options, and every malformed
// command line is refused as a usage error naming what is wrong.

#include "render/CommandLine.h"
#include "render/RenderError.h"

#include <gtest/gtest.h>

namespace
{

using namespace sibrel::render;

// Relative names are expected to resolve against the current working directory, so each
// expectation builds its file the same way; absolute names such as "/tmp/out.WAV" are compared as
// given.
juce::File cwdFile (const juce::String& name) { return juce::File::getCurrentWorkingDirectory().getChildFile (name); }

TEST (RenderCommandLine, PlainRenderTakesTheDefaults)
{
    // Only the output must end in .wav: a .flac input is accepted. With no options, the block size
    // is 512, the rate 0, every flag off, the tail 0, and there are no settings and no state file.
    const auto options = parseCommandLine ({ "in.flac", "out.wav" });
    EXPECT_EQ (options.input, cwdFile ("in.flac"));
    EXPECT_EQ (options.output, cwdFile ("out.wav"));
    EXPECT_EQ (options.blockSize, 512);
    EXPECT_EQ (options.rate, 0.0);
    EXPECT_FALSE (options.align || options.floatOutput || options.showHelp || options.listParameters
                  || options.showVersion || options.force || options.standardInput);
    EXPECT_EQ (options.tailSeconds, 0.0);
    EXPECT_TRUE (options.settings.empty());
    EXPECT_EQ (options.stateFile, juce::File());
}

TEST (RenderCommandLine, EveryOptionInBothSpellings)
{
    // Options come in both the "--name value" and "--name=value" forms, mixed freely before the
    // two files. Parsing the "/tmp/out.WAV" output at all shows the .wav check ignores case.
    const auto options = parseCommandLine (
        { "--align", "--float", "--block", "64", "--rate=44100", "--set", "mode=Spectral (FFT)", "--set=bands = 32",
          "--state", "a.state", "--save-state=b.state", "--tail", "2.5", "--force", "in.wav", "/tmp/out.WAV" });
    EXPECT_TRUE (options.align);
    EXPECT_TRUE (options.force);
    EXPECT_EQ (options.tailSeconds, 2.5);
    // The "=" form with a zero tail, plus "-y" as the short spelling of --force.
    EXPECT_EQ (parseCommandLine ({ "--tail=0", "-y", "in.wav", "out.wav" }).tailSeconds, 0.0);
    EXPECT_TRUE (parseCommandLine ({ "-y", "in.wav", "out.wav" }).force);
    EXPECT_TRUE (options.floatOutput);
    EXPECT_EQ (options.blockSize, 64);
    EXPECT_EQ (options.rate, 44100.0);
    ASSERT_EQ (options.settings.size(), 2u);
    EXPECT_EQ (options.settings[0].id, "mode");
    EXPECT_EQ (options.settings[0].value, "Spectral (FFT)");
    EXPECT_EQ (options.settings[1].id, "bands"); // spaces around '=' trimmed
    EXPECT_EQ (options.settings[1].value, "32");
    EXPECT_EQ (options.stateFile, cwdFile ("a.state"));
    EXPECT_EQ (options.saveStateFile, cwdFile ("b.state"));
    EXPECT_EQ (options.output, juce::File ("/tmp/out.WAV"));
}

TEST (RenderCommandLine, ModesThatNeedNoAudio)
{
    // Help wins wherever it appears, even after a file name and with the output file missing.
    EXPECT_TRUE (parseCommandLine ({ "--help" }).showHelp);
    EXPECT_TRUE (parseCommandLine ({ "in.wav", "-h" }).showHelp);
    EXPECT_TRUE (parseCommandLine ({ "--list" }).listParameters);
    EXPECT_TRUE (parseCommandLine ({ "--version" }).showVersion);

    // Saving a preset needs no audio files: without positional arguments the input stays an empty
    // juce::File instead of being a usage error.
    const auto preset = parseCommandLine ({ "--set", "bands=3", "--save-state", "p.state" });
    EXPECT_EQ (preset.input, juce::File());
    EXPECT_EQ (preset.saveStateFile, cwdFile ("p.state"));

    // After "--", a name starting with '-' is a file.
    EXPECT_EQ (parseCommandLine ({ "--", "-take 1.wav", "out.wav" }).input, cwdFile ("-take 1.wav"));

    // "-" reads the audio from standard input.
    const auto piped = parseCommandLine ({ "-", "out.wav" });
    // "-" sets the standard-input flag and leaves the input file empty, while the output is still
    // resolved normally.
    EXPECT_TRUE (piped.standardInput);
    EXPECT_EQ (piped.input, juce::File());
    EXPECT_EQ (piped.output, cwdFile ("out.wav"));
}

TEST (RenderCommandLine, MalformedCommandLinesAreUsageErrors)
{
    // Each message is matched as a substring of what(), so "--block expects" covers all three
    // out-of-range block cases. Among the cases, "./take.wav" names the same file as "take.wav"
    // once resolved, and "-" cannot be the output because it lacks .wav.
    const struct
    {
        juce::StringArray arguments;
        const char* message;
    } cases[] = {
        { {}, "expected an input file and an output .wav file" },
        { { "in.wav" }, "expected an input file and an output .wav file" },
        { { "in.wav", "out.wav", "more.wav" }, "expected an input file and an output .wav file" },
        { { "in.wav", "out.flac" }, "its name must end in .wav" },
        { { "take.wav", "./take.wav" }, "would overwrite the input" },
        { { "--bogus", "in.wav", "out.wav" }, "unknown option --bogus" },
        { { "--align=yes", "in.wav", "out.wav" }, "--align takes no value" },
        { { "in.wav", "out.wav", "--block" }, "--block needs a value" },
        { { "--block", "0", "in.wav", "out.wav" }, "--block expects a whole number of samples from 1 to 65536" },
        { { "--block", "1.5", "in.wav", "out.wav" }, "--block expects" },
        { { "--block", "65537", "in.wav", "out.wav" }, "--block expects" },
        { { "--rate", "4000", "in.wav", "out.wav" },
          "--rate expects a sample rate from 8000 to 384000 Hz, got '4000'" },
        { { "--rate", "48k", "in.wav", "out.wav" }, "--rate expects" },
        { { "--set", "bands", "in.wav", "out.wav" }, "--set expects ID=VALUE, got 'bands'" },
        { { "--set", "=3", "in.wav", "out.wav" }, "--set expects ID=VALUE" },
        { { "--state=", "in.wav", "out.wav" }, "--state needs a file name" },
        { { "--tail", "-1", "in.wav", "out.wav" }, "--tail expects seconds from 0 to 60, got '-1'" },
        { { "--tail", "nan", "in.wav", "out.wav" }, "--tail expects seconds from 0 to 60" },
        { { "--tail", "61", "in.wav", "out.wav" }, "--tail expects seconds from 0 to 60" },
        { { "--force=yes", "in.wav", "out.wav" }, "--force takes no value" },
        { { "-", "-" }, "its name must end in .wav" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.arguments.joinIntoString (" "));
        // A parse that returns counts as a failure. Only RenderError is caught, so any other
        // exception escapes and fails the test through gtest.
        try
        {
            parseCommandLine (c.arguments);
            ADD_FAILURE() << "accepted";
        }
        catch (const RenderError& error)
        {
            // Every malformed line must map to the usage exit code, not some other failure code.
            EXPECT_EQ (error.code, ExitCode::usage);
            EXPECT_NE (std::string (error.what()).find (c.message), std::string::npos) << error.what();
        }
    }
}

TEST (RenderCommandLine, NumbersMustBeWholeAndFinite)
{
    // Surrounding spaces are trimmed and exponent notation is read. Empty or blank text, trailing
    // letters, nan, inf, a decimal comma and a doubled sign all give an empty optional rather than
    // a number.
    EXPECT_EQ (parseNumber (" -6.5 "), -6.5);
    EXPECT_EQ (parseNumber ("1e3"), 1000.0);
    for (const char* text : { "", "  ", "12abc", "nan", "inf", "1,5", "--3" })
        EXPECT_FALSE (parseNumber (text).has_value()) << text;
}

} // namespace
