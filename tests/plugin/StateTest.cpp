// Saving and restoring: the binary framing, the language, migration of older states and
// the blocks a restore must refuse without touching anything.

#include "plugin/Parameters.h"
#include "plugin/SibrelProcessor.h"
#include "plugin/StateFormat.h"
#include "support/SeededRandom.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

namespace
{

using juce::MemoryBlock;
using juce::String;

/** A state block around `xmlText`, framed exactly as the plug-in frames its own. */
MemoryBlock frame (const String& xmlText, int64_t lengthField = -1)
{
    MemoryBlock block;
    juce::MemoryOutputStream out (block, false);
    out.writeInt (0x21324356);
    const auto utf8 = xmlText.toUTF8();
    const auto length = (int) std::strlen (utf8);
    out.writeInt ((int) (lengthField >= 0 ? lengthField : length));
    out.write (utf8, (size_t) length);
    out.writeByte (0);
    out.flush();
    return block;
}

MemoryBlock saved (SibrelProcessor& p)
{
    MemoryBlock block;
    p.getStateInformation (block);
    return block;
}

float real (SibrelProcessor& p, const String& id) { return p.parameters.getRawParameterValue (id)->load(); }

/** Every parameter's normalised value, in host order. */
std::vector<float> normalisedValues (SibrelProcessor& p)
{
    std::vector<float> values;
    for (auto* param : p.getParameters())
        values.push_back (param->getValue());
    return values;
}

/** Moves every parameter away from its default, so a refused restore is visible. */
void scramble (SibrelProcessor& p, sibrel::test::SeededRandom& random)
{
    for (auto* param : p.getParameters())
    {
        // Snapped to the parameter's own grid, as a host's automation would leave it.
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (param);
        const auto v = (float) random.uniform (0.0, 1.0);
        param->setValueNotifyingHost (ranged->convertTo0to1 (ranged->convertFrom0to1 (v)));
    }
    p.uiLanguage = random.integer (1, 2);
}

/** A state as the first release wrote it: the original parameters and 64 band gains. */
String firstReleaseState (const String& rootTag = "OrvanelSibrelState", const String& extraChildren = {},
                          const String& bandsValue = "30", const String& rootAttributes = {})
{
    String xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><" + rootTag + rootAttributes + ">";
    const std::pair<const char*, const char*> values[] = {
        { "bands", nullptr },     { "start", "200.0" },       { "end", "9000.0" },
        { "inputWidth", "50.0" }, { "outputWidth", "120.0" }, { "attack", "3.0" },
        { "release", "40.0" },    { "gain", "-6.0" },         { "bypass", "0.0" },
    };
    for (const auto& [id, value] : values)
        xml << "<PARAM id=\"" << id << "\" value=\"" << (value != nullptr ? String (value) : bandsValue) << "\"/>";
    for (int n = 1; n <= 64; ++n)
        xml << "<PARAM id=\"bandGain" << n << "\" value=\"" << String (-0.5 * n, 1) << "\"/>";
    return xml + extraChildren + "</" + rootTag + ">";
}

TEST (State, RoundTripRestoresEveryParameterAndLanguage)
{
    sibrel::test::SeededRandom random;

    for (int language = 0; language < 3; ++language)
    {
        SibrelProcessor source;
        scramble (source, random);
        source.uiLanguage = language;
        const auto block = saved (source);

        SibrelProcessor target;
        target.setStateInformation (block.getData(), (int) block.getSize());

        EXPECT_EQ (normalisedValues (target), normalisedValues (source));
        EXPECT_EQ (target.uiLanguage.load(), language);
        const auto again = saved (target);
        EXPECT_EQ (again, block);
    }
}

TEST (State, BlockLayout)
{
    SibrelProcessor p;
    p.uiLanguage = 2;
    const auto block = saved (p);
    const auto* bytes = static_cast<const uint8_t*> (block.getData());

    ASSERT_GT (block.getSize(), 9u);
    EXPECT_EQ (std::memcmp (bytes, "VC2!", 4), 0);
    EXPECT_EQ (juce::ByteOrder::littleEndianInt (bytes + 4), (uint32_t) block.getSize() - 9);
    EXPECT_EQ (bytes[block.getSize() - 1], 0);

    const String text = String::fromUTF8 ((const char*) bytes + 8, (int) block.getSize() - 9);
    EXPECT_FALSE (text.trim().containsChar ('\n'));
    auto xml = juce::parseXML (text);
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "OrvanelSibrelState");
    EXPECT_EQ (xml->getStringAttribute ("uiLanguage"), "ja");
    EXPECT_EQ (xml->getNumChildElements(), 145);

    // Values are stored in real units: a choice as its index, "bands" as a count.
    auto* bands = xml->getChildByAttribute ("id", "bands");
    ASSERT_NE (bands, nullptr);
    EXPECT_EQ (bands->getDoubleAttribute ("value"), 22.0);
}

TEST (State, SavingDoesNotTouchTheLiveTree)
{
    SibrelProcessor p;
    p.uiLanguage = 1;
    saved (p);
    EXPECT_FALSE (p.parameters.state.hasProperty ("uiLanguage"));
}

TEST (State, MigratesOlderStates)
{
    struct Case
    {
        const char* what;
        String xml;
        std::function<void (SibrelProcessor&)> check;
    };

    const Case cases[] = {
        { "64 band gains only: the rest come back at 0 dB", firstReleaseState(),
          [] (SibrelProcessor& p)
          {
              EXPECT_FLOAT_EQ (real (p, "bandGain1"), -0.5f);
              EXPECT_FLOAT_EQ (real (p, "bandGain64"), -32.0f);
              for (int n = 65; n <= 128; ++n)
                  EXPECT_EQ (real (p, "bandGain" + String (n)), 0.0f) << n;
              EXPECT_EQ (real (p, "bands"), 30.0f);
              EXPECT_EQ (real (p, "start"), 200.0f);
          } },
        { "added parameters take the values older projects sounded like", firstReleaseState(),
          [] (SibrelProcessor& p)
          {
              EXPECT_EQ (real (p, "mode"), 0.0f);
              EXPECT_EQ (real (p, "fftSize"), 3.0f);
              EXPECT_EQ (real (p, "fftFrame"), 0.0f);
              EXPECT_EQ (real (p, "carrier"), 0.0f);
              EXPECT_EQ (real (p, "fftLowMs"), 0.0f);
              EXPECT_EQ (real (p, "sampleRate"), 384000.0f);
              EXPECT_EQ (real (p, "bitDepth"), 32.0f);
              EXPECT_EQ (real (p, "carrierBandwidth"), 100.0f);
          } },
        { "a present value is kept", firstReleaseState ("OrvanelSibrelState", "<PARAM id=\"fftFrame\" value=\"4\"/>"),
          [] (SibrelProcessor& p) { EXPECT_EQ (real (p, "fftFrame"), 4.0f); } },
        { "bands 300", firstReleaseState ("OrvanelSibrelState", {}, "300"),
          [] (SibrelProcessor& p) { EXPECT_EQ (real (p, "bands"), 128.0f); } },
        { "bands 0", firstReleaseState ("OrvanelSibrelState", {}, "0"),
          [] (SibrelProcessor& p) { EXPECT_EQ (real (p, "bands"), 1.0f); } },
        { "bands -5", firstReleaseState ("OrvanelSibrelState", {}, "-5"),
          [] (SibrelProcessor& p) { EXPECT_EQ (real (p, "bands"), 1.0f); } },
        { "bands 12.7", firstReleaseState ("OrvanelSibrelState", {}, "12.7"),
          [] (SibrelProcessor& p) { EXPECT_EQ (real (p, "bands"), 12.0f); } },
        { "band gains above 128 and other unknown ids are dropped",
          firstReleaseState ("OrvanelSibrelState",
                             "<PARAM id=\"bandGain129\" value=\"3\"/><PARAM id=\"bandGain200\" value=\"3\"/>"
                             "<PARAM id=\"bandGain0\" value=\"3\"/><PARAM id=\"somethingElse\" value=\"1\"/>"),
          [] (SibrelProcessor& p)
          {
              const auto& tree = p.parameters.state;
              for (const auto* id : { "bandGain129", "bandGain200", "bandGain0", "somethingElse" })
                  EXPECT_FALSE (tree.getChildWithProperty ("id", id).isValid()) << id;
              EXPECT_EQ (real (p, "bandGain128"), 0.0f);
          } },
        { "root tag in lower case", firstReleaseState ("orvanelsibrelstate"),
          [] (SibrelProcessor& p) { EXPECT_EQ (real (p, "bands"), 30.0f); } },
        { "zh selects Chinese", firstReleaseState ("OrvanelSibrelState", {}, "30", " uiLanguage=\"zh\""),
          [] (SibrelProcessor& p) { EXPECT_EQ (p.uiLanguage.load(), 1); } },
        { "ja selects Japanese", firstReleaseState ("OrvanelSibrelState", {}, "30", " uiLanguage=\"ja\""),
          [] (SibrelProcessor& p) { EXPECT_EQ (p.uiLanguage.load(), 2); } },
        { "ZH selects English", firstReleaseState ("OrvanelSibrelState", {}, "30", " uiLanguage=\"ZH\""),
          [] (SibrelProcessor& p) { EXPECT_EQ (p.uiLanguage.load(), 0); } },
        { "de selects English", firstReleaseState ("OrvanelSibrelState", {}, "30", " uiLanguage=\"de\""),
          [] (SibrelProcessor& p) { EXPECT_EQ (p.uiLanguage.load(), 0); } },
        { "no language selects English", firstReleaseState(),
          [] (SibrelProcessor& p) { EXPECT_EQ (p.uiLanguage.load(), 0); } },
    };

    sibrel::test::SeededRandom random;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        SibrelProcessor p;
        scramble (p, random);
        const auto block = frame (c.xml);
        p.setStateInformation (block.getData(), (int) block.getSize());
        c.check (p);
    }
}

TEST (State, UnusableBlocksChangeNothing)
{
    const auto good = frame (firstReleaseState ("OrvanelSibrelState", {}, "30", " uiLanguage=\"ja\""));
    auto withMagic = [&] (uint32_t magic)
    {
        auto b = good;
        std::memcpy (b.getData(), &magic, 4);
        return b;
    };
    auto truncated = [&] (size_t bytes) { return MemoryBlock (good.getData(), bytes); };
    auto withZeroAt = [&] (size_t at)
    {
        auto b = good;
        b[at] = 0;
        return b;
    };

    const std::pair<const char*, MemoryBlock> blocks[] = {
        { "empty", MemoryBlock() },
        { "8 bytes", truncated (8) },
        { "wrong magic", withMagic (0x21324357) },
        { "length 0", frame (firstReleaseState(), 0) },
        { "cut short, length past the end", truncated (good.getSize() / 2) },
        { "malformed XML", frame ("<OrvanelSibrelState><PARAM id=\"bands\" value=\"3\"></OrvanelSibrelState>") },
        { "not XML at all", frame ("bands=3") },
        { "another plug-in's root tag", frame (firstReleaseState ("SomeOtherState")) },
        { "length field past the text", frame (firstReleaseState(), 1 << 30) },
        { "length field short of the text", frame (firstReleaseState(), 100) },
        { "a zero inside the text", withZeroAt (40) },
        // A self-referencing entity: the XML parser would expand it until the stack overflows.
        { "entity that refers to itself",
          frame ("<?xml version=\"1.0\"?><!DOCTYPE a [<!ENTITY a \"&a;&a;\">]>"
                 "<OrvanelSibrelState><PARAM id=\"bands\" value=\"&a;\"/></OrvanelSibrelState>") },
        { "harmless entity",
          frame ("<!DOCTYPE OrvanelSibrelState [<!ENTITY three \"3\">]>"
                 "<OrvanelSibrelState><PARAM id=\"bands\" value=\"&three;\"/></OrvanelSibrelState>") },
        { "external DTD", frame ("<!DOCTYPE OrvanelSibrelState SYSTEM \"/etc/passwd\"><OrvanelSibrelState/>") },
        // JUCE's parser never returns from a processing instruction followed by text in an element.
        { "processing instruction inside the root",
          frame ("<OrvanelSibrelState><?pi?>x<PARAM id=\"bands\" value=\"3\"/></OrvanelSibrelState>") },
        { "declaration after the root opens",
          frame ("<OrvanelSibrelState><!ENTITY a \"b\"><PARAM id=\"bands\" value=\"3\"/></OrvanelSibrelState>") },
    };

    sibrel::test::SeededRandom random;
    for (const auto& [what, block] : blocks)
    {
        SCOPED_TRACE (what);
        SibrelProcessor p;
        scramble (p, random);
        const auto before = normalisedValues (p);
        const int languageBefore = p.uiLanguage;

        EXPECT_FALSE (p.restoreState (block.getData(), (int) block.getSize()));

        EXPECT_EQ (normalisedValues (p), before);
        EXPECT_EQ (p.uiLanguage.load(), languageBefore);
    }

    SibrelProcessor p;
    p.setStateInformation (nullptr, 100);
    EXPECT_EQ (p.uiLanguage.load(), 0);
}

/** A block whose length field and size both lie far past the real text: nothing may be read or
    copied beyond the text's terminating zero. */
TEST (State, LyingSizesAreRefusedAtTheRealEndOfTheText)
{
    constexpr int claimed = 64 << 20;
    const auto text = firstReleaseState();
    MemoryBlock block ((size_t) claimed, true);
    juce::MemoryOutputStream out (block, false);
    out.writeInt (0x21324356);
    out.writeInt (claimed - 8);
    out.writeString (text);

    SibrelProcessor p;
    p.setStateInformation (block.getData(), claimed);
    EXPECT_EQ (real (p, "bands"), 22.0f);
}

/** Values a damaged project may hold never reach a parameter: each falls back to what the
    audio reads for a non-finite value (the default, except "carrierBandwidth": 100, not 86.2). */
TEST (State, NonFiniteValuesFallBackToTheDefaults)
{
    const String xml =
        "<OrvanelSibrelState><PARAM id=\"start\" value=\"nan\"/><PARAM id=\"gain\" value=\"inf\"/>"
        "<PARAM id=\"bypass\" value=\"nan\"/><PARAM id=\"bands\" value=\"-inf\"/>"
        "<PARAM id=\"bandGain7\" value=\"1e999\"/><PARAM id=\"carrierBandwidth\" value=\"NaN\"/></OrvanelSibrelState>";
    SibrelProcessor p;
    const auto block = frame (xml);
    p.setStateInformation (block.getData(), (int) block.getSize());

    const std::pair<const char*, float> expected[] = {
        { "start", 140.0f },
        { "gain", -3.0f },
        { "bypass", 0.0f },
        { "bandGain7", 0.0f },
        { "carrierBandwidth", 100.0f },
    };
    for (const auto& [id, value] : expected)
        EXPECT_FLOAT_EQ (real (p, id), value) << id;
    EXPECT_EQ (real (p, "bands"), 1.0f) << "the migration limits a count to 1..128 first";
    for (float v : normalisedValues (p))
        EXPECT_TRUE (std::isfinite (v));
    EXPECT_FALSE (saved (p).toString().containsIgnoreCase ("nan"));
}

TEST (State, LowerCaseRootIsSavedBackInItsCanonicalForm)
{
    SibrelProcessor p;
    const auto block = frame (firstReleaseState ("orvanelsibrelstate"));
    p.setStateInformation (block.getData(), (int) block.getSize());
    ASSERT_EQ (real (p, "bands"), 30.0f);

    const auto again = saved (p);
    const auto text = String::fromUTF8 ((const char*) again.getData() + 8, (int) again.getSize() - 9);
    EXPECT_TRUE (text.contains ("<OrvanelSibrelState ")) << text.substring (0, 80);
}

TEST (State, DeeplyNestedBlockIsRefusedWithoutOverflowingTheStack)
{
    std::string xml = "<OrvanelSibrelState><PARAM id=\"bands\" value=\"3\"/>";
    // Far deeper than ours, yet small enough to pass the size bound and reach the nesting check.
    for (int i = 0; i < 4000; ++i)
        xml += "<a x=\"/>\">";
    for (int i = 0; i < 4000; ++i)
        xml += "</a>";
    const auto block = frame (String (xml + "</OrvanelSibrelState>"));

    SibrelProcessor p;
    p.setStateInformation (block.getData(), (int) block.getSize());
    EXPECT_EQ (real (p, "bands"), 22.0f);

    // Nesting a little deeper than our own two levels, with comments and quoted markup, still loads.
    const auto nested =
        frame ("<OrvanelSibrelState><!-- <a><a><a> --><extra note=\"<b>\"><more><![CDATA[<c><c>]]></more></extra>"
               "<PARAM id=\"bands\" value=\"3\"/></OrvanelSibrelState>");
    p.setStateInformation (nested.getData(), (int) nested.getSize());
    EXPECT_EQ (real (p, "bands"), 3.0f);
}

/** The state of a processor moved away from its defaults: its saved block, the XML text in it
    and the values it holds. */
struct ScrambledState
{
    ScrambledState()
    {
        sibrel::test::SeededRandom random;
        SibrelProcessor processor;
        scramble (processor, random);
        block = saved (processor);
        text = String::fromUTF8 ((const char*) block.getData() + 8, (int) block.getSize() - 9);
        values = normalisedValues (processor);
    }

    MemoryBlock block;
    String text;
    std::vector<float> values;
};

String repeated (int count, const std::function<String (int)>& piece)
{
    juce::MemoryOutputStream text;
    for (int n = 0; n < count; ++n)
        text << piece (n);
    return text.toString();
}

/** A loaded state keeps only this plug-in's parameters and language: whatever else a block
    carries (a later version's parameters included) is dropped, so the state saved afterwards
    is the one saved after the same values without it. */
TEST (State, LoadingKeepsOnlyWhatThePluginKnows)
{
    const ScrambledState source;
    const auto& own = source.block;
    const auto& text = source.text;

    const String end ("</OrvanelSibrelState>");
    const struct
    {
        const char* what;
        String mark, replacement; // in the own text, the first `mark` becomes `replacement`
    } cases[] = {
        { "extra attributes on a parameter", "/>",
          repeated (2000, [] (int n) { return " a" + String (n) + "=\"1\""; }) + "/>" },
        { "unknown parameter elements", end,
          repeated (2000, [] (int n) { return "<PARAM id=\"x" + String (n) + "\" value=\"0\"/>"; }) + end },
        { "a later version's parameters", end,
          "<PARAM id=\"stereoLink\" value=\"1\"/><PARAM id=\"bandGain129\" value=\"-3\"/>" + end },
        { "elements nested in a parameter", "/>", "><note><a b=\"c\"/></note></PARAM>" },
        { "other elements, comments and text", end, "<editor width=\"960\">x</editor><!-- by hand -->text" + end },
        { "attributes on the root", "<OrvanelSibrelState ", "<OrvanelSibrelState version=\"9\" " },
        { "a parameter named twice: the last wins", "<PARAM", "<PARAM id=\"gain\" value=\"-40\"/><PARAM" },
        { "a parameter's id on another element before its own", "<PARAM", "<Other id=\"gain\" value=\"-40\"/><PARAM" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto block = frame (text.replaceFirstOccurrenceOf (c.mark, c.replacement));
        SibrelProcessor p;
        p.setStateInformation (block.getData(), (int) block.getSize());
        EXPECT_EQ (normalisedValues (p), source.values);
        const auto again = saved (p);
        EXPECT_EQ (again, own) << "what was not ours was kept: " << again.getSize() << " bytes saved, not "
                               << own.getSize();
    }
}

/** A block larger than the bound is refused before its text is looked at; one of exactly the
    bound still loads. */
TEST (State, BlocksBeyondTheSizeBoundAreRefused)
{
    const ScrambledState source;
    const auto& own = source.block;
    const auto& text = source.text;

    for (const int size : { sibrel::state::maxBlockBytes, sibrel::state::maxBlockBytes + 1, 1 << 24 })
    {
        SCOPED_TRACE (size);
        // The own text with a comment that brings the block to `size` bytes.
        const auto padding = String::repeatedString ("x", size - (int) own.getSize() - 7);
        const auto block = frame (text.replaceFirstOccurrenceOf ("<PARAM", "<!--" + padding + "--><PARAM"));
        ASSERT_EQ ((int) block.getSize(), size);

        SibrelProcessor p;
        const bool applied = p.restoreState (block.getData(), (int) block.getSize());
        EXPECT_EQ (applied, size <= sibrel::state::maxBlockBytes);
        EXPECT_EQ (normalisedValues (p) == source.values, applied);
    }
}

/** Every parameter's normalised and plain value is a finite number inside its range. */
bool allInRange (SibrelProcessor& p)
{
    for (auto* param : p.getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (param);
        const auto& range = ranged->getNormalisableRange();
        const float plain = real (p, ranged->getParameterID());
        const float normalised = param->getValue();
        if (! (normalised >= 0.0f && normalised <= 1.0f && plain >= range.start && plain <= range.end))
            return false;
    }
    return true;
}

/** Random and mutated blocks, DTDs and entities among them: never a crash or hang, and every
    block is either refused as a whole or applied as a function of the block alone. Judged
    without the loader under test: the same block goes to two processors holding different
    values, and every parameter must end up either unchanged in both (refused, or absent from
    the block) or equal in both (taken from the block). */
TEST (State, HostileBlocks)
{
    sibrel::test::SeededRandom random;
    SibrelProcessor reference;
    scramble (reference, random);
    const auto valid = saved (reference);
    const auto validText = String::fromUTF8 ((const char*) valid.getData() + 8, (int) valid.getSize() - 9);

    const char* junk[] = { "nan",
                           "inf",
                           "-1e38",
                           "1e38",
                           "",
                           "bandGain999",
                           "bands",
                           "\"",
                           "<",
                           "&amp;",
                           "<!DOCTYPE a [<!ENTITY a \"&a;&a;\">]>",
                           "&a;",
                           "<!ENTITY b \"x\">",
                           "<!--",
                           "-->",
                           "<![CDATA[",
                           "<?pi?>",
                           "-nan",
                           "1e999",
                           "NaN" };
    constexpr int junkCount = (int) std::size (junk);

    SibrelProcessor a, b;
    int refused = 0, applied = 0;
    for (int iteration = 0; iteration < 3000; ++iteration)
    {
        MemoryBlock block;
        switch (iteration % 5)
        {
            case 0: // random bytes, sometimes behind a valid magic
            {
                block.setSize ((size_t) random.integer (0, 64));
                for (size_t i = 0; i < block.getSize(); ++i)
                    block[i] = (char) random.integer (0, 255);
                if (block.getSize() >= 4 && random.integer (0, 1) == 1)
                    std::memcpy (block.getData(), "VC2!", 4);
                break;
            }
            case 1: // flipped bytes anywhere in a valid block
            {
                block = valid;
                for (int flips = random.integer (1, 8); --flips >= 0;)
                    block[(size_t) random.integer (0, (int) block.getSize() - 1)] ^=
                        (char) (1 << random.integer (0, 7));
                break;
            }
            case 2: // a valid block cut anywhere, with any length field
            {
                block = MemoryBlock (valid.getData(), (size_t) random.integer (0, (int) valid.getSize()));
                if (block.getSize() >= 8)
                {
                    const auto length = random.bits32();
                    std::memcpy (static_cast<char*> (block.getData()) + 4, &length, 4);
                }
                break;
            }
            case 3: // a DTD with entities in front of a valid text, used by a value or not
            {
                String text = validText;
                const auto dtd = String ("<!DOCTYPE OrvanelSibrelState [<!ENTITY e \"")
                                 + junk[random.integer (0, junkCount - 1)] + "\">]>";
                if (random.integer (0, 1) == 1)
                    text = text.replaceFirstOccurrenceOf ("value=\"", "value=\"&e;");
                block = frame (dtd + text);
                break;
            }
            default: // valid framing around an edited text: values and ids replaced by junk
            {
                String text = validText;
                for (int edits = random.integer (1, 6); --edits >= 0;)
                {
                    const int at = random.integer (0, text.length() - 1);
                    text = text.replaceSection (at, random.integer (0, 12), junk[random.integer (0, junkCount - 1)]);
                }
                block = frame (text);
                break;
            }
        }

        scramble (a, random);
        scramble (b, random);
        const auto beforeA = normalisedValues (a), beforeB = normalisedValues (b);
        const int languageA = a.uiLanguage, languageB = b.uiLanguage;

        a.setStateInformation (block.getData(), (int) block.getSize());
        b.setStateInformation (block.getData(), (int) block.getSize());
        const auto afterA = normalisedValues (a), afterB = normalisedValues (b);

        const bool untouched =
            afterA == beforeA && afterB == beforeB && a.uiLanguage == languageA && b.uiLanguage == languageB;
        if (untouched)
            ++refused;
        else
        {
            ++applied;
            ASSERT_EQ (a.uiLanguage.load(), b.uiLanguage.load()) << "iteration " << iteration;
            for (size_t i = 0; i < afterA.size(); ++i)
                ASSERT_TRUE (afterA[i] == afterB[i] || (afterA[i] == beforeA[i] && afterB[i] == beforeB[i]))
                    << "iteration " << iteration << ", parameter " << i
                    << ": partly applied or dependent on what was there";
        }
        ASSERT_TRUE (allInRange (a) && allInRange (b)) << "iteration " << iteration;
        ASSERT_TRUE (a.uiLanguage >= 0 && a.uiLanguage <= 2);
    }
    std::printf ("[          ] %d blocks refused, %d applied\n", refused, applied);
    EXPECT_GT (applied, 100);
    EXPECT_GT (refused, 100);
}

} // namespace
