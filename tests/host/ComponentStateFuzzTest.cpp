// Hostile state blocks through the door a host uses: IComponent::setState on the built VST3,
// with a stream of the host's own. Blocks come from projects, presets and shared sessions, so
// the wrapper's framing (JUCE's private-data trailer and its size field) is outside input just
// as our XML is. Every block must leave the plug-in alive; a block whose sizes do not fit must
// be refused whole, with the settings kept.

#include "HostedPlugin.h"
#include "support/SeededRandom.h"

#include <pluginterfaces/base/ibstream.h>
#include <pluginterfaces/vst/ivstcomponent.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace
{

using namespace Steinberg;
using Bytes = std::vector<char>;

// The SDK's interfaces have no virtual destructors; objects are never deleted through them here.
JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wnon-virtual-dtor")

/** A host's stream over a byte array: seekable, and sizeable or not (JUCE's wrapper reads the
    two kinds along different paths). A sizeable stream may also report a size it does not hold,
    as some hosts do. Lives on the stack: reference counts are only counted. */
class HostStream : public IBStream, public ISizeableStream
{
public:
    HostStream (Bytes content, bool isSizeable, int64 claimedSize = -1)
        : bytes (std::move (content)), sizeable (isSizeable),
          reportedSize (claimedSize < 0 ? (int64) bytes.size() : claimedSize)
    {
    }

    virtual ~HostStream() = default;

    tresult PLUGIN_API queryInterface (const TUID iid, void** obj) override
    {
        if (FUnknownPrivate::iidEqual (iid, FUnknown::iid) || FUnknownPrivate::iidEqual (iid, IBStream::iid))
            return found (static_cast<IBStream*> (this), obj);
        if (sizeable && FUnknownPrivate::iidEqual (iid, ISizeableStream::iid))
            return found (static_cast<ISizeableStream*> (this), obj);
        *obj = nullptr;
        return kNoInterface;
    }

    uint32 PLUGIN_API addRef() override { return (uint32) ++references; }
    uint32 PLUGIN_API release() override { return (uint32) --references; }

    tresult PLUGIN_API read (void* buffer, int32 numBytes, int32* numBytesRead) override
    {
        const auto available = (int64) bytes.size() - position;
        const auto n = (int32) std::max<int64> (0, std::min<int64> (numBytes, available));
        if (n > 0)
            std::memcpy (buffer, bytes.data() + position, (size_t) n);
        position += n;
        if (numBytesRead != nullptr)
            *numBytesRead = n;
        return kResultTrue;
    }

    tresult PLUGIN_API write (void*, int32, int32*) override { return kNotImplemented; }

    tresult PLUGIN_API seek (int64 pos, int32 mode, int64* result) override
    {
        const auto base = mode == kIBSeekSet ? 0 : mode == kIBSeekCur ? position : (int64) bytes.size();
        if (base + pos < 0 || base + pos > (int64) bytes.size())
            return kInvalidArgument;
        position = base + pos;
        if (result != nullptr)
            *result = position;
        return kResultTrue;
    }

    tresult PLUGIN_API tell (int64* pos) override
    {
        *pos = position;
        return kResultTrue;
    }

    tresult PLUGIN_API getStreamSize (int64& size) override
    {
        size = reportedSize;
        return kResultTrue;
    }

    tresult PLUGIN_API setStreamSize (int64) override { return kNotImplemented; }

    Bytes bytes;

private:
    tresult found (void* interface, void** obj)
    {
        *obj = interface;
        addRef();
        return kResultOk;
    }

    const bool sizeable;
    const int64 reportedSize;
    int64 position = 0;
    int references = 1;
};

JUCE_END_IGNORE_WARNINGS_GCC_LIKE

/** The plug-in's component as JUCE's VST3 hosting holds it. */
struct Component
{
    Component() : instance (sibrel::test::load())
    {
        if (instance == nullptr)
            return;
        struct Visitor : juce::ExtensionsVisitor
        {
            void visitVST3Client (const VST3Client& client) override { component = client.getIComponentPtr(); }
            Vst::IComponent* component = nullptr;
        } visitor;
        instance->getExtensions (visitor);
        component = visitor.component;
    }

    Bytes state() const
    {
        struct Sink : HostStream
        {
            using HostStream::HostStream;
            tresult PLUGIN_API write (void* buffer, int32 numBytes, int32* written) override
            {
                bytes.insert (bytes.end(), static_cast<char*> (buffer), static_cast<char*> (buffer) + numBytes);
                if (written != nullptr)
                    *written = numBytes;
                return kResultTrue;
            }
        } sink ({}, true);
        EXPECT_EQ (component->getState (&sink), kResultTrue);
        return sink.bytes;
    }

    tresult setState (const Bytes& block, bool sizeable = true, int64 claimedSize = -1)
    {
        HostStream stream (block, sizeable, claimedSize);
        return component->setState (&stream);
    }

    std::unique_ptr<juce::AudioPluginInstance> instance;
    Vst::IComponent* component = nullptr;
};

constexpr const char* privateDataMark = "JUCEPrivateData";
constexpr size_t markLength = 15;

void appendInt64 (Bytes& bytes, uint64_t value)
{
    for (int i = 0; i < 8; ++i)
        bytes.push_back ((char) (value >> (8 * i)));
}

/** The plug-in's own block inside a state as JUCE's wrapper writes it. */
Bytes ownBlockOf (const Bytes& componentState)
{
    const auto* bytes = componentState.data();
    const auto size = componentState.size();
    uint64_t privateSize = 0;
    std::memcpy (&privateSize, bytes + size - markLength - 8, 8);
    return Bytes (bytes, bytes + size - markLength - 16 - privateSize);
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
    const auto own = ownBlockOf (plugin.state());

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
                    EXPECT_EQ (plugin.setState (block, sizeable), kResultFalse);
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
    const auto own = ownBlockOf (plugin.state());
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
    plugin.setState (framed (text));
    const auto expected = plugin.state();
    ASSERT_NE (expected, before) << "the plain block was not applied";

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto crafted = text;
        crafted.replace (crafted.find (c.mark), c.mark.size(), c.replacement);
        plugin.setState (before);
        plugin.setState (framed (crafted));
        EXPECT_EQ (plugin.state(), c.refused ? before : expected);
    }
}

/** Seeded blocks of every kind through both stream paths: the plug-in survives each, and a
    saved state taken afterwards always loads back. */
TEST (ComponentState, FuzzThroughSetState)
{
    sibrel::test::SeededRandom random;
    Component plugin;
    ASSERT_NE (plugin.component, nullptr);
    const auto valid = plugin.state();
    const auto own = ownBlockOf (valid);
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

        const bool sizeable = random.integer (0, 3) != 0;
        const int64 claimedSize = random.integer (0, 4) == 0 ? random.integer (1, 100000) : -1;
        if (plugin.setState (block, sizeable, claimedSize) == kResultTrue)
            ++accepted;

        const auto now = plugin.state();
        ASSERT_FALSE (now.empty()) << "iteration " << iteration;
        ASSERT_EQ (plugin.setState (now), kResultTrue)
            << "iteration " << iteration << ": its own state no longer loads";
    }
    std::printf ("[          ] %d blocks through IComponent::setState, %d passed on by the wrapper\n", iterations,
                 accepted);
}

} // namespace
