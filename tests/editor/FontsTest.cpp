// Every text of the editor draws real glyphs in the font the editor picks for it, on any system:
// JUCE has no per-glyph fallback, so a character missing from the face draws as nothing or a box.

#include "editor/Fonts.h"
#include "editor/Drawing.h"
#include "editor/EditorTexts.h"

#include <gtest/gtest.h>

namespace
{

using namespace sibrel::editor;
using juce::String;

/** The outline JUCE gives `character` in `face`, through the glyph number the face lays it out as. */
juce::Path outlineOf (juce::Typeface& face, juce::juce_wchar character)
{
    juce::Array<int> glyphs;
    juce::Array<float> offsets;
    face.getGlyphPositions (String::charToString (character), glyphs, offsets);
    juce::Path outline;
    if (! glyphs.isEmpty())
        face.getOutlineForGlyph (glyphs.getFirst(), outline);
    return outline;
}

/** The visible characters of `text` that `font` lacks. A face without a character hands out its
    glyph 0 (.notdef) instead, an empty outline or a box: the outline of a code point that no face
    maps shows which. */
String missingCharacters (const juce::Font& font, const String& text)
{
    auto face = font.getTypefacePtr();
    const auto notdef = outlineOf (*face, 0x10fffd);
    String missing;
    for (auto p = text.getCharPointer(); ! p.isEmpty();)
    {
        const auto c = p.getAndAdvance();
        if (juce::CharacterFunctions::isWhitespace (c) || missing.containsChar (c))
            continue;
        const auto outline = outlineOf (*face, c);
        if (outline.isEmpty() || outline == notdef)
            missing += String::charToString (c);
    }
    return missing;
}

String printableAscii()
{
    String all;
    for (juce::juce_wchar c = 0x21; c < 0x7f; ++c)
        all += String::charToString (c);
    return all;
}

/** What value texts, units and the About panel's build lines use besides the tables' texts. */
const String sharedSymbols = String::fromUTF8 ("−–≥µ×…");

TEST (Fonts, MissingGlyphsAreFound)
{
    const juce::Font latin (embeddedTypeface (false));
    const juce::Font cjk (embeddedTypeface (true));
    EXPECT_EQ (missingCharacters (latin, "Aa0 %"), String());
    EXPECT_EQ (missingCharacters (latin, String::fromUTF8 ("A中B語")), String::fromUTF8 ("中語"));
    EXPECT_EQ (missingCharacters (cjk, String::fromUTF8 ("中語")), String());
    // Characters of no text of ours: cut out of both faces.
    EXPECT_EQ (missingCharacters (cjk, String::fromUTF8 ("龍Ж")), String::fromUTF8 ("龍Ж"));
    EXPECT_EQ (missingCharacters (latin, String::fromUTF8 ("Ж")), String::fromUTF8 ("Ж"));
}

TEST (Fonts, EveryTextHasItsGlyphsInTheFontOfItsLanguage)
{
    for (const auto* text : texts::allTexts())
        for (int language = 0; language < 3; ++language)
            EXPECT_EQ (missingCharacters (makeFont (14.0f, language != 0), text->in (language)), String())
                << text->in (language) << " in language " << language;
}

TEST (Fonts, TextsTheSameInEveryLanguageDrawInBothFonts)
{
    // Numbers, units and build lines stand in Latin captions and inside Chinese and Japanese
    // readouts alike.
    for (const bool cjk : { false, true })
        EXPECT_EQ (missingCharacters (makeFont (13.0f, cjk), printableAscii() + sharedSymbols), String())
            << (cjk ? "CJK" : "Latin");
}

TEST (Fonts, DesignedFacesWhereInstalledElseTheEmbeddedOnes)
{
    const auto installed = juce::Font::findAllTypefaceNames();
    for (const bool cjk : { false, true })
    {
        const auto designed = designedFaceName (cjk);
        const auto expected = installed.contains (designed, true) ? designed : embeddedTypeface (cjk)->getName();
        const auto font = makeFont (17.0f, cjk);
        EXPECT_EQ (font.getTypefaceName(), expected);
        EXPECT_EQ (faceName (cjk), expected);
        EXPECT_FLOAT_EQ (font.getHeight(), 17.0f * heightFactor (cjk))
            << "the CJK face at the Latin face's visual size";
        EXPECT_EQ (font.getStyleFlags(), juce::Font::plain);
    }
    EXPECT_EQ (embeddedTypeface (false)->getName(), "Sibrel Sans");
    EXPECT_EQ (embeddedTypeface (true)->getName(), "Sibrel Sans CJK");
}

} // namespace
