/*
 * Runs all checks on the two possible outputs before anything is read or written. Neither output
 * may be the audio input or the --state file, the two may not name the same file, and each must
 * pass FileReplacement's existence and permission rules. Files are compared first after following
 * links, then by platform identity.
 */
#include "render/OutputTargets.h"
#include "render/FileReplacement.h"
#include "render/PlatformFiles.h"
#include "render/RenderError.h"

namespace sibrel::render
{
namespace
{

bool sameFile (const juce::File& a, const juce::File& b)
{
    // An empty name, as for standard input or an option not given, matches nothing.
    if (a == juce::File() || b == juce::File())
        return false;
    if (FileReplacement::followLinks (a) == FileReplacement::followLinks (b))
        return true;
    // Catches hard links and other spellings of one file; when the first file has no identity,
    // nothing matches.
    const auto identity = platform::identityOf (a);
    return identity && identity == platform::identityOf (b);
}

} // namespace

void checkOutputTargets (const Options& options)
{
    const struct
    {
        juce::File file;
        const char* name;
        const char* what;
    } outputs[] = {
        { options.output, "the output", "" },
        { options.saveStateFile, "--save-state", "state file " },
    };

    for (const auto& output : outputs)
    {
        if (output.file == juce::File())
            continue;
        for (const auto& input : { options.input, options.stateFile })
            if (sameFile (output.file, input))
                throw RenderError (ExitCode::usage, juce::String (output.name) + " would overwrite the input: "
                                                        + output.file.getFullPathName());
    }

    if (sameFile (options.output, options.saveStateFile))
        throw RenderError (ExitCode::usage, "--save-state and the output name the same file: "
                                                + options.saveStateFile.getFullPathName());

    for (const auto& output : outputs)
        if (output.file != juce::File())
            FileReplacement::checkTarget (output.file, options.force, output.what);
}

} // namespace sibrel::render
