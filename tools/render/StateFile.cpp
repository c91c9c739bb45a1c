#include "render/StateFile.h"
#include "render/RenderError.h"

namespace sibrel::render
{
namespace
{

juce::String rootTagOf (const juce::MemoryBlock& block)
{
    const auto xml = juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());
    return xml != nullptr ? xml->getTagName() : juce::String();
}

} // namespace

void loadStateFile (juce::AudioProcessor& processor, const juce::File& file)
{
    const auto name = file.getFullPathName();
    if (! file.existsAsFile())
        throw RenderError (ExitCode::input, "state file not found: " + name);

    juce::MemoryBlock block;
    if (! file.loadFileAsData (block))
        throw RenderError (ExitCode::input, "cannot read state file " + name);

    // The processor ignores a block it cannot use without saying so; check first, against
    // the tag of the processor's own saved state, so a wrong file is an error, not a no-op.
    juce::MemoryBlock own;
    processor.getStateInformation (own);
    const auto tag = rootTagOf (block);
    if (tag.isEmpty() || ! tag.equalsIgnoreCase (rootTagOf (own)))
        throw RenderError (ExitCode::input, "not a saved " + processor.getName() + " state: " + name);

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
