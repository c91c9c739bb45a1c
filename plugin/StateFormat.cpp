#include "plugin/StateFormat.h"
#include "plugin/Parameters.h"

#include <cstdint>
#include <cstring>

namespace sibrel::state
{
namespace
{

const juce::Identifier paramType { "PARAM" };
const juce::Identifier idProperty { "id" };
const juce::Identifier valueProperty { "value" };

bool hasChildWithId (const juce::ValueTree& tree, const juce::String& id)
{
    return tree.getChildWithProperty (idProperty, id).isValid();
}

void appendParam (juce::ValueTree& tree, const juce::String& id, double value)
{
    juce::ValueTree child (paramType);
    child.setProperty (idProperty, id, nullptr);
    child.setProperty (valueProperty, value, nullptr);
    tree.appendChild (child, nullptr);
}

/** Decimal integer at the start of `text`: leading spaces and a sign allowed, stops at the
    first non-digit, no digits gives 0. Saturates instead of overflowing. */
int64_t leadingInteger (juce::String::CharPointerType p)
{
    while (*p == ' ' || *p == '\t')
        ++p;

    bool negative = false;
    if (*p == '-' || *p == '+')
        negative = (*p++ == '-');

    int64_t value = 0;
    while (*p >= '0' && *p <= '9')
    {
        value = juce::jmin<int64_t> (value * 10 + (*p - '0'), (int64_t) 1 << 40);
        ++p;
    }
    return negative ? -value : value;
}

/** A var's value truncated to an integer, defined for every input. */
int64_t truncatedInteger (const juce::var& v)
{
    if (v.isString())
        return leadingInteger (v.toString().getCharPointer());

    const double d = (double) v;
    if (! std::isfinite (d))
        return 0;
    return (int64_t) juce::jlimit (-1.0e12, 1.0e12, d);
}

/** Largest element nesting a state block may have. Ours is two deep; the XML parser recurses
    once per level, so a hostile block nested a few hundred thousand deep would overflow the
    host's stack before any other check could see it. */
constexpr int maxNesting = 64;

/** Whether the element nesting of `text` stays within `limit`. Skips quoted attribute
    values, comments, CDATA, declarations and processing instructions. */
bool nestingWithin (const char* text, size_t length, int limit)
{
    auto startsWith = [&] (size_t at, const char* prefix)
    {
        const auto n = std::strlen (prefix);
        return at + n <= length && std::memcmp (text + at, prefix, n) == 0;
    };
    auto skipPast = [&] (size_t at, const char* terminator)
    {
        const auto n = std::strlen (terminator);
        for (; at + n <= length; ++at)
            if (std::memcmp (text + at, terminator, n) == 0)
                return at + n;
        return length;
    };

    int depth = 0;
    for (size_t i = 0; i < length && text[i] != 0;)
    {
        if (text[i] != '<')
        {
            ++i;
            continue;
        }

        if (startsWith (i, "<!--"))
            i = skipPast (i + 4, "-->");
        else if (startsWith (i, "<![CDATA["))
            i = skipPast (i + 9, "]]>");
        else if (startsWith (i, "<?") || startsWith (i, "<!"))
            i = skipPast (i + 2, ">");
        else if (startsWith (i, "</"))
        {
            --depth;
            i = skipPast (i + 2, ">");
        }
        else
        {
            // An opening tag: find its end outside quoted values; "/>" closes it at once.
            char quote = 0;
            size_t j = i + 1;
            for (; j < length && text[j] != 0; ++j)
            {
                if (quote != 0)
                    quote = (text[j] == quote) ? 0 : quote;
                else if (text[j] == '"' || text[j] == '\'')
                    quote = text[j];
                else if (text[j] == '>')
                    break;
            }
            if (j >= length || text[j] != '>' || text[j - 1] != '/')
                if (++depth > limit)
                    return false;
            i = j + 1;
        }
    }
    return true;
}

/** The XML text of a block framed the way copyXmlToBinary frames it, or nothing. */
bool framedText (const void* data, int sizeInBytes, const char*& text, size_t& length)
{
    if (data == nullptr || sizeInBytes <= 8)
        return false;
    const auto* bytes = static_cast<const uint8_t*> (data);
    if (juce::ByteOrder::littleEndianInt (bytes) != 0x21324356)
        return false;
    const auto declared = juce::ByteOrder::littleEndianInt (bytes + 4);
    if (declared == 0 || declared > 0x7fffffffu)
        return false;
    text = reinterpret_cast<const char*> (bytes + 8);
    length = juce::jmin ((size_t) declared, (size_t) sizeInBytes - 8);
    return true;
}

} // namespace

const char* languageCode (int language) noexcept
{
    return language == 2 ? "ja" : language == 1 ? "zh" : "en";
}

int languageFromCode (const juce::String& code) noexcept
{
    if (code == "ja")
        return 2;
    if (code == "zh")
        return 1;
    return 0;
}

void save (const juce::ValueTree& parameterTree, int language, juce::MemoryBlock& dest)
{
    auto copy = parameterTree.createCopy();
    copy.setProperty (languageProperty, languageCode (language), nullptr);

    if (auto xml = copy.createXml())
        juce::AudioProcessor::copyXmlToBinary (*xml, dest);
}

void migrate (juce::ValueTree& tree)
{
    for (int n = 1; n <= 128; ++n)
    {
        const auto id = params::bandGainId (n);
        if (! hasChildWithId (tree, id))
            appendParam (tree, id, 0.0);
    }

    // Parameters added after the first release, with the values that reproduce how
    // those older projects sounded (not always today's defaults).
    static const std::pair<const char*, double> added[] = {
        { params::mode, 0.0 },        { params::fftSize, 3.0 },    { params::fftFrame, 0.0 },
        { params::carrier, 0.0 },     { params::fftLowMs, 0.0 },   { params::sampleRate, 384000.0 },
        { params::bitDepth, 32.0 },   { params::carrierBandwidth, 100.0 },
    };
    for (const auto& [id, value] : added)
        if (! hasChildWithId (tree, id))
            appendParam (tree, id, value);

    // Backwards, so removals leave the indices still to visit untouched.
    const juce::String prefix (params::bandGainPrefix);
    for (int i = tree.getNumChildren(); --i >= 0;)
    {
        auto child = tree.getChild (i);
        const auto id = child.getProperty (idProperty).toString();

        if (id.startsWith (prefix))
        {
            if (leadingInteger (id.getCharPointer() + prefix.length()) > 128)
                tree.removeChild (i, nullptr);
        }
        else if (id == params::bands)
        {
            // A whole count, written in the same number form the parameter tree writes, so a
            // restored project saves byte for byte as it was loaded.
            const auto count = juce::jlimit<int64_t> (1, 128, truncatedInteger (child.getProperty (valueProperty)));
            child.setProperty (valueProperty, (double) count, nullptr);
        }
    }
}

std::optional<Restored> load (const void* data, int sizeInBytes)
{
    const char* text = nullptr;
    size_t length = 0;
    if (! framedText (data, sizeInBytes, text, length) || ! nestingWithin (text, length, maxNesting))
        return std::nullopt;

    auto xml = juce::AudioProcessor::getXmlFromBinary (data, sizeInBytes);
    if (xml == nullptr || ! xml->getTagName().equalsIgnoreCase (stateType))
        return std::nullopt;

    Restored restored;
    restored.tree = juce::ValueTree::fromXml (*xml);
    if (! restored.tree.isValid())
        return std::nullopt;

    migrate (restored.tree);
    restored.language = languageFromCode (restored.tree.getProperty (languageProperty, "en").toString());
    return restored;
}

} // namespace sibrel::state
