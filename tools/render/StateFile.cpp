#include "render/StateFile.h"
#include "render/RenderError.h"

#include "plugin/StateFormat.h"

#include <limits>

namespace sibrel::render
{
void loadStateFile (juce::AudioProcessor& processor, const juce::File& file)
{
    const auto name = file.getFullPathName();
    if (! file.existsAsFile())
        throw RenderError (ExitCode::input, "state file not found: " + name);

    juce::MemoryBlock block;
    if (! file.loadFileAsData (block))
        throw RenderError (ExitCode::input, "cannot read state file " + name);

    // The processor ignores a block it cannot use without saying so. A state file comes from
    // anywhere, so it is judged first by the same guarded loader the processor uses (nothing
    // else parses it), and a block that loader refuses is an error, not a render with defaults.
    juce::String whyRefused;
    if (block.getSize() > (size_t) std::numeric_limits<int>::max()
        || ! sibrel::state::load (block.getData(), (int) block.getSize(), &whyRefused))
        throw RenderError (ExitCode::input, "not a saved " + processor.getName() + " state: " + name + " ("
                                                + (whyRefused.isEmpty() ? juce::String ("too large") : whyRefused)
                                                + ")");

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
