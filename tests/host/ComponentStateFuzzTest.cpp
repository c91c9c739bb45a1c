// Hostile state blocks through the door a host uses: IComponent::setState on the built VST3,
// with a stream of the host's own. Blocks come from projects, presets and shared sessions, so
// the wrapper's framing (JUCE's private-data trailer and its size field) is outside input just
// as our XML is. Every block must leave the plug-in alive; a block whose sizes do not fit, or
// whose own part the plug-in refuses, must be answered as refused, with the settings kept.

#include "ComponentHost.h"
#include "support/SeededRandom.h"

#include "plugin/StateFormat.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace
{

using namespace Steinberg;

using sibrel::test::Bytes;
using sibrel::test::Component;
using sibrel::test::StreamBehaviour;

constexpr const char* privateDataMark = "JUCEPrivateData";
constexpr size_t markLength = 15;

void appendInt64 (Bytes& bytes, uint64_t value)
{
    for (int i = 0; i < 8; ++i)
        bytes.push_back ((char) (value >> (8 * i)));
}

/** What JUCE's wrapper hands the plug-in from a block: all of it, or the part before JUCE's
    private-data trailer; nothing when the trailer's size field does not fit the block. */
std::optional<Bytes> ownPartOf (const Bytes& block)
{
    const auto size = block.size();
    if (size < markLength + 8 || std::memcmp (block.data() + size - markLength, privateDataMark, markLength) != 0)
        return block;
    uint64_t privateSize = 0;
    std::memcpy (&privateSize, block.data() + size - markLength - 8, 8);
    if (size < markLength + 16 || privateSize > size - markLength - 16)
        return std::nullopt;
    return Bytes (block.begin(), block.end() - (std::ptrdiff_t) (markLength + 16 + privateSize));
}

/** Whether the plug-in takes the block: its trailer fits and the plug-in's loader accepts the rest. */
bool isTaken (const Bytes& block)
{
    const auto own = ownPartOf (block);
    return own.has_value() && ! own->empty() && sibrel::state::load (own->data(), (int) own->size()).has_value();
}

/** `block` followed by a trailer whose size field says `claimed`, around `privateBytes` bytes. */
Bytes withTrailer (Bytes block, size_t privateBytes, uint64_t claimed)
{
    appendInt64 (block, 0);
    block.insert (block.end(), privateBytes, '\x01');
    appendInt64 (block, claimed);
    block.insert (block.end(), privateDataMark, privateDataMark + markLength);
    return block;
}

/** XML framed as the plug-in frames its own: magic, the text's length, the text and a zero. */
Bytes framed (const std::string& text, uint32_t declaredLength)
{
    Bytes block{ 'V', 'C', '2', '!' };
    for (int i = 0; i < 4; ++i)
        block.push_back ((char) (declaredLength >> (8 * i)));
    block.insert (block.end(), text.begin(), text.end());
    block.push_back (0);
    return block;
}

Bytes framed (const std::string& text) { return framed (text, (uint32_t) text.size()); }

TEST (ComponentState, TrailerSizesThatDoNotFitAreRefusedWithTheSettingsKept)
{
    Component plugin;
    ASSERT_NE (plugin.component, nullptr);
    const auto own = *ownPartOf (plugin.state());

    // What the block before the trailer may be: the plug-in's own, and the review's crafted ones
    // (a length field far beyond the block, an unterminated comment or CDATA section).
    const std::vector<std::pair<const char*, Bytes>> fronts = {
        { "own block", own },
        { "huge length field", framed ("<OrvanelSibrelState><PARAM id=\"bands\" value=\"3\"/>", 0x0ffffff0u) },
        { "unterminated comment", framed ("<OrvanelSibrelState><!-- <PARAM id=\"bands\" value=\"3\"/>") },
        { "unterminated CDATA", framed ("<OrvanelSibrelState><![CDATA[ <PARAM id=\"bands\"") },
        { "empty", {} },
    };

    const auto expected = plugin.state();
    for (const auto& [frontName, front] : fronts)
        for (const size_t privateBytes : { (size_t) 0, (size_t) 40 })
        {
            const auto length = front.size() + 31 + privateBytes;
            const uint64_t claims[] = { length - 30,   length - 23,        length,
                                        length + 1,    (uint64_t) 1 << 31, (uint64_t) 1 << 63,
                                        ~(uint64_t) 0, ~(uint64_t) 0 - 22, (uint64_t) 0 - length };
            for (const auto claimed : claims)
            {
                SCOPED_TRACE (std::string (frontName) + ", " + std::to_string (privateBytes)
                              + " private bytes, size field " + std::to_string (claimed));
                const auto block = withTrailer (front, privateBytes, claimed);
                for (const bool sizeable : { true, false })
                    EXPECT_EQ (plugin.setState (block, { sizeable }), kResultFalse);
                EXPECT_EQ (plugin.state(), expected) << "the settings changed";
            }
        }

    // A trailer that fits still works, whatever its private data holds.
    auto other = Component();
    ASSERT_NE (other.component, nullptr);
    const auto block =
        withTrailer (framed ("<OrvanelSibrelState><PARAM id=\"bands\" value=\"3\"/></OrvanelSibrelState>"), 7, 7);
    EXPECT_EQ (other.setState (block), kResultTrue);
    EXPECT_NE (other.state(), expected) << "a fitting block was not applied";
}

/** A .vstpreset file's bytes: the header naming the class, `data` from offset 48, then the chunk
    list with `entryCount` in its header and the entries given (each its ID, offset and size). */
struct PresetEntry
{
    const char* id;
    uint64_t offset, size;
};

Bytes presetFile (const Bytes& data, uint32_t entryCount, const std::vector<PresetEntry>& entries)
{
    const std::string classId = "ABCDEF019182FAEB4B72766E5362726C";
    Bytes file{ 'V', 'S', 'T', '3', 1, 0, 0, 0 };
    file.insert (file.end(), classId.begin(), classId.end());
    appendInt64 (file, 48 + data.size());
    file.insert (file.end(), data.begin(), data.end());
    file.insert (file.end(), { 'L', 'i', 's', 't' });
    for (int i = 0; i < 4; ++i)
        file.push_back ((char) (entryCount >> (8 * i)));
    for (const auto& entry : entries)
    {
        file.insert (file.end(), entry.id, entry.id + 4);
        appendInt64 (file, entry.offset);
        appendInt64 (file, entry.size);
    }
    return file;
}

/** Blocks from damaged projects and presets, each through a host's stream: every one is
    answered as refused, and the plug-in keeps its settings. */
TEST (ComponentState, RefusedBlocksAreAnsweredAsRefused)
{
    sibrel::test::SeededRandom random;
    Component plugin;
    ASSERT_NE (plugin.component, nullptr);
    const auto valid = plugin.state();
    const auto own = *ownPartOf (valid);
    const auto trailer = Bytes (valid.begin() + (std::ptrdiff_t) own.size(), valid.end());

    Bytes junk (200);
    for (auto& c : junk)
        c = (char) random.integer (0, 255);
    const auto withValidTrailer = [&] (Bytes block)
    {
        block.insert (block.end(), trailer.begin(), trailer.end());
        return block;
    };
    const auto wrongRoot = framed (R"(<OtherPluginState><PARAM id="bands" value="3"/></OtherPluginState>)");
    const auto notXml = framed ("bands = 3");
    auto cutXml = valid;
    cutXml.erase (cutXml.begin() + (std::ptrdiff_t) own.size() / 2,
                  cutXml.begin() + (std::ptrdiff_t) own.size() / 2 + 40);

    const auto preset = sibrel::test::savedPreset (*plugin.instance);
    ASSERT_GT (preset.getSize(), 48u);
    const auto* presetBytes = static_cast<const char*> (preset.getData());

    StreamBehaviour failsOnSecondRead;
    failsOnSecondRead.bytesPerRead = (int32) valid.size() / 2;
    failsOnSecondRead.failingRead = 1;

    const struct
    {
        const char* name;
        Bytes block;
        StreamBehaviour how;
    } cases[] = {
        { "200 bytes of junk", junk, {} },
        { "own framing, another root", wrongRoot, {} },
        { "own framing, another root, with a trailer", withValidTrailer (wrongRoot), {} },
        { "own framing, not XML", notXml, {} },
        { "own framing, not XML, with a trailer", withValidTrailer (notXml), {} },
        { "preset header, no entries", presetFile ({}, 0, {}), {} },
        { "preset header, only a Cont entry", presetFile (own, 1, { { "Cont", 48, own.size() } }), {} },
        { "preset header, 2^31 entries", presetFile (own, 0x80000000u, { { "Comp", 48, own.size() } }), {} },
        { "a whole .vstpreset", Bytes (presetBytes, presetBytes + preset.getSize()), {} },
        { "valid state, 40 bytes cut from its XML", cutXml, {} },
        { "valid state, the stream fails on its second read", valid, failsOnSecondRead },
        { "empty", {}, {} },
        { "trailer size beyond the block", withTrailer (own, 0, valid.size()), {} },
    };

    // Settings that differ from the defaults, so a block that resets them shows.
    const auto three =
        withTrailer (framed (R"(<OrvanelSibrelState><PARAM id="bands" value="3"/></OrvanelSibrelState>)"), 0, 0);
    ASSERT_EQ (plugin.setState (three), kResultTrue);
    const auto expected = plugin.state();
    ASSERT_NE (expected, valid);

    for (const auto& c : cases)
        for (const bool sizeable : { true, false })
        {
            SCOPED_TRACE (std::string (c.name) + (sizeable ? ", sizeable stream" : ", plain stream"));
            auto how = c.how;
            how.sizeable = sizeable;
            EXPECT_EQ (plugin.setState (c.block, how), kResultFalse);
            EXPECT_EQ (plugin.state(), expected) << "the settings changed";
        }

    // The same state served whole is taken.
    EXPECT_EQ (plugin.setState (valid), kResultTrue);
    EXPECT_EQ (plugin.state(), valid);
}

std::string repeated (int count, const std::function<std::string (int)>& piece)
{
    std::string text;
    for (int n = 0; n < count; ++n)
        text += piece (n);
    return text;
}

/** Content a block carries besides this plug-in's own, through the host's door: the state saved
    afterwards is the one saved after the same values without it, and a block far larger than
    any state the plug-in writes is refused whole, the settings kept. */
TEST (ComponentState, OnlyWhatThePluginKnowsIsKept)
{
    Component plugin;
    ASSERT_NE (plugin.component, nullptr);
    const auto own = *ownPartOf (plugin.state());
    std::string text (own.data() + 8, own.size() - 9);
    const std::string bands = "<PARAM id=\"bands\" value=\"";
    const auto at = text.find (bands);
    ASSERT_NE (at, std::string::npos);
    const auto valueAt = at + bands.size();
    text.replace (valueAt, text.find ('"', valueAt) - valueAt, "3"); // away from the defaults

    const std::string end = "</OrvanelSibrelState>";
    const struct
    {
        const char* what;
        std::string mark, replacement; // in the text, the first `mark` becomes `replacement`
        bool refused;
    } cases[] = {
        { "extra attributes on a parameter", "/>",
          repeated (3000, [] (int n) { return " a" + std::to_string (n) + "=\"1\""; }) + "/>", false },
        { "unknown parameter elements", end,
          repeated (1000, [] (int n) { return "<PARAM id=\"x" + std::to_string (n) + "\" value=\"0\"/>"; }) + end,
          false },
        { "a later version's parameters appended", end, "<PARAM id=\"stereoLink\" value=\"1\"/>" + end, false },
        { "larger than any state the plug-in writes", "<PARAM", "<!--" + std::string (1 << 20, 'x') + "--><PARAM",
          true },
    };

    const auto before = plugin.state();
    ASSERT_EQ (plugin.setState (framed (text)), kResultTrue);
    const auto expected = plugin.state();
    ASSERT_NE (expected, before) << "the plain block was not applied";

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto crafted = text;
        crafted.replace (crafted.find (c.mark), c.mark.size(), c.replacement);
        ASSERT_EQ (plugin.setState (before), kResultTrue);
        EXPECT_EQ (plugin.setState (framed (crafted)), c.refused ? kResultFalse : kResultTrue);
        EXPECT_EQ (plugin.state(), c.refused ? before : expected);
    }
}

/** Seeded blocks of every kind through streams of every kind: each is answered as loaded exactly
    when the plug-in takes it, a refused one leaves the settings as they were, and a saved state
    taken afterwards always loads back. */
TEST (ComponentState, FuzzThroughSetState)
{
    sibrel::test::SeededRandom random;
    Component plugin;
    ASSERT_NE (plugin.component, nullptr);
    const auto valid = plugin.state();
    const auto own = *ownPartOf (valid);
    const std::string ownText (own.data() + 8, own.size() - 9);

    const char* junk[] = { "<!DOCTYPE a [<!ENTITY a \"&a;&a;\">]>",
                           "&a;",
                           "<!ENTITY e SYSTEM \"file:///etc/passwd\">",
                           "<!--",
                           "<![CDATA[",
                           "<?pi?>",
                           "\"",
                           "<",
                           "nan",
                           "1e999",
                           privateDataMark,
                           "VST3",
                           "CcnK",
                           "VstW" };

    auto randomBytes = [&] (size_t n)
    {
        Bytes b (n);
        for (auto& c : b)
            c = (char) random.integer (0, 255);
        return b;
    };

    constexpr int iterations = 1500;
    int accepted = 0;
    for (int iteration = 0; iteration < iterations; ++iteration)
    {
        Bytes block;
        switch (iteration % 6)
        {
            case 0: // the whole component state cut anywhere
                block = Bytes (valid.begin(), valid.begin() + random.integer (0, (int) valid.size()));
                break;
            case 1: // bytes flipped anywhere, the trailer's size field included
                block = valid;
                for (int flips = random.integer (1, 6); --flips >= 0;)
                {
                    const bool inTrailer = random.integer (0, 1) == 1;
                    const auto at = inTrailer ? block.size() - markLength - 8 + (size_t) random.integer (0, 7)
                                              : (size_t) random.integer (0, (int) block.size() - 1);
                    block[at] ^= (char) (1 << random.integer (0, 7));
                }
                break;
            case 2: // a random trailer size around the block's own size
            {
                const auto front = Bytes (own.begin(), own.begin() + random.integer (0, (int) own.size()));
                const auto privateBytes = (size_t) random.integer (0, 64);
                const auto length = (int64_t) (front.size() + 31 + privateBytes);
                block = withTrailer (front, privateBytes, (uint64_t) (length + random.integer (-40, 40)));
                break;
            }
            case 3: // other formats' headers in front of random bytes
            {
                const char* headers[] = { "VST3", "CcnK", "VstW", "VC2!", "VC2!E" };
                const std::string header = headers[random.integer (0, 4)];
                block = Bytes (header.begin(), header.end());
                const auto rest = randomBytes ((size_t) random.integer (0, 400));
                block.insert (block.end(), rest.begin(), rest.end());
                if (random.integer (0, 1) == 1)
                    block = withTrailer (block, 0, (uint64_t) random.bits32());
                break;
            }
            case 4: // hostile XML in valid framing, with or without a trailer
            {
                std::string text = ownText;
                for (int edits = random.integer (1, 4); --edits >= 0;)
                    text.insert ((size_t) random.integer (0, (int) text.size()),
                                 junk[random.integer (0, (int) std::size (junk) - 1)]);
                block = framed (text);
                if (random.integer (0, 1) == 1)
                    block = withTrailer (block, 0, 0);
                break;
            }
            default: // pure noise
                block = randomBytes ((size_t) random.integer (0, 200));
                break;
        }

        StreamBehaviour how;
        how.sizeable = random.integer (0, 3) != 0;
        how.reportedSize = random.integer (0, 4) == 0 ? random.integer (1, 100000) : -1;
        how.bytesPerRead = random.integer (0, 2) == 0 ? random.integer (1, 300) : 0;

        const auto before = plugin.state();
        const bool taken = isTaken (block);
        ASSERT_EQ (plugin.setState (block, how), taken ? kResultTrue : kResultFalse) << "iteration " << iteration;
        accepted += taken ? 1 : 0;

        const auto now = plugin.state();
        ASSERT_FALSE (now.empty()) << "iteration " << iteration;
        if (! taken)
        {
            ASSERT_EQ (now, before) << "iteration " << iteration << ": a refused block changed the settings";
        }
        ASSERT_EQ (plugin.setState (now), kResultTrue)
            << "iteration " << iteration << ": its own state no longer loads";
    }
    std::printf ("[          ] %d blocks through IComponent::setState, %d of them taken\n", iterations, accepted);
}

} // namespace
