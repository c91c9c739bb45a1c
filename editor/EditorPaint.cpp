// What the window draws itself behind its controls: frame, scanlines, title bar, captions,
// the two readouts, the output scale, the knob panel and the hint line.

#include "editor/Drawing.h"
#include "editor/EditorTexts.h"
#include "editor/Palette.h"
#include "editor/ReadoutTexts.h"
#include "editor/SibrelEditor.h"
#include "plugin/SibrelProcessor.h"

using namespace sibrel::editor;

namespace
{
const juce::Colour background{ 0xff363e43 };
const juce::Colour scanline{ 0x06000000 };
const juce::Colour titleBar{ 0xff202b32 };
const juce::Colour titleHoverFill{ 0xff3e4b50 };
const juce::Colour wordmarkColour{ 0xffd9dfda };

using R = juce::Rectangle<float>;
} // namespace

void SibrelEditor::paint (juce::Graphics& g)
{
    if (aboutVisible)
    {
        g.fillAll (background);
        paintAbout (g);
    }
    else
        paintMain (g); // its first layer fills the background
}

void SibrelEditor::paintStaticLayer (juce::Graphics& g)
{
    const int w = getWidth(), h = getHeight();
    g.fillAll (background);
    if (w - 3 > 3)
    {
        g.setColour (scanline);
        for (int y = 43; y < h; y += 4)
            g.fillRect (R (3.0f, (float) y, (float) w - 6.0f, 1.0f));
    }
    drawBevel (g, R (1.0f, 1.0f, (float) w - 2.0f, (float) h - 2.0f), false);
    g.setColour (titleBar);
    g.fillRect (4, 4, w - 8, 37);
    paintWordmark (g);

    auto caption = [&] (const LocalisedText& text, R area, float size, juce::Colour colour,
                        juce::Justification justification = juce::Justification::centredLeft)
    { drawTextIn (g, text.in (language), area, size, colour, justification, cjk()); };
    caption (texts::bandsCaption, R (17, 56, 78, 24), 13.0f, palette::textGrey);
    caption (texts::carrierCaption, R (369, 56, 64, 24), 12.0f, palette::textGrey);
    caption (texts::noiseWidthCaption, R (659, 56, 82, 24), 12.0f,
             noiseWidthSlider.isEnabled() ? palette::textGrey : palette::bevelLight);
    caption (texts::modeCaption, R (17, 97, 78, 24), 13.0f, palette::textGrey);
    drawTextIn (g, "FFT", R (290, 97, 35, 24), 13.0f, palette::textGrey, juce::Justification::centredLeft, false);
    caption (texts::lowDelayCaption, R (449, 97, 93, 24), 13.0f, palette::textGrey);

    drawBevel (g, R (12.0f, 132.0f, (float) w - 24.0f, 265.0f), true);
    caption (texts::bankPanelCaption, R (19, 135, 155, 18), 12.0f, palette::textGrey);
    g.setColour (palette::bevelDark);
    g.fillRect (R (879.0f, 154.0f, 1.0f, 227.0f));
    caption (texts::outputCaption, R (885, 158, 56, 24), 13.0f, palette::accentGreen, juce::Justification::centred);
    drawTextIn (g, "dB", R (888, 183, 50, 18), 12.0f, palette::bevelLight, juce::Justification::centred, false);
    // Each number of the scale on the row of its tick on the faders, which draw seven ticks over
    // their track from +12 dB down to -60 dB.
    const auto track = faderTrackInEditor();
    for (int i = 0; i < 7; ++i)
    {
        const float tickRow = track.getY() + track.getHeight() * (float) i / 6.0f;
        drawTextIn (g, juce::String (12 - 12 * i), R (14.0f, tickRow - 7.5f, 20.0f, 15.0f), 10.0f, palette::bevelLight,
                    juce::Justification::centredRight, false);
    }

    drawBevel (g, R (12.0f, 411.0f, (float) w - 24.0f, 126.0f), false);
    const int d = (w - 32) / 8;
    for (int j = 0; j < 8; ++j)
    {
        caption (texts::knobCaptions[j], R ((float) (16 + d * j), 419.0f, (float) d, 22.0f), 13.0f, palette::textGrey,
                 juce::Justification::centred);
        if (j >= 1)
        {
            g.setColour (palette::bevelDark);
            g.fillRect (d * j + 15, 422, 1, 104);
        }
    }
}

juce::Rectangle<float> SibrelEditor::faderTrackInEditor()
{
    // Every fader's track lies on the same rows; the first fader is always laid out.
    auto& fader = faders[0];
    const auto track = fader.getLookAndFeel().getSliderLayout (fader).sliderBounds;
    return getLocalArea (&fader, track).toFloat();
}

void SibrelEditor::paintWordmark (juce::Graphics& g)
{
    if (wordmark.isEmpty())
        return;
    g.setColour (wordmarkColour);
    g.fillPath (wordmark, wordmark.getTransformToScaleToFit (R (18.0f, 11.0f, 190.0f, 23.0f), true));
}

void SibrelEditor::repaintLiveTexts()
{
    // The texts paintMain draws over the kept layer: the readouts and the hint line.
    repaint (250, 135, 692, 18);
    repaint (15, 542, getWidth() - 30, 21);
}

void SibrelEditor::paintMain (juce::Graphics& g)
{
    // Frame, scanlines, panels, title bar, wordmark and captions change only with the language
    // and the noise width's enablement: drawn once for those, then copied at every repaint.
    const bool noiseEnabled = noiseWidthSlider.isEnabled();
    const bool stale = staticLayerLanguage != language || staticLayerNoiseEnabled != noiseEnabled;
    staticLayer.draw (g, getLocalBounds(), stale, [this] (juce::Graphics& layer) { paintStaticLayer (layer); });
    staticLayerLanguage = language;
    staticLayerNoiseEnabled = noiseEnabled;

    if (titleHover)
    {
        g.setColour (titleHoverFill);
        g.fillRect (4, 4, 212, 37);
        paintWordmark (g);
    }

    const auto s = processor.buildSettings();
    const double rate = processor.getSampleRate() > 0.0 ? processor.getSampleRate() : 48000.0;
    const auto modeText = s.spectralMode ? spectralReadout (language, processor.readouts.spectralLowDelayMs.load(),
                                                            processor.readouts.spectralTapCount.load())
                                         : texts::modeFilterBank.in (language);
    drawTextIn (g, modeText, R (250, 135, 453, 18), 12.0f, palette::bevelLight, juce::Justification::centredRight,
                cjk());
    drawTextIn (g, latencyReadout (processor.getLatencySamples(), rate), R (711, 135, 231, 18), 12.0f,
                palette::accentGreen, juce::Justification::centredRight, false);
    drawTextIn (g, hintText, R (15.0f, 542.0f, (float) getWidth() - 30.0f, 21.0f), 13.0f, palette::textGrey,
                juce::Justification::centredLeft, cjk());
}
