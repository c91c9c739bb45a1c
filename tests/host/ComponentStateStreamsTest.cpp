// A valid state through the streams hosts really hand IComponent::setState: IBStream may serve
// any number of bytes per read, hosts report sizes their streams do not hold, and a stream can
// fail partway. The built VST3 must take the whole state or, when the stream fails before its
// end, refuse it with its settings kept; and the VST3 SDK's preset reader must hear of a
// refusal through the same door.

#include "ComponentHost.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

namespace
{

using namespace Steinberg;
using sibrel::test::Bytes;
using sibrel::test::Component;
using sibrel::test::playOneBlock;
using sibrel::test::StreamBehaviour;

/** Where `text` first occurs in `block`, or -1. */
int offsetOf (const juce::MemoryBlock& block, const std::string& text)
{
    const auto* begin = static_cast<const char*> (block.getData());
    const auto* end = begin + block.getSize();
    const auto* at = std::search (begin, end, text.begin(), text.end());
    return at == end ? -1 : (int) (at - begin);
}

/** A component state of the built plug-in with settings other than the defaults. */
Bytes otherState()
{
    Component source;
    EXPECT_NE (source.component, nullptr);
    auto* bands = source.instance->getParameters()[0];
    bands->setValueNotifyingHost (0.25f);
    playOneBlock (*source.instance);
    return source.state();
}

TEST (ComponentStateStreams, AValidStateLoadsWholeOrIsRefusedWhole)
{
    Component plugin;
    ASSERT_NE (plugin.component, nullptr);
    const auto defaults = plugin.state();
    const auto other = otherState();
    ASSERT_NE (other, defaults);
    const auto size = (int64) other.size();
    ASSERT_GT (size, 2000) << "a state this short does not show reads into the wrong place";

    const struct
    {
        const char* name;
        StreamBehaviour how;
        bool loads;
    } cases[] = {
        { "1 byte per read", { true, -1, 1 }, true },
        { "7 bytes per read", { true, -1, 7 }, true },
        { "64 bytes per read", { true, -1, 64 }, true },
        { "64 bytes per read, no size", { false, -1, 64 }, true },
        { "size reported as half", { true, size / 2 }, true },
        { "size reported as 1", { true, 1 }, true },
        { "size reported as 1, 7 bytes per read", { true, 1, 7 }, true },
        { "size reported as one more", { true, size + 1 }, true },
        { "size reported as double, 64 bytes per read", { true, size * 2, 64 }, true },
        { "its end answered with an error", { true, -1, 0, -1, true }, true },
        { "fails midway", { true, -1, 64, (int) size / 128 }, false },
        { "fails midway, size reported as half", { true, size / 2, 64, (int) size / 128 }, false },
        { "fails midway, no size", { false, -1, 64, (int) size / 128 }, false },
        { "fails on its second read", { true, -1, (int32) size / 2, 1 }, false },
        { "fails on its first read", { true, -1, 0, 0 }, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ASSERT_EQ (plugin.setState (defaults), kResultTrue);
        EXPECT_EQ (plugin.setState (other, c.how), c.loads ? kResultTrue : kResultFalse);
        EXPECT_EQ (plugin.state(), c.loads ? other : defaults);
    }
}

/** A damaged .vstpreset through JUCE's VST3 hosting, which reads it with the SDK's
    PresetFile::loadPreset: a component state the plug-in refuses makes the load fail. */
TEST (ComponentStateStreams, TheSdkPresetReaderHearsOfARefusal)
{
    Component plugin;
    ASSERT_NE (plugin.component, nullptr);
    const auto defaults = plugin.state();

    const auto preset = sibrel::test::savedPreset (*plugin.instance);
    const auto root = offsetOf (preset, "<OrvanelSibrelState");
    const auto firstParam = offsetOf (preset, "<PARAM");
    const auto framing = offsetOf (preset, "VC2!");
    ASSERT_GE (framing, 48);
    ASSERT_GT (root, framing);
    ASSERT_GT (firstParam, root);

    // The chunk list stays as it was: only bytes inside the component state change.
    const auto damaged = [&] (int at, const char* replacement)
    {
        auto copy = preset;
        copy.copyFrom (replacement, at, std::strlen (replacement));
        return copy;
    };
    const struct
    {
        const char* name;
        juce::MemoryBlock file;
        bool loads;
    } cases[] = {
        { "the plug-in's own preset", preset, true },
        { "another root", damaged (root + 1, "OtherPlugin"), false },
        { "junk in the XML", damaged (firstParam, "\x01\x02<<&&&\"\"\"\x7f\xff"), false },
        { "another framing", damaged (framing, "XXXX"), false },
    };

    auto* bands = plugin.instance->getParameters()[0];
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        bands->setValueNotifyingHost (0.75f);
        playOneBlock (*plugin.instance);
        const auto before = plugin.state();
        ASSERT_NE (before, defaults);
        EXPECT_EQ (sibrel::test::loadPreset (*plugin.instance, c.file), c.loads);
        EXPECT_EQ (plugin.state(), c.loads ? defaults : before);
    }
}

} // namespace
