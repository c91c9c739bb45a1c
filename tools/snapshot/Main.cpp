// sibrel-snapshot: draws the plug-in's window into a PNG without a screen, after a few seconds
// of a test signal so the meters show; for the README's picture and for looking at a setting.

#include "render/FileReplacement.h"
#include "render/PlatformFiles.h"
#include "render/RenderError.h"
#include "snapshot/EditorSnapshot.h"

#include <iostream>

namespace
{

using namespace sibrel::render;
using sibrel::snapshot::SnapshotRequest;

const char* const usage =
    R"(usage: sibrel-snapshot [options] OUTPUT.png

Draws the plug-in's window as it looks after a test signal has played through it.

  --set ID=VALUE   a parameter in its own units or choice text (repeatable; see sibrel-render --list)
  --state FILE     start from a saved state (a host's block or sibrel-render --save-state)
  --language L     en, zh or ja (default: the state's, else en)
  --about          the About panel instead of the main panel
  --signal SECONDS test signal before drawing, 0 to 60 (default 2)
  --rate HZ        the host's sample rate, 8000 to 384000 (default 48000)
  --scale S        the screen's scaling, 1 to 4 (default 1; 2 draws a 200 % screen's 1920 x 1132)
  -f, --force      replace OUTPUT.png if it exists
  -h, --help       this text
)";

// languageGiven tells an explicit --language en apart from the default 0.
struct Arguments
{
    SnapshotRequest request;
    juce::File output;
    bool force = false, languageGiven = false;
};

double numberIn (const juce::String& option, const juce::String& text, double low, double high)
{
    const auto trimmed = text.trim();
    // Only digits and dots pass, so signs and exponents are refused. The bounds are inclusive.
    if (trimmed.isEmpty() || ! trimmed.containsOnly ("0123456789.") || trimmed.getDoubleValue() < low
        || trimmed.getDoubleValue() > high)
        throw RenderError (ExitCode::usage, option + " takes a number from " + juce::String (low) + " to "
                                                + juce::String (high) + ", not '" + text + "'");
    return trimmed.getDoubleValue();
}

Arguments parse (const juce::StringArray& args)
{
    Arguments a;
    for (int i = 0; i < args.size(); ++i)
    {
        const auto& arg = args[i];
        // Consumes the next argument by advancing i, so a value is never parsed as an option;
        // fails when the option comes last.
        auto value = [&]
        {
            if (i + 1 >= args.size())
                throw RenderError (ExitCode::usage, arg + " needs a value");
            return args[++i];
        };
        if (arg == "--set")
        {
            const auto setting = value();
            if (! setting.containsChar ('='))
                throw RenderError (ExitCode::usage, "--set takes ID=VALUE, not '" + setting + "'");
            // Splits at the first '=', so "id=a=b" sets id to "a=b".
            a.request.settings.push_back ({ setting.upToFirstOccurrenceOf ("=", false, false).trim(),
                                            setting.fromFirstOccurrenceOf ("=", false, false).trim() });
        }
        else if (arg == "--state")
            a.request.stateFile = juce::File::getCurrentWorkingDirectory().getChildFile (value());
        else if (arg == "--language")
        {
            const auto code = value();
            const int language = juce::StringArray ({ "en", "zh", "ja" }).indexOf (code);
            if (language < 0)
                throw RenderError (ExitCode::usage, "--language takes en, zh or ja, not '" + code + "'");
            a.request.language = language;
            a.languageGiven = true;
        }
        else if (arg == "--about")
            a.request.about = true;
        else if (arg == "--signal")
            a.request.signalSeconds = numberIn (arg, value(), 0.0, 60.0);
        else if (arg == "--rate")
            a.request.sampleRate = numberIn (arg, value(), 8000.0, 384000.0);
        else if (arg == "--scale")
            a.request.scale = (float) numberIn (arg, value(), 1.0, 4.0);
        else if (arg == "-f" || arg == "--force")
            a.force = true;
        else if (arg.startsWith ("-") && arg != "-")
            throw RenderError (ExitCode::usage, "unknown option " + arg);
        else if (a.output != juce::File())
            throw RenderError (ExitCode::usage, "one output file only");
        else
            a.output = juce::File::getCurrentWorkingDirectory().getChildFile (arg);
    }
    if (a.output == juce::File())
        throw RenderError (ExitCode::usage, "no output file given");
    return a;
}

void writePng (const juce::Image& image, const juce::File& target, bool force)
{
    // The picture goes to the replacement's temporary file and takes the target's name only at
    // commit.
    FileReplacement replacement (target, force, "output ");
    {
        // Scoped so the stream is destroyed, closing the file, before commit.
        auto stream = replacement.createStream();
        juce::PNGImageFormat png;
        if (stream == nullptr || ! png.writeImageToStream (image, *stream))
            replacement.fail ("cannot write the picture");
        // Flushing first lets a write error show in the status before the file is committed.
        stream->flush();
        if (stream->getStatus().failed())
            replacement.fail ("cannot write the picture: " + stream->getStatus().getErrorMessage());
    }
    replacement.commit();
}

int run (const juce::StringArray& args)
{
    // Help anywhere among the arguments wins, even over arguments that would not parse.
    if (args.contains ("-h") || args.contains ("--help"))
    {
        std::cout << usage;
        return 0;
    }
    auto a = parse (args);
    if (a.request.stateFile != juce::File())
    {
        const auto state = platform::identityOf (a.request.stateFile);
        const auto output = platform::identityOf (a.output);
        // When either identity is unavailable, the comparison is skipped.
        if (state && output && *state == *output)
            throw RenderError (ExitCode::usage, "the output is the state file; refusing to write over it");
    }
    // Checked before rendering, so a refused target fails before any rendering is done.
    FileReplacement::checkTarget (a.output, a.force, "output ");

    if (! a.languageGiven)
        a.request.language = -1; // keep the state's language
    writePng (sibrel::snapshot::renderEditor (a.request), a.output, a.force);
    std::cout << "wrote " << a.output.getFullPathName() << "\n";
    return 0;
}

} // namespace

int main (int argc, char** argv)
{
    // JUCE's GUI subsystem stays set up for the program's lifetime, since the editor and image
    // code run on it.
    juce::ScopedJuceInitialiser_GUI juce;
    juce::StringArray args;
    // Arguments from argv[1] on, decoded as UTF-8.
    for (int i = 1; i < argc; ++i)
        args.add (juce::String::fromUTF8 (argv[i]));
    try
    {
        return run (args);
    }
    catch (const RenderError& e)
    {
        std::cerr << "sibrel-snapshot: " << e.what() << "\n";
        // The RenderError's code becomes the exit status; other exceptions are not caught here.
        return static_cast<int> (e.code);
    }
}
