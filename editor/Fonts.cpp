#include "editor/Fonts.h"

#include <SibrelResources.h>

namespace sibrel::editor
{

namespace
{
/** The two faces and whether the system has the designed ones, held until JUCE shuts down so that
    a plug-in host unloading the last instance frees them. */
class EditorFonts : private juce::DeletedAtShutdown
{
public:
    EditorFonts()
    {
        const auto installed = juce::Font::findAllTypefaceNames();
        for (const bool cjk : { false, true })
        {
            auto& face = faces[cjk ? 1 : 0];
            face.embedded = cjk ? create (SibrelResources::SibrelSansCJK_otf, SibrelResources::SibrelSansCJK_otfSize)
                                : create (SibrelResources::SibrelSans_ttf, SibrelResources::SibrelSans_ttfSize);
            const auto name = designedFaceName (cjk);
            face.base = installed.contains (name, true) ? juce::Font (name, 1.0f, juce::Font::plain)
                                                        : juce::Font (face.embedded).withHeight (1.0f);
        }
        // A font's height is its face's ascent plus descent, which CJK faces make far larger than
        // Latin ones: at one height their ideographs come out a quarter smaller than the Latin
        // text beside them. Sized so that both faces' capitals stand equally tall, the CJK face's
        // ideographs keep the proportion its designers gave them to Latin text.
        const float latinCaps = capitalHeight (faces[0].base), cjkCaps = capitalHeight (faces[1].base);
        faces[1].heightFactor = cjkCaps > 0.0f && latinCaps > 0.0f ? latinCaps / cjkCaps : 1.0f;
    }

    ~EditorFonts() override { clearSingletonInstance(); }

    juce::Typeface::Ptr embedded (bool cjk) const { return faces[cjk ? 1 : 0].embedded; }
    const juce::Font& base (bool cjk) const { return faces[cjk ? 1 : 0].base; }
    float heightFactor (bool cjk) const { return faces[cjk ? 1 : 0].heightFactor; }

    JUCE_DECLARE_SINGLETON (EditorFonts, false)

private:
    static juce::Typeface::Ptr create (const char* data, int size)
    {
        return juce::Typeface::createSystemTypefaceFor (data, static_cast<size_t> (size));
    }

    /** The ink height of a capital H in a font of height 1. */
    static float capitalHeight (const juce::Font& font)
    {
        juce::GlyphArrangement glyphs;
        glyphs.addLineOfText (font.withHeight (100.0f), "H", 0.0f, 0.0f);
        juce::Path outline;
        glyphs.createPath (outline);
        return outline.getBounds().getHeight() / 100.0f;
    }

    struct Face
    {
        juce::Typeface::Ptr embedded;
        juce::Font base;
        float heightFactor = 1.0f;
    };
    Face faces[2];
};

JUCE_IMPLEMENT_SINGLETON (EditorFonts)
} // namespace

juce::String designedFaceName (bool cjk) { return cjk ? "Microsoft YaHei UI" : "Tahoma"; }

juce::Typeface::Ptr embeddedTypeface (bool cjk) { return EditorFonts::getInstance()->embedded (cjk); }

juce::Font baseFont (bool cjk) { return EditorFonts::getInstance()->base (cjk); }

float heightFactor (bool cjk) { return EditorFonts::getInstance()->heightFactor (cjk); }

} // namespace sibrel::editor
