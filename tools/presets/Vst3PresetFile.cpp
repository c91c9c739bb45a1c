#include "presets/Vst3PresetFile.h"

namespace sibrel::presets
{
namespace
{

constexpr const char* jucePrivateDataMarker = "JUCEPrivateData";

juce::String hexOfCode (const juce::String& code)
{
    jassert (code.length() == 4);
    juce::String hex;
    for (int i = 0; i < 4; ++i)
        hex << juce::String::toHexString ((int) code[i]).paddedLeft ('0', 2);
    return hex.toUpperCase();
}

/** A chunk's entry in the list at the end of the file: its four-letter ID, where it starts
    and how long it is. The format stores numbers little-endian. */
void writeListEntry (juce::MemoryOutputStream& out, const char* id, juce::int64 offset, juce::int64 size)
{
    out.write (id, 4);
    out.writeInt64 (offset);
    out.writeInt64 (size);
}

} // namespace

juce::String componentClassId (const juce::String& manufacturerCode, const juce::String& pluginCode)
{
    return "ABCDEF019182FAEB" + hexOfCode (manufacturerCode) + hexOfCode (pluginCode);
}

juce::MemoryBlock componentState (const juce::MemoryBlock& processorState)
{
    juce::MemoryOutputStream out;
    out << processorState;
    out.writeInt64 (0); // the field JUCE writes before its private data, of which there is none
    out.writeInt64 (0); // the private data's size
    out << jucePrivateDataMarker;
    return out.getMemoryBlock();
}

juce::MemoryBlock vst3PresetFile (const juce::String& classId, const juce::MemoryBlock& processorState)
{
    jassert (classId.length() == 32);
    const auto component = componentState (processorState);
    constexpr juce::int64 headerSize = 4 + 4 + 32 + 8;
    const auto componentEnd = headerSize + (juce::int64) component.getSize();

    juce::MemoryOutputStream out;
    out.write ("VST3", 4);
    out.writeInt (1); // format version
    out.write (classId.toRawUTF8(), 32);
    out.writeInt64 (componentEnd); // where the chunk list starts: after the last (empty) chunk
    out << component;

    out.write ("List", 4);
    out.writeInt (2);
    writeListEntry (out, "Comp", headerSize, (juce::int64) component.getSize());
    writeListEntry (out, "Cont", componentEnd, 0);
    return out.getMemoryBlock();
}

} // namespace sibrel::presets
