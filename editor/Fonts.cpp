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
    }

    ~EditorFonts() override { clearSingletonInstance(); }

    juce::Typeface::Ptr embedded (bool cjk) const { return faces[cjk ? 1 : 0].embedded; }
    const juce::Font& base (bool cjk) const { return faces[cjk ? 1 : 0].base; }

    JUCE_DECLARE_SINGLETON (EditorFonts, false)

private:
    static juce::Typeface::Ptr create (const char* data, int size)
    {
        return juce::Typeface::createSystemTypefaceFor (data, static_cast<size_t> (size));
    }

    struct Face
    {
        juce::Typeface::Ptr embedded;
        juce::Font base;
    };
    Face faces[2];
};

JUCE_IMPLEMENT_SINGLETON (EditorFonts)
} // namespace

juce::String designedFaceName (bool cjk) { return cjk ? "Microsoft YaHei UI" : "Tahoma"; }

juce::Typeface::Ptr embeddedTypeface (bool cjk) { return EditorFonts::getInstance()->embedded (cjk); }

juce::Font baseFont (bool cjk) { return EditorFonts::getInstance()->base (cjk); }

} // namespace sibrel::editor
