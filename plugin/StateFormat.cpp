#include "plugin/StateFormat.h"
#include "plugin/ParameterTable.h"
#include "plugin/Parameters.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

namespace sibrel::state
{
namespace
{

const juce::Identifier paramType{ "PARAM" };
const juce::Identifier idProperty{ "id" };
const juce::Identifier valueProperty{ "value" };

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

/** Whether anywhere in `text`, quoted or not, there is a declaration (`<!` other than a
    comment or CDATA) or a processing instruction other than the opening XML declaration.
    Our states contain neither. JUCE's parser expands the internal entities of a DTD
    recursively, so a self-referencing entity in a block of a few bytes overflows the stack,
    and it never returns from a processing instruction followed by text inside an element.
    The scan ignores context on purpose: a parser and a checker that disagree about where a
    quote ends must not let such markup through. */
bool hasDeclarationsOrInstructions (const char* text, size_t length)
{
    for (size_t i = 0; i + 1 < length; ++i)
    {
        if (text[i] != '<')
            continue;
        if (text[i + 1] == '?' && i != 0)
            return true;
        if (text[i + 1] == '!')
        {
            const char* rest = text + i + 2;
            const size_t left = length - i - 2;
            const bool comment = left >= 2 && std::memcmp (rest, "--", 2) == 0;
            const bool cdata = left >= 7 && std::memcmp (rest, "[CDATA[", 7) == 0;
            if (! comment && ! cdata)
                return true;
        }
    }
    return false;
}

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
    for (size_t i = 0; i < length;)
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
            for (; j < length; ++j)
            {
                if (quote != 0)
                    quote = (text[j] == quote) ? 0 : quote;
                else if (text[j] == '"' || text[j] == '\'')
                    quote = text[j];
                else if (text[j] == '>')
                    break;
            }
            if (j >= length || text[j - 1] != '/')
                if (++depth > limit)
                    return false;
            i = j + 1;
        }
    }
    return true;
}

/** The XML text of a block framed the way copyXmlToBinary frames it: the magic number, the
    text length, the text and a terminating zero. Nothing unless the declared length is exactly
    the text present: a damaged length field could otherwise send every later scan or copy far
    past the real text (the NUL search stops at the real end even when the block size lies). */
bool framedText (const void* data, int sizeInBytes, const char*& text, size_t& length)
{
    if (data == nullptr || sizeInBytes <= 8)
        return false;
    const auto* bytes = static_cast<const uint8_t*> (data);
    if (juce::ByteOrder::littleEndianInt (bytes) != 0x21324356)
        return false;
    const auto declared = (size_t) juce::ByteOrder::littleEndianInt (bytes + 4);
    const auto available = (size_t) sizeInBytes - 8;
    if (declared == 0 || declared > available)
        return false;

    // The text ends at its terminating zero, exactly where the length field says.
    text = reinterpret_cast<const char*> (bytes + 8);
    length = declared;
    const bool endsAtTheZero = declared == available || text[declared] == 0;
    return endsAtTheZero && std::memchr (text, 0, declared) == nullptr;
}

/** The parameter tree of a parsed state holding only what this plug-in knows: one "PARAM"
    child per parameter the text names, with its id and value, and no root attributes (the
    language is read on its own). Anything else (other elements, attributes or nested content)
    is dropped here, so nothing a block carries can make later saves slower or be written
    back. A parameter named twice takes its last element, as the parameter state does when it
    connects children; the children kept stay in the text's order, so a state this plug-in
    saved saves back byte for byte. */
juce::ValueTree knownParameters (const juce::XmlElement& root)
{
    const auto& table = params::parameterTable();
    std::vector<const juce::XmlElement*> lastNaming (table.size(), nullptr);
    std::vector<std::pair<size_t, const juce::XmlElement*>> naming;
    for (const auto* element : root.getChildIterator())
        if (const auto* spec = params::findParameter (element->getStringAttribute (idProperty)))
        {
            const auto index = (size_t) (spec - table.data());
            lastNaming[index] = element;
            naming.emplace_back (index, element);
        }

    juce::ValueTree tree (stateType);
    for (const auto& [index, element] : naming)
    {
        if (lastNaming[index] != element)
            continue;
        juce::ValueTree child (paramType);
        child.setProperty (idProperty, table[index].id, nullptr);
        if (element->hasAttribute (valueProperty))
            child.setProperty (valueProperty, element->getStringAttribute (valueProperty), nullptr);
        tree.appendChild (child, nullptr);
    }
    return tree;
}

/** Replaces every stored parameter value that is not a finite number by what that
    parameter's non-finite values become, so a damaged project can never leave a parameter at
    NaN or infinity. */
void replaceNonFiniteValues (juce::ValueTree& tree)
{
    for (auto child : tree)
    {
        if (! child.hasType (paramType) || ! child.hasProperty (valueProperty))
            continue;
        if (std::isfinite ((double) child.getProperty (valueProperty)))
            continue;
        const auto id = child.getProperty (idProperty).toString();
        child.setProperty (valueProperty, (double) params::nonFiniteFallback (id), nullptr);
    }
}

} // namespace

const char* languageCode (int language) noexcept { return language == 2 ? "ja" : language == 1 ? "zh" : "en"; }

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
    // Parameters added after the first release, with the values that reproduce how those
    // older projects sounded (not always today's defaults): the band gains first, then the
    // others, in the order earlier versions appended them.
    const juce::String prefix (params::bandGainPrefix);
    for (const bool bandGains : { true, false })
        for (const auto& p : params::parameterTable())
            if (p.addedAfterFirstRelease && p.id.startsWith (prefix) == bandGains && ! hasChildWithId (tree, p.id))
                appendParam (tree, p.id, p.migratedValue);

    // Backwards, so removals leave the indices still to visit untouched.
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

std::optional<Restored> load (const void* data, int sizeInBytes, juce::String* whyRefused)
{
    auto refuse = [whyRefused] (const char* reason) -> std::optional<Restored>
    {
        if (whyRefused != nullptr)
            *whyRefused = reason;
        return std::nullopt;
    };

    if (sizeInBytes > maxBlockBytes)
        return refuse ("it is far larger than any state this plug-in saves");

    const char* text = nullptr;
    size_t length = 0;
    if (! framedText (data, sizeInBytes, text, length))
        return refuse ("not a saved state block, or cut short");
    if (hasDeclarationsOrInstructions (text, length))
        return refuse ("it holds a document type, entity or processing instruction");
    if (! nestingWithin (text, length, maxNesting))
        return refuse ("its elements are nested too deeply");

    auto xml = juce::parseXML (juce::String::fromUTF8 (text, (int) length));
    if (xml == nullptr)
        return refuse ("its text is not well-formed XML");
    if (! xml->getTagName().equalsIgnoreCase (stateType))
        return refuse ("its root element is not the one this plug-in saves");

    // Older versions matched the root tag ignoring case; the tree built here has the canonical one.
    Restored restored;
    restored.tree = knownParameters (*xml);
    restored.language = languageFromCode (xml->getStringAttribute (languageProperty, "en"));
    migrate (restored.tree);
    replaceNonFiniteValues (restored.tree);
    return restored;
}

} // namespace sibrel::state
