// The channel strip's own drawing: a bevelled slot per band with its number and centre
// frequency, the bank's title in the free part of a small bank, and the faders' tooltips.

#include "editor/BandTexts.h"
#include "editor/Drawing.h"
#include "editor/EditorLayout.h"
#include "editor/EditorTexts.h"
#include "editor/SibrelEditor.h"
#include "engine/bands/BandLayout.h"
#include "plugin/SibrelProcessor.h"

using namespace sibrel::editor;

namespace
{
const juce::Colour stripFill{ 0xff293237 };
const juce::Colour numberField{ 0xff10181a };
const juce::Colour numberColour{ 0xffd2aa70 };
const juce::Colour frequencyColour{ 0xffc1c9c9 };
const juce::Colour titleColour{ 0xff849097 };
} // namespace

void SibrelEditor::ChannelStrip::paint (juce::Graphics& g)
{
    // The slots, numbers and centre frequencies change only with the band layout, the rate and
    // the language: drawn once for those, then copied at every repaint.
    const auto s = owner.processor.buildSettings();
    const LayerKey key{ owner.shownBandCount,
                        owner.channelWidth,
                        s.minFrequency,
                        s.maxFrequency,
                        owner.processor.readouts.effectiveInternalRate.load(),
                        owner.language,
                        getWidth() };
    layer.draw (g, owner.getLocalArea (this, getLocalBounds()), ! (key == layerKey),
                [this, &key] (juce::Graphics& layerGraphics) { paintLayer (layerGraphics, key); });
    layerKey = key;
}

void SibrelEditor::ChannelStrip::paintLayer (juce::Graphics& g, const LayerKey& key)
{
    g.fillAll (stripFill);

    sibrel::BandLayout layout;
    layout.compute (key.bandCount, key.minFrequency, key.maxFrequency, key.internalRate);

    for (int i = 0; i < key.bandCount; ++i)
    {
        const auto slot = slotEdges (i, key.slotWidth);
        const int left = slot.left, w = slot.right - slot.left;
        drawBevel (g, juce::Rectangle<float> ((float) left + 1.0f, 1.0f, (float) w - 3.0f, 215.0f), false);
        g.setColour (numberField);
        g.fillRect (left + 3, 5, w - 6, 20);
        drawTextIn (g, bandNumberText (i), { (float) left + 3.0f, 5.0f, (float) w - 6.0f, 20.0f }, 12.0f, numberColour,
                    juce::Justification::centred, false);
        drawTextIn (g, centreFrequencyText (layout.centreHz[i]),
                    { (float) left + 1.0f, 27.0f, (float) w - 2.0f, 17.0f }, 12.0f, frequencyColour,
                    juce::Justification::centred, false);

        // The tooltips follow the same layout and language.
        auto& fader = owner.faders[(size_t) i];
        const auto tip = faderTooltip (layout.edgeHz[i], layout.edgeHz[i + 1], key.language);
        fader.setTooltip (tip);
        fader.setTitle (bandAccessibleTitle (i, layout.centreHz[i], key.language));
        fader.setDescription (tip);
    }

    const int end = juce::roundToInt (key.bandCount * key.slotWidth);
    if (end + 100 < getWidth())
        drawTextIn (g, texts::channelBankTitle.in (key.language),
                    { (float) end + 10.0f, 83.0f, (float) (getWidth() - end - 20), 28.0f }, 13.0f, titleColour,
                    juce::Justification::centred, key.language != 0);
}
