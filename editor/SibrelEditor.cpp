// The window's construction, destruction, layout, band-count follow-up, enablement and the
// controls bound by hand (the buttons and the sample-rate knob).

#include "editor/SibrelEditor.h"
#include "editor/BuildInfo.h"
#include "editor/EditorLayout.h"
#include "editor/EditorTexts.h"
#include "editor/Enablement.h"
#include "editor/Translate.h"
#include "editor/ValueTexts.h"
#include "editor/Wordmark.h"
#include "plugin/Parameters.h"
#include "plugin/SibrelProcessor.h"

#include <cmath>

using namespace sibrel;
using namespace sibrel::editor;

namespace
{
// These hold the same values as palette::accentGreen, fieldBlack and bevelDark.
const juce::Colour controlText{ 0xffb4d779 };
const juce::Colour textBoxBackground{ 0xff10181a };
const juce::Colour textBoxOutline{ 0xff171c20 };

// The parameter of each knob, by knob index. The attachment, double-click and formatting code
// below all index by this order.
constexpr const char* knobParameters[] = { params::start,      params::end,        params::attack,
                                           params::release,    params::inputWidth, params::carrierBandwidth,
                                           params::sampleRate, params::bitDepth };
// Parallel to knobParameters. The 0.0 for the sample-rate knob is replaced by the knob's top in
// followSampleRate.
constexpr double knobDoubleClickValues[] = { 140.0, 8000.0, 0.5, 6.0, 100.0, 86.2, 0.0, 32.0 };
// This knob has no attachment: its range follows the project rate, which the parameter's fixed
// range cannot.
constexpr int sampleRateKnob = 6;
constexpr double lowestInternalRate = 8000.0;
// This is the parameter value that means "follow the project rate", sent when the knob sits at its
// top.
constexpr double followProjectRate = 384000.0;

void colourTextBox (juce::Slider& slider)
{
    slider.setColour (juce::Slider::textBoxTextColourId, controlText);
    slider.setColour (juce::Slider::textBoxBackgroundColourId, textBoxBackground);
    slider.setColour (juce::Slider::textBoxOutlineColourId, textBoxOutline);
}

/** The attachment's value text (the parameter's own) followed by a unit. */
void appendSuffix (juce::Slider& slider, const juce::String& suffix)
{
    // The function is captured by value, so this must run after the attachment has installed it.
    // Calling it twice on one slider appends the unit twice.
    auto parameterText = slider.textFromValueFunction;
    slider.textFromValueFunction = [parameterText, suffix] (double v) { return parameterText (v) + suffix; };
}

/** The top of the sample-rate knob: the project rate, never below 8001 so the range stays open. */
double sampleRateKnobTop (double hostRate) { return std::max (std::max (hostRate, lowestInternalRate), 8001.0); }
} // namespace

SibrelEditor::SibrelEditor (SibrelProcessor& processorToEdit)
    : juce::AudioProcessorEditor (processorToEdit), makerAddress (makerUrl()), processor (processorToEdit)
{
    // The look and feel is set before any control is added, so each child draws with it from the
    // start.
    setLookAndFeel (&lookAndFeel);
    setResizable (false, false);
    setOpaque (true); // every pixel is painted: nothing behind the window needs drawing
    buildWordmark (wordmark);

    // The stored language is clamped to the three known languages (0..2) so tr and the text tables
    // never get an out-of-range index.
    language = juce::jlimit (0, 2, static_cast<int> (processor.uiLanguage.load()));
    shownBandCount = processor.buildSettings().bandCount;

    addAndMakeVisible (channelViewport);
    channelViewport.setComponentID ("channelViewport");
    // The strip is a member, so the viewport must not delete it. The destructor detaches it before
    // members are destroyed.
    channelViewport.setViewedComponent (&channelStrip, false);
    channelStrip.setOpaque (true); // it fills itself: the window's drawing behind it is skipped
    // Only a horizontal scrollbar is shown, since the strip scrolls sideways when the bands
    // outgrow the viewport.
    channelViewport.setScrollBarsShown (false, true, false, false);
    channelViewport.setScrollBarThickness (15);
    channelViewport.setScrollOnDragMode (juce::Viewport::ScrollOnDragMode::never);

    // Order matters here: bindSampleRateKnob needs the knobs added first. updateBandCount and
    // applyTexts run only once every control exists.
    addKnobs();
    bindSampleRateKnob();
    addBankAndSliders();
    addButtonsAndBoxes();
    createLogos();

    // Controls that change only when touched or automated keep their drawing between the
    // timer's repaints; the faders and the output fader carry meters and are drawn every tick.
    for (juce::Component* c :
         std::initializer_list<juce::Component*>{ &bandsSlider, &noiseWidthSlider, &lowDelaySlider, &languageButton,
                                                  &bypassButton, &resetButton, &modeBox, &frameBox, &carrierBox })
        c->setBufferedToImage (true);
    for (auto& knob : knobs)
        knob.setBufferedToImage (true);

    // updateBandCount sets the window size and lays everything out, since setSize alone would not
    // call resized when the size is unchanged.
    updateBandCount();
    applyTexts();
    // One tick runs immediately so the meters and readouts are current before the first paint
    // rather than 33 ms later.
    timerCallback();
    startTimer (timerIntervalMs);
}

SibrelEditor::~SibrelEditor()
{
    // This closes any change gesture still open from drawing across the bands.
    finishBandDrawing();
    // A drag on the sample-rate knob may still hold its gesture open. It is closed here so the
    // host never sees a gesture without an end.
    if (sampleRateGesture)
        if (auto* p = parameter (params::sampleRate))
            p->endChangeGesture();
    // The knob ends a drag in progress when it is destroyed; that gesture is closed already.
    auto& sampleRate = knobs[sampleRateKnob];
    sampleRate.onDragStart = sampleRate.onDragEnd = sampleRate.onValueChange = nullptr;
    // The timer stops before the viewport and look and feel are torn down, so no tick touches them
    // mid-destruction.
    stopTimer();
    channelViewport.setViewedComponent (nullptr, false);
    // The editor drops its reference to the member look and feel before that member is destroyed.
    setLookAndFeel (nullptr);
}

juce::RangedAudioParameter* SibrelEditor::parameter (const juce::String& id) const
{
    return processor.parameters.getParameter (id);
}

juce::RangedAudioParameter* SibrelEditor::bandParameter (int band) const
{
    // Each fader's name is its parameter ID (set in addBankAndSliders), so band is 0-based and
    // must be below 128.
    return parameter (faders[(size_t) band].getName());
}

juce::String SibrelEditor::tr (const char* english, const char* chinese, const char* japanese) const
{
    return sibrel::editor::tr (language, english, chinese, japanese);
}

//==============================================================================
void SibrelEditor::addKnobs()
{
    for (int j = 0; j < knobCount; ++j)
    {
        auto& knob = knobs[(size_t) j];
        addAndMakeVisible (knob);
        // Name and component ID are the parameter ID, so other code can find a knob by its
        // parameter.
        knob.setName (knobParameters[j]);
        knob.setComponentID (knobParameters[j]);
        colourTextBox (knob);
        knob.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
        knob.setTextBoxStyle (juce::Slider::TextBoxBelow, false, 105, 23);
        // The angles are radians, clockwise from the top. The sweep runs from 1.2π to 2.8π, which
        // is 288° with the gap at the bottom, and the knob stops at both ends.
        knob.setRotaryParameters (3.7699115f, 8.7964592f, true);
        knob.setDoubleClickReturnValue (true, knobDoubleClickValues[j]);
        // Attachments 0..7 follow knob order. Slots 8..11 hold the bands slider, noise width, gain
        // and low delay.
        if (j != sampleRateKnob)
            sliderAttachments[(size_t) j] =
                std::make_unique<SliderAttachment> (processor.parameters, knobParameters[j], knob);
    }

    auto hzText = [] (double v) { return formatHz (v); };
    auto hzValue = [] (const juce::String& text) { return parseHz (text); };
    // Start, end and the sample-rate knob share the Hz formatter and parser.
    for (int j : { 0, 1, sampleRateKnob })
    {
        knobs[(size_t) j].textFromValueFunction = hzText;
        knobs[(size_t) j].valueFromTextFunction = hzValue;
    }
    // These suffixes wrap the attachments' texts, so they run after the attachment loop.
    appendSuffix (knobs[2], " ms");
    appendSuffix (knobs[3], " ms");
    appendSuffix (knobs[4], " %");
    // The text depends on the current language, read each time it is formatted.
    knobs[5].textFromValueFunction = [this] (double v) { return formatBandwidth (v, language); };
    knobs[5].valueFromTextFunction = [] (const juce::String& text) { return parseBandwidth (text); };
    knobs[7].textFromValueFunction = [] (double v) { return formatBitDepth (v); };
    knobs[7].valueFromTextFunction = [] (const juce::String& text) { return leadingNumber (text); };
    // Refreshes each box, since replacing the functions alone leaves the old text shown.
    for (auto& knob : knobs)
        knob.updateText();
}

void SibrelEditor::bindSampleRateKnob()
{
    auto& knob = knobs[sampleRateKnob];
    // The range and value are set before the callbacks exist, so this first update sends nothing
    // to the parameter.
    followSampleRate();

    // A drag keeps one gesture open across all its value changes, so a host records the whole drag
    // as one change.
    knob.onDragStart = [this]
    {
        sampleRateGesture = true;
        if (auto* p = parameter (params::sampleRate))
            p->beginChangeGesture();
    };
    knob.onDragEnd = [this]
    {
        if (auto* p = parameter (params::sampleRate))
            p->endChangeGesture();
        sampleRateGesture = false;
    };
    knob.onValueChange = [this]
    {
        auto* p = parameter (params::sampleRate);
        if (p == nullptr)
            return;
        const auto& k = knobs[sampleRateKnob];
        // The knob's top is the project rate; the parameter's top means "follow the project".
        const double target = k.getValue() >= k.getMaximum() ? followProjectRate : k.getValue();
        // Changes outside a drag, such as a click, typed text or a double-click, each get a
        // gesture of their own.
        if (! sampleRateGesture)
            p->beginChangeGesture();
        p->setValueNotifyingHost (p->convertTo0to1 (static_cast<float> (target)));
        if (! sampleRateGesture)
            p->endChangeGesture();
    };
}

void SibrelEditor::followSampleRate()
{
    auto& knob = knobs[sampleRateKnob];
    const double hostRate = processor.getSampleRate() > 0.0 ? processor.getSampleRate() : 48000.0;
    const double top = sampleRateKnobTop (hostRate);
    // The range is reset only when the top moves, since setRange can move the knob's value.
    if (top != knob.getMaximum())
    {
        knob.setRange (lowestInternalRate, top, 1.0);
        // The geometric mean sits at the knob's centre. With 8000..48000 that is about 19596 Hz,
        // which spreads the low rates over more travel.
        knob.setSkewFactorFromMidPoint (std::sqrt (lowestInternalRate * top));
        knob.setDoubleClickReturnValue (true, top);
    }
    // The knob is left alone while the mouse holds it, so the processor's rate does not fight the
    // user's drag.
    if (! knob.isMouseButtonDown())
    {
        // The knob shows the rate actually in use: the host rate, at least 8000, capped by the
        // processor's internal rate. For example, host 48000 with internal 22050 shows 22050.
        const double shown = std::min (std::max (hostRate, lowestInternalRate),
                                       static_cast<double> (processor.buildSettings().internalRate));
        knob.setValue (shown, juce::dontSendNotification);
    }
}

void SibrelEditor::addBankAndSliders()
{
    addAndMakeVisible (bandsSlider);
    bandsSlider.setComponentID (params::bands);
    colourTextBox (bandsSlider);
    bandsSlider.setSliderStyle (juce::Slider::LinearHorizontal);
    bandsSlider.setTextBoxStyle (juce::Slider::TextBoxLeft, false, 43, 24);
    bandsSlider.setDoubleClickReturnValue (true, 22.0);
    sliderAttachments[8] = std::make_unique<SliderAttachment> (processor.parameters, params::bands, bandsSlider);
    // A band-count change relayouts the bank straight away, alongside the attachment's update of
    // the parameter.
    bandsSlider.onValueChange = [this] { updateBandCount(); };

    // All 128 faders are created and attached once. updateBandCount only shows or hides them.
    for (int i = 0; i < bandCount; ++i)
    {
        auto& fader = faders[(size_t) i];
        // The parameter IDs count bands from 1, while the fader array counts from 0.
        const auto id = params::bandGainId (i + 1);
        // Faders are children of the strip, not of the editor, so they scroll with the viewport.
        channelStrip.addAndMakeVisible (fader);
        colourTextBox (fader);
        fader.setName (id);
        fader.setComponentID (id);
        fader.setSliderStyle (juce::Slider::LinearVertical);
        fader.setTextBoxStyle (juce::Slider::TextBoxBelow, false, 34, 23);
        fader.setDoubleClickReturnValue (true, 0.0);
        // Dragging on a fader moves the fader and never scrolls the bank.
        fader.setViewportIgnoreDragFlag (true);
        fader.setMouseDragSensitivity (180);
        faderAttachments[(size_t) i] = std::make_unique<SliderAttachment> (processor.parameters, id, fader);
        // The fader's drawing gestures are passed to the editor, which draws gains across several
        // bands in one stroke.
        fader.onDrawStart = [this] (const juce::MouseEvent& e) { beginBandDrawing (e); };
        fader.onDrawMove = [this] (const juce::MouseEvent& e) { continueBandDrawing (e); };
        fader.onDrawEnd = [this] (const juce::MouseEvent&) { finishBandDrawing(); };
        fader.textFromValueFunction = [] (double v) { return formatBandGain (v); };
        fader.valueFromTextFunction = [] (const juce::String& text) { return parseBandGain (text); };
        fader.updateText();
    }

    addAndMakeVisible (gainSlider);
    gainSlider.setComponentID (params::gain);
    colourTextBox (gainSlider);
    gainSlider.setSliderStyle (juce::Slider::LinearVertical);
    gainSlider.setTextBoxStyle (juce::Slider::TextBoxBelow, false, 53, 23);
    gainSlider.setDoubleClickReturnValue (true, -3.0);
    sliderAttachments[10] = std::make_unique<SliderAttachment> (processor.parameters, params::gain, gainSlider);

    addAndMakeVisible (noiseWidthSlider);
    noiseWidthSlider.setComponentID (params::outputWidth);
    colourTextBox (noiseWidthSlider);
    noiseWidthSlider.setSliderStyle (juce::Slider::LinearHorizontal);
    noiseWidthSlider.setTextBoxStyle (juce::Slider::TextBoxLeft, false, 60, 24);
    noiseWidthSlider.setTextValueSuffix (" %");
    noiseWidthSlider.setDoubleClickReturnValue (true, 60.0);
    sliderAttachments[9] =
        std::make_unique<SliderAttachment> (processor.parameters, params::outputWidth, noiseWidthSlider);

    addAndMakeVisible (lowDelaySlider);
    lowDelaySlider.setComponentID (params::fftLowMs);
    colourTextBox (lowDelaySlider);
    lowDelaySlider.setSliderStyle (juce::Slider::LinearHorizontal);
    lowDelaySlider.setTextBoxStyle (juce::Slider::TextBoxLeft, false, 75, 24);
    lowDelaySlider.setDoubleClickReturnValue (true, 0.0);
    sliderAttachments[11] = std::make_unique<SliderAttachment> (processor.parameters, params::fftLowMs, lowDelaySlider);
    lowDelaySlider.textFromValueFunction = [this] (double v) { return formatLowDelay (v, language); };
    lowDelaySlider.valueFromTextFunction = [] (const juce::String& text) { return leadingNumber (text); };
    lowDelaySlider.updateText();
}

void SibrelEditor::addButtonsAndBoxes()
{
    addAndMakeVisible (languageButton);
    languageButton.setComponentID ("language");
    addAndMakeVisible (bypassButton);
    bypassButton.setComponentID ("bypass");
    addAndMakeVisible (resetButton);

    languageButton.onClick = [this] { setLanguage ((language + 1) % 3); };
    bypassButton.onClick = [this]
    {
        if (auto* p = parameter (params::bypass))
        {
            p->beginChangeGesture();
            p->setValueNotifyingHost (p->getValue() < 0.5f ? 1.0f : 0.0f);
            p->endChangeGesture();
        }
    };
    resetButton.onClick = [this]
    {
        // Every band, shown or not, as a gesture of its own so each reset can be undone.
        for (int i = 0; i < bandCount; ++i)
            if (auto* p = bandParameter (i))
            {
                p->beginChangeGesture();
                // This is the same gain of 0 that a double-click on a fader returns to.
                p->setValueNotifyingHost (p->convertTo0to1 (0.0f));
                p->endChangeGesture();
            }
    };

    addAndMakeVisible (modeBox);
    modeBox.setComponentID (params::mode);
    // Item IDs start at 1. The attachment maps the choice index to the item in this order.
    modeBox.addItemList ({ "Filter bank (IIR)", "Spectral (FFT)" }, 1);
    addAndMakeVisible (frameBox);
    frameBox.setComponentID (params::fftSize);
    frameBox.addItemList ({ "128", "256", "512", "1024", "2048", "4096" }, 1);
    for (auto* box : { &modeBox, &frameBox })
        box->setColour (juce::ComboBox::textColourId, controlText);
    comboAttachments[0] = std::make_unique<ComboBoxAttachment> (processor.parameters, params::mode, modeBox);
    comboAttachments[1] = std::make_unique<ComboBoxAttachment> (processor.parameters, params::fftFrame, frameBox);

    addAndMakeVisible (carrierBox);
    carrierBox.setComponentID (params::carrier);
    carrierBox.setColour (juce::ComboBox::textColourId, controlText);
    carrierBox.addItemList ({ "Pink noise", "Fixed-seed pink", "Sine", "Triangle", "Square", "Sawtooth", "Half sine" },
                            1);
    comboAttachments[2] = std::make_unique<ComboBoxAttachment> (processor.parameters, params::carrier, carrierBox);
}

//==============================================================================
void SibrelEditor::updateBandCount()
{
    const auto* bands = parameter (params::bands);
    // Without the parameter, a value of 1.0 is used, and channelBankLayout decides how many bands
    // that shows.
    const double value = bands != nullptr ? bands->convertFrom0to1 (bands->getValue()) : 1.0;
    const auto bank = channelBankLayout (sibrel::editor::shownBandCount (value));
    shownBandCount = bank.bandCount;
    channelWidth = bank.slotWidth;

    // setSize calls resized only when the size differs, so resized is called below regardless.
    if (getWidth() != width || getHeight() != height)
        setSize (width, height);
    // Faders past the shown count stay attached but hidden.
    for (int i = 0; i < bandCount; ++i)
        faders[(size_t) i].setVisible (i < shownBandCount);
    // The strip's width depends on the band count even when the window size is the same.
    resized();
    repaint();
}

void SibrelEditor::resized()
{
    const auto layout = editorLayout (getWidth());
    languageButton.setBounds (layout.languageButton);
    bypassButton.setBounds (layout.bypassButton);
    bandsSlider.setBounds (layout.bandsSlider);
    carrierBox.setBounds (layout.carrierBox);
    noiseWidthSlider.setBounds (layout.noiseWidthSlider);
    resetButton.setBounds (layout.resetButton);
    modeBox.setBounds (layout.modeBox);
    frameBox.setBounds (layout.frameBox);
    lowDelaySlider.setBounds (layout.lowDelaySlider);
    channelViewport.setBounds (layout.channelViewport);

    const auto bank = channelBankLayout (shownBandCount);
    // The strip keeps its scroll position and is at least as wide as the viewport. For example, 32
    // bands at 38 px give 1216 px, which is wider than the viewport and makes it scroll.
    channelStrip.setBounds (channelStrip.getX(), channelStrip.getY(),
                            std::max (channelViewport.getWidth(), juce::roundToInt (shownBandCount * channelWidth)),
                            stripHeight);
    // Hidden faders are placed too, so showing more bands needs no further layout.
    for (int i = 0; i < bandCount; ++i)
    {
        auto& fader = faders[(size_t) i];
        fader.setBounds (faderBounds (i, bank.slotWidth));
        // The text box width varies by fader index and slot width, so it is reset on each layout.
        fader.setTextBoxStyle (juce::Slider::TextBoxBelow, false, faderTextBoxWidth (i, bank.slotWidth), 23);
    }

    gainSlider.setBounds (layout.gainSlider);
    for (int j = 0; j < knobCount; ++j)
        knobs[(size_t) j].setBounds (layout.knobs[j]);
}

void SibrelEditor::applyEnablement()
{
    const auto enabled = controlEnablement (processor.buildSettings());
    // The state is compared before it changes. A change repaints the window once; unchanged states
    // cost no repaint.
    if (noiseWidthSlider.isEnabled() != enabled.noiseWidthSlider)
        repaint(); // the slider's caption, in the kept layer, dims with it
    frameBox.setEnabled (enabled.frameBox);
    lowDelaySlider.setEnabled (enabled.lowDelaySlider);
    noiseWidthSlider.setEnabled (enabled.noiseWidthSlider);
    // Knob 5 is the carrier bandwidth and knob 1 is the end frequency, following knobParameters.
    knobs[5].setEnabled (enabled.carrierBandwidth);
    knobs[1].setEnabled (enabled.endKnob);
}

void SibrelEditor::updateBypassButton()
{
    const bool bypassed = processor.buildSettings().bypass;
    bypassButton.setButtonText ((bypassed ? texts::bypassedCaption : texts::processingCaption).in (language));
    // The button is lit while processing. The toggle changes without notification so it cannot
    // trigger onClick and flip bypass again.
    bypassButton.setToggleState (! bypassed, juce::dontSendNotification);
}
