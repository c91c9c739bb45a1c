// The 33 ms tick: moves the processor's state onto the screen (hint, language, band count,
// enablement, bypass, sample-rate knob, meters) and repaints.

#include "editor/EditorTexts.h"
#include "editor/HintLine.h"
#include "editor/MeterBallistics.h"
#include "editor/SibrelEditor.h"
#include "editor/SibrelLookAndFeel.h"
#include "plugin/SibrelProcessor.h"

using namespace sibrel::editor;

void SibrelEditor::timerCallback()
{
    updateHint();

    const auto s = processor.buildSettings();
    if (s.spectralMode != lastSpectralMode)
    {
        bandMeter.fill (0.0f);
        bandHold.fill (0.0f);
        holdTicks.fill (0);
        lastSpectralMode = s.spectralMode;
    }
    if (const int stored = juce::jlimit (0, 2, static_cast<int> (processor.uiLanguage.load())); stored != language)
    {
        language = stored;
        applyTexts();
    }
    if (s.bandCount != shownBandCount)
        updateBandCount();
    applyEnablement();
    updateBypassButton();
    followSampleRate();
    updateMeters (s.spectralMode);

    // Only what moves: a whole-window repaint at every tick would cost a large share of a core
    // on a 200 % screen. Everything else repaints itself when it changes.
    gainSlider.repaint();
    channelStrip.repaint();
    repaintLiveTexts();
}

void SibrelEditor::updateHint()
{
    juce::String text;
    if (! aboutVisible)
        text = titleHover ? texts::aboutHint.in (language)
                          : hintFor (juce::Desktop::getInstance().getMainMouseSource().getComponentUnderMouse(), *this);
    hintText = text;
}

void SibrelEditor::updateMeters (bool spectralMode)
{
    auto& readouts = processor.readouts;
    for (size_t i = 0; i < (size_t) bandCount; ++i)
    {
        // The spectral engine replaces its levels every block; the filter bank's are peaks
        // folded in since the last tick, taken whole so none is lost or counted twice.
        const float level = spectralMode ? readouts.bandLevels[i].load()
                                         : decayedMeter (bandMeter[i], readouts.bandLevels[i].exchange (0.0f));
        bandMeter[i] = level;
        advanceHold (level, bandHold[i], holdTicks[i], spectralMode);
        auto& meterValues = faders[i].getProperties();
        meterValues.set (meterProperty, static_cast<double> (level));
        meterValues.set (holdProperty, static_cast<double> (bandHold[i]));
    }

    inputMeter = decayedMeter (inputMeter, readouts.inputPeak.exchange (0.0f));
    outputMeter = decayedMeter (outputMeter, readouts.outputPeak.exchange (0.0f));
    gainSlider.getProperties().set (meterProperty, static_cast<double> (outputMeter));
    gainSlider.getProperties().set (holdProperty, static_cast<double> (outputMeter));
}
