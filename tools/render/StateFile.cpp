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

void saveStateFile (juce::AudioProcessor& processor, const juce::File& file)
{
    juce::MemoryBlock block;
    processor.getStateInformation (block);

    // replaceWithData writes a temporary file and renames it, so a failure leaves no half file.
    if (! file.getParentDirectory().isDirectory() || ! file.replaceWithData (block.getData(), block.getSize()))
        throw RenderError (ExitCode::output, "cannot write state file " + file.getFullPathName());
}

} // namespace sibrel::render
