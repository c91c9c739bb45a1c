#include "render/StateFile.h"
#include "render/PlatformFiles.h"
#include "render/RenderError.h"

#include "plugin/StateFormat.h"

#include <cstring>

namespace sibrel::render
{
void loadStateFile (juce::AudioProcessor& processor, const juce::File& file)
{
    const auto name = file.getFullPathName();
    if (! file.existsAsFile())
        throw RenderError (ExitCode::input, "state file not found: " + name);
    if (! platform::isRegularFile (file))
        throw RenderError (ExitCode::input, "the state file is not a regular file (a device or a pipe?): " + name);

    // Never more than the loader accepts, plus a byte to tell a larger file: the size a file
    // reports may be a sparse giant's, or change while it is read.
    juce::FileInputStream stream (file);
    juce::MemoryBlock block;
    if (! stream.failedToOpen())
        stream.readIntoMemoryBlock (block, sibrel::state::maxBlockBytes + 1);
    if (stream.failedToOpen() || stream.getStatus().failed())
        throw RenderError (ExitCode::input, "cannot read state file " + name);

    const juce::String presetAdvice ("use --preset NAME for a factory preset, or a state saved with --save-state");
    if (block.getSize() >= 4 && std::memcmp (block.getData(), "VST3", 4) == 0)
        throw RenderError (ExitCode::input, name + " is a VST3 preset file, not a saved state: " + presetAdvice);

    // The processor ignores a block it cannot use without saying so. A state file comes from
    // anywhere, so it is judged first by the same guarded loader the processor uses (nothing
    // else parses it), and a block that loader refuses is an error, not a render with defaults.
    juce::String whyRefused;
    if (! sibrel::state::load (block.getData(), (int) block.getSize(), &whyRefused))
        throw RenderError (ExitCode::input,
                           "not a saved " + processor.getName() + " state: " + name + " (" + whyRefused + ")");

    processor.setStateInformation (block.getData(), (int) block.getSize());
}

std::unique_ptr<FileReplacement> writeStateFile (juce::AudioProcessor& processor, const juce::File& file,
                                                 bool replaceExisting)
{
    juce::MemoryBlock block;
    processor.getStateInformation (block);

    auto replacement = std::make_unique<FileReplacement> (file, replaceExisting, "state file ");
    const auto stream = replacement->createStream();
    const bool written = stream->write (block.getData(), block.getSize());
    stream->flush();
    if (! written || stream->getStatus().failed())
        replacement->fail ("the disk refused it (full?)");
    return replacement;
}

void saveStateFile (juce::AudioProcessor& processor, const juce::File& file, bool replaceExisting)
{
    writeStateFile (processor, file, replaceExisting)->commit();
}

} // namespace sibrel::render
