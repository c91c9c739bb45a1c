// The About panel: the second face of the window, drawn over it while every control hides.

#include "editor/BuildInfo.h"
#include "editor/Drawing.h"
#include "editor/EditorTexts.h"
#include "editor/Logos.h"
#include "editor/Palette.h"
#include "editor/SibrelEditor.h"
#include "plugin/SibrelProcessor.h"

using namespace sibrel::editor;

namespace
{
const juce::Colour linkColour{ 0xffb4d779 };
const juce::Colour linkHoverColour{ 0xffe1efad };
const juce::Colour closeHoverFill{ 0xff202b32 };

using R = juce::Rectangle<float>;

// Two one-pixel rows, dark above light, inset 40 px at each side; for a width of 800 they run 720
// px from x = 40.
void drawSeparator (juce::Graphics& g, int y, int width)
{
    g.setColour (palette::bevelDark);
    g.fillRect (40, y, width - 80, 1);
    g.setColour (palette::bevelLight);
    g.fillRect (40, y + 1, width - 80, 1);
}

// Returns null when the text does not parse as XML or its root is not an svg element, so either
// logo pointer may be null.
std::unique_ptr<juce::Drawable> parseLogo (const juce::String& document)
{
    const auto xml = juce::XmlDocument::parse (document);
    if (xml == nullptr || ! xml->hasTagName ("svg"))
        return nullptr;
    return juce::Drawable::createFromSVG (*xml);
}
} // namespace

void SibrelEditor::createLogos()
{
    brandLogo = parseLogo (brandLogoDocument());
    makerLogo = parseLogo (makerLogoDocument());
}

// Clears every hover and press flag and the hint so that no highlight from the face being left
// shows on the other one. Showing hides every child component; hiding makes every child visible
// again, whatever its visibility was before.
void SibrelEditor::setAboutVisible (bool show)
{
    finishBandDrawing();
    aboutVisible = show;
    linkPressed = linkHover = titleHover = closeHover = false;
    setMouseCursor (juce::MouseCursor::NormalCursor);
    hintText.clear();
    for (auto* child : getChildren())
        child->setVisible (! show);
    repaint();
}

juce::String SibrelEditor::linkText() const { return texts::designerName.in (language); }

// Measured with the same 14 pt face that paintAbout draws the link in, plus 2 px, so the box
// tracks the name's width in each language.
juce::Rectangle<float> SibrelEditor::linkArea() const
{
    const float textWidth = makeFont (14.0f, cjk()).getStringWidthFloat (linkText());
    return { 342.0f, 333.0f, textWidth + 2.0f, 23.0f };
}

// Wraps by word to the area's width with 4 px of extra spacing between lines, in grey, anchored at
// the top left.
void SibrelEditor::drawParagraph (juce::Graphics& g, const juce::String& text, R area, float textHeight)
{
    juce::AttributedString paragraph;
    paragraph.append (text, makeFont (textHeight, cjk()), palette::textGrey);
    paragraph.setJustification (juce::Justification::topLeft);
    paragraph.setWordWrap (juce::AttributedString::byWord);
    paragraph.setLineSpacing (4.0f);
    juce::TextLayout layout;
    layout.createLayout (paragraph, area.getWidth());
    layout.draw (g, area);
}

void SibrelEditor::paintAbout (juce::Graphics& g)
{
    const int w = getWidth(), h = getHeight();
    const bool cjkText = cjk();
    auto text = [&] (const juce::String& t, R area, float size, juce::Colour colour, bool cjkFace,
                     juce::Justification justification = juce::Justification::centredLeft)
    { drawTextIn (g, t, area, size, colour, justification, cjkFace); };

    drawBevel (g, R (1.0f, 1.0f, (float) w - 2.0f, (float) h - 2.0f), false);

    // The close box is 32 px wide and sits 12 px in from the right edge; the cross spans cx + 11
    // to cx + 21 and 16.5 to 26.5, centred on (cx + 16, 21.5), the middle of the 32 × 27 box at y
    // 8.
    const int cx = w - 44;
    if (closeHover)
    {
        g.setColour (closeHoverFill);
        g.fillRect (cx, 8, 32, 27);
        drawBevel (g, R ((float) cx, 8.0f, 32.0f, 27.0f), false);
    }
    g.setColour (closeHover ? linkColour : palette::textGrey);
    g.drawLine ((float) cx + 11.0f, 16.5f, (float) cx + 21.0f, 26.5f, 1.5f);
    g.drawLine ((float) cx + 21.0f, 16.5f, (float) cx + 11.0f, 26.5f, 1.5f);

    if (! wordmark.isEmpty())
    {
        g.setColour (palette::textGrey);
        // Passing true keeps the wordmark's proportions while it is fitted into a 262 × 30 box
        // centred on the window.
        g.fillPath (wordmark,
                    wordmark.getTransformToScaleToFit (R ((float) (w / 2 - 131), 62.0f, 262.0f, 30.0f), true));
    }
    text (texts::tagline.in (language), R ((float) (w / 2 - 245), 108.0f, 490.0f, 28.0f), 16.0f, palette::textGrey,
          cjkText, juce::Justification::centred);
    drawSeparator (g, 155, w);

    text (texts::versionLabel.in (language) + "  " + versionText(), R (46, 184, 258, 26), 16.0f, palette::textGrey,
          cjkText);
    text (texts::buildLabel.in (language), R (46, 227, 258, 22), 13.0f, palette::bevelLight, cjkText);
    // The build stamp and platform line always use the non-CJK face, whatever the language.
    text (buildStamp(), R (46, 251, 258, 24), 14.0f, palette::textGrey, false);
    text (platformLine (processor.wrapperType), R (46, 290, 258, 23), 13.0f, palette::bevelLight, false);

    g.setColour (palette::bevelDark);
    // The divider between the two columns runs from y 180 to 459.
    g.fillRect (318, 180, 1, 279);

    // Starting the right column at x 342 and taking w − 386 leaves a 44 px margin on the right.
    const float columnWidth = (float) w - 386.0f;
    text (texts::projectHeading.in (language), R (342, 183, columnWidth, 26), 16.0f, palette::textGrey, cjkText);
    drawParagraph (g, texts::description.in (language), R (342, 220, columnWidth, 65), 14.0f);
    text (texts::creditsHeading.in (language), R (342, 280, columnWidth, 26), 16.0f, palette::textGrey, cjkText);
    text (texts::designerCredit.in (language), R (342, 310, columnWidth, 22), 13.0f, palette::textGrey, cjkText);

    const auto link = linkArea();
    // The name is drawn in link colours and underlined only when makerAddress is not empty;
    // otherwise it is plain grey text.
    const bool linked = makerAddress.isNotEmpty();
    text (linkText(), link.toNearestInt().toFloat(), 14.0f,
          ! linked ? palette::textGrey : (linkHover ? linkHoverColour : linkColour), cjkText);
    if (linked && linkHover)
    {
        g.setColour (linkColour);
        // The underline sits 2 px above the box's bottom (333 + 23 − 2 = 354) and ends 2 px short
        // of its right edge, so it is as long as the measured text.
        g.fillRect (
            R (342.0f, (float) juce::roundToInt (link.getBottom() - 2.0f), link.getRight() - 2.0f - 342.0f, 1.0f));
    }
    drawParagraph (g, texts::implementationCredit.in (language), R (342, 369, columnWidth, 38), 13.0f);
    drawParagraph (g, texts::acknowledgement.in (language), R (342, 410, columnWidth, 57), 13.0f);

    drawSeparator (g, 486, w);
    // A logo whose document failed to parse is simply left out.
    if (brandLogo != nullptr)
        brandLogo->drawWithin (g, R (49, 508, 338, 36), juce::RectanglePlacement::centred, 1.0f);
    if (makerLogo != nullptr)
        makerLogo->drawWithin (g, R ((float) w - 424.0f, 509.0f, 375.0f, 34.0f), juce::RectanglePlacement::centred,
                               1.0f);
}
