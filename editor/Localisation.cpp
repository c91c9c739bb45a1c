// The window's language: switching it and pushing the texts of the current language into the
// controls, their tooltips and what a screen reader announces for them.

#include "editor/EditorTexts.h"
#include "editor/SibrelEditor.h"
#include "plugin/SibrelProcessor.h"

using namespace sibrel::editor;

void SibrelEditor::setLanguage (int newLanguage)
{
    language = juce::jlimit (0, 2, newLanguage);
    processor.uiLanguage.exchange (language);
    applyTexts();
    repaint();
}

void SibrelEditor::applyTexts()
{
    const auto s = processor.buildSettings();
    auto in = [this] (const LocalisedText& text) { return text.in (language); };

    languageButton.setButtonText (in (texts::languageName));
    resetButton.setButtonText (in (texts::resetCaption));
    lowDelaySlider.updateText();

    modeBox.changeItemText (1, in (texts::modeFilterBank));
    modeBox.changeItemText (2, in (texts::modeSpectral));
    knobs[5].updateText();
    modeBox.setSelectedId (s.spectralMode ? 2 : 1, juce::dontSendNotification);
    frameBox.setSelectedId (s.fftOrder - 6, juce::dontSendNotification);

    for (int i = 0; i < 7; ++i)
        carrierBox.changeItemText (i + 1, in (texts::carrierItems[i]));
    carrierBox.setSelectedId (s.carrier + 1, juce::dontSendNotification);

    languageButton.setTooltip (in (texts::languageTip));
    bypassButton.setTooltip (in (texts::bypassTip));
    resetButton.setTooltip (in (texts::resetTip));
    carrierBox.setTooltip (in (texts::carrierTip));
    bandsSlider.setTooltip (in (texts::bandsTip));
    modeBox.setTooltip (in (texts::modeTip));
    frameBox.setTooltip (in (texts::frameTip));
    lowDelaySlider.setTooltip (in (texts::lowDelayTip));
    noiseWidthSlider.setTooltip (in (texts::noiseWidthTip));
    gainSlider.setTooltip (in (texts::gainTip));
    for (int j = 0; j < knobCount; ++j)
        knobs[(size_t) j].setTooltip (in (texts::knobTips[j]));

    updateBypassButton();
    applyAccessibleTexts();
}

void SibrelEditor::applyAccessibleTexts()
{
    // A screen reader names each control by the caption a sighted user reads next to it and
    // explains it with the hint line's text; the value it speaks is the text box's own.
    auto name = [this] (juce::Component& c, const LocalisedText& title)
    {
        c.setTitle (title.in (language));
        if (auto* client = dynamic_cast<juce::SettableTooltipClient*> (&c))
            c.setDescription (client->getTooltip());
    };
    name (languageButton, texts::languageName);
    name (bypassButton, texts::bypassedCaption);
    name (resetButton, texts::resetCaption);
    name (carrierBox, texts::carrierCaption);
    name (bandsSlider, texts::bandsCaption);
    name (modeBox, texts::modeCaption);
    name (noiseWidthSlider, texts::noiseWidthCaption);
    name (lowDelaySlider, texts::lowDelayCaption);
    name (gainSlider, texts::outputCaption);
    for (int j = 0; j < knobCount; ++j)
        name (knobs[(size_t) j], texts::knobCaptions[j]);
    frameBox.setTitle ("FFT");
    frameBox.setDescription (frameBox.getTooltip());
}
