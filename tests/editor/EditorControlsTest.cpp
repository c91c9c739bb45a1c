// The window's controls as a host sees them: where they sit at each band count, what typed
// texts store, when they are enabled and how the sample-rate knob follows the project rate.

#include "EditorFixture.h"
#include "editor/Drawing.h"
#include "editor/EditorLayout.h"
#include "plugin/Parameters.h"

namespace
{

using namespace sibrel;
using namespace sibrel::editor;
using sibrel::test::EditorFixture;

using EditorControls = EditorFixture;

/** A slider's value box. */
juce::Label* valueBoxOf (juce::Slider& slider)
{
    // Only direct children are searched and the first Label found is returned; a slider with no
    // value box gives nullptr.
    for (auto* child : slider.getChildren())
        if (auto* label = dynamic_cast<juce::Label*> (child))
            return label;
    return nullptr;
}

TEST_F (EditorControls, EveryControlSitsWhereTheLayoutPutsItAtEachBandCount)
{
    struct Case
    {
        int bands;
        double slotWidth;
        int stripWidth;
    };
    // The window stays 960 by 566 at every count. Up to 8 bands, each slot is 104.5 wide and the
    // strip is 836 (8 × 104.5). From 22 bands, slots are 38 wide and the strip is bands × 38 once
    // that passes 836, e.g. 23 × 38 = 874 and 128 × 38 = 4864.
    const Case cases[] = { { 1, 104.5, 836 }, { 5, 104.5, 836 },  { 8, 104.5, 836 },  { 22, 38.0, 836 },
                           { 23, 38.0, 874 }, { 40, 38.0, 1520 }, { 128, 38.0, 4864 } };
    // These are the non-band controls, each compared with the bounds that channelBankLayout gives
    // for the same band count.
    const juce::StringArray ids = { "language",        "bypass",  "bands",      "carrier",
                                    "outputWidth",     "mode",    "fftSize",    "fftLowMs",
                                    "channelViewport", "gain",    "start",      "end",
                                    "attack",          "release", "inputWidth", "carrierBandwidth",
                                    "sampleRate",      "bitDepth" };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.bands);
        set (params::bands, (float) c.bands);
        EXPECT_EQ (editor->getWidth(), 960);
        EXPECT_EQ (editor->getHeight(), 566);
        EXPECT_EQ (editor->getShownBandCount(), c.bands);
        EXPECT_DOUBLE_EQ (editor->getChannelWidth(), c.slotWidth);
        EXPECT_EQ (strip().getWidth(), c.stripWidth);
        EXPECT_EQ (strip().getHeight(), 218);

        const auto bank = channelBankLayout (c.bands);
        for (const auto& id : ids)
            EXPECT_EQ (find (id)->getBounds(), *boundsOfComponent (id, bank)) << id;
        int visible = 0;
        // All 128 faders are checked at every count, hidden ones included, so their bounds and
        // text-box widths follow the layout too. Only as many as the band count may be visible.
        for (int band = 1; band <= 128; ++band)
        {
            const auto id = params::bandGainId (band);
            auto& fader = control<juce::Slider> (id);
            EXPECT_EQ (fader.getBounds(), *boundsOfComponent (id, bank)) << id;
            EXPECT_EQ (fader.getTextBoxWidth(), faderTextBoxWidth (band - 1, bank.slotWidth)) << id;
            visible += fader.isVisible() ? 1 : 0;
        }
        EXPECT_EQ (visible, c.bands);
    }
}

TEST_F (EditorControls, TypedTextsStoreTheirValues)
{
    struct Case
    {
        const char* id;
        const char* typed;
        float stored;
    };
    // Words match regardless of case, and the Chinese-script entries store the same 0 as NARROW.
    // "-INF" stores the gain range's bottom of -60, and "Auto" stores 0 for fftLowMs.
    const Case cases[] = {
        { params::end, "12k", 12000.0f },
        { params::start, "440", 440.0f },
        { params::carrierBandwidth, "NARROW", 0.0f },
        { params::carrierBandwidth, "Open", 200.0f },
        { params::carrierBandwidth, "narrow", 0.0f },
        { params::carrierBandwidth, "最狭", 0.0f },
        { params::carrierBandwidth, "1.00x", 100.0f },
        { "bandGain7", "-INF", -60.0f },
        { "bandGain7", "6.5", 6.5f },
        { params::fftLowMs, "12", 12.0f },
        { params::fftLowMs, "Auto", 0.0f },
        { params::bitDepth, "12.5 bit", 12.5f },
        { params::attack, "2", 2.0f },
    };
    set (params::mode, 1.0f); // the low-delay slider takes typing only in spectral mode

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.id) + " <- " + juce::String::fromUTF8 (c.typed));
        auto* box = valueBoxOf (control<juce::Slider> (c.id));
        ASSERT_NE (box, nullptr);
        // Setting the text with synchronous notification makes the slider parse and store it
        // before the next line, so no timer tick is needed.
        box->setText (juce::String::fromUTF8 (c.typed), juce::sendNotificationSync);
        // valueOf converts the stored normalised value back to the parameter's own units, so a
        // tolerance is used instead of exact equality.
        EXPECT_NEAR (valueOf (c.id), c.stored, 1.0e-3f);
    }
}

TEST_F (EditorControls, TextTypedIntoAValueBoxIsDrawnInAFaceThatHasItsCharacters)
{
    // The box starts in the Latin face, which has no Chinese or Japanese characters: typed in it
    // they would show as empty boxes.
    auto* box = valueBoxOf (control<juce::Slider> (params::carrierBandwidth));
    ASSERT_NE (box, nullptr);
    box->showEditor();
    auto* typing = box->getCurrentTextEditor();
    ASSERT_NE (typing, nullptr);
    // faceName (false) is the Latin face the editor opens in, and faceName (true) is the face that
    // has these characters.
    EXPECT_EQ (typing->getFont().getTypefaceName(), faceName (false));
    for (const char* typed : { "最窄", "x", "最狭" })
    {
        // After "x" is inserted the text still holds the first word, so the face must remain the
        // one that has its characters.
        typing->insertTextAtCaret (juce::String::fromUTF8 (typed));
        EXPECT_EQ (typing->getFont().getTypefaceName(), faceName (true)) << typing->getText();
    }
    // hideEditor (true) discards the typed text instead of storing it.
    box->hideEditor (true);
}

TEST_F (EditorControls, ValueBoxesShowTheValueTexts)
{
    const std::pair<const char*, const char*> shown[] = {
        { params::start, "140 Hz" },     { params::end, "8.00k Hz" },     { params::attack, "0.5 ms" },
        { params::release, "6 ms" },     { params::inputWidth, "100 %" }, { params::bitDepth, "32.0 bit" },
        { params::outputWidth, "60 %" }, { params::fftLowMs, "Auto" },    { params::bands, "22" },
        { "bandGain1", "0.0" },
    };
    // These are a fresh processor's defaults, rendered by each slider's own text function.
    for (const auto& [id, text] : shown)
        EXPECT_EQ (control<juce::Slider> (id).getTextFromValue (control<juce::Slider> (id).getValue()), text) << id;

    set ("bandGain3", -60.0f);
    // -60, the bottom of the gain range, reads "-inf" instead of a number.
    EXPECT_EQ (control<juce::Slider> ("bandGain3").getTextFromValue (-60.0), "-inf");
}

TEST_F (EditorControls, ControlsAreEnabledOnlyWhereTheyHaveAnEffect)
{
    struct Step
    {
        const char* id;
        float value;
        std::vector<std::pair<const char*, bool>> expected;
    };
    // The steps run in order and build on one another, so each step's expectations apply to the
    // state the earlier steps left. For example, bands 2 re-enables end after bands 1 disabled it.
    const Step steps[] = {
        { params::carrier, 2.0f, { { params::outputWidth, false }, { params::carrierBandwidth, false } } },
        { params::carrier, 4.0f, { { params::outputWidth, false }, { params::carrierBandwidth, true } } },
        { params::carrier, 1.0f, { { params::outputWidth, true }, { params::carrierBandwidth, true } } },
        { params::mode, 1.0f, { { params::fftSize, true }, { params::fftLowMs, true } } },
        { params::mode, 0.0f, { { params::fftSize, false }, { params::fftLowMs, false } } },
        { params::bands, 1.0f, { { params::end, false }, { params::start, true } } },
        { params::bands, 2.0f, { { params::end, true } } },
    };
    for (const auto& step : steps)
        for (const auto& [id, enabled] : step.expected)
        {
            // The step's value is set again before each control is checked.
            set (step.id, step.value);
            EXPECT_EQ (find (id)->isEnabled(), enabled) << step.id << "=" << step.value << ": " << id;
        }
}

TEST_F (EditorControls, DisabledControlsKeepTheirValues)
{
    set (params::mode, 1.0f);
    // fftFrame 5 shows as item ID 6 in the fftSize combo, and 20 ms goes to the low-delay slider;
    // both are set while mode 1 enables them.
    set (params::fftFrame, 5.0f);
    set (params::fftLowMs, 20.0f);
    // Switching mode back to 0 disables both controls but must not reset what they show or store.
    set (params::mode, 0.0f);
    EXPECT_FALSE (find (params::fftSize)->isEnabled());
    EXPECT_EQ (control<juce::ComboBox> (params::fftSize).getSelectedId(), 6);
    EXPECT_DOUBLE_EQ (control<juce::Slider> (params::fftLowMs).getValue(), 20.0);
    EXPECT_FLOAT_EQ (valueOf (params::fftLowMs), 20.0f);
}

TEST_F (EditorControls, SampleRateKnobTopIsTheProjectRateAndStoresFollowThere)
{
    processor->setRateAndBufferSizeDetails (44100.0, 512);
    // The editor picks up the new project rate only on a timer tick, so the test runs the callback
    // by hand.
    editor->timerCallback();
    auto& knob = control<juce::Slider> (params::sampleRate);
    // The stored rate stays at its top of 384000 while the knob shows that top as the project
    // rate, 44.1k.
    ASSERT_FLOAT_EQ (valueOf (params::sampleRate), 384000.0f);
    EXPECT_DOUBLE_EQ (knob.getMaximum(), 44100.0);
    EXPECT_DOUBLE_EQ (knob.getValue(), 44100.0);
    EXPECT_EQ (knob.getTextFromValue (knob.getValue()), "44.1k Hz");
    // The knob is logarithmic between 8000 and its top: the middle of its travel is the geometric
    // mean, √(8000 × 44100) ≈ 18783 Hz.
    EXPECT_NEAR (knob.valueToProportionOfLength (std::sqrt (8000.0 * 44100.0)), 0.5, 1.0e-6);

    knob.setValue (22050.0, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (valueOf (params::sampleRate), 22050.0f);
    // Turning the knob to its top stores the parameter's own top of 384000, not 44100.
    knob.setValue (knob.getMaximum(), juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (valueOf (params::sampleRate), 384000.0f);
    // Each of the two setValue calls counts as one begun and one ended gesture.
    EXPECT_EQ (recorder.totalBegun(), 2);
    EXPECT_EQ (recorder.totalEnded(), 2);

    // A new project rate moves the top on the next tick; a value below it stays.
    knob.setValue (22050.0, juce::sendNotificationSync);
    // Only the top follows the new rate: 22050 is below 96000 and stays where it is, and a
    // double-click now returns to 96000.
    processor->setRateAndBufferSizeDetails (96000.0, 512);
    editor->timerCallback();
    EXPECT_DOUBLE_EQ (knob.getMaximum(), 96000.0);
    EXPECT_DOUBLE_EQ (knob.getValue(), 22050.0);
    EXPECT_DOUBLE_EQ (knob.getDoubleClickReturnValue(), 96000.0);
}

TEST_F (EditorControls, BypassButtonTogglesAndShowsProcessingLit)
{
    auto& button = control<juce::TextButton> ("bypass");
    // The lit state and the "On" text mean the plugin is processing. The click turns bypass on,
    // and after a timer tick the button is unlit and reads "Bypass".
    EXPECT_TRUE (button.getToggleState());
    EXPECT_EQ (button.getButtonText(), "On");

    button.onClick();
    editor->timerCallback();
    EXPECT_GT (parameter (params::bypass).getValue(), 0.5f);
    EXPECT_FALSE (button.getToggleState());
    EXPECT_EQ (button.getButtonText(), "Bypass");
    // The click is wrapped in exactly one gesture on the bypass parameter.
    EXPECT_EQ (recorder.begun[indexOf (params::bypass)], 1);
    EXPECT_EQ (recorder.ended[indexOf (params::bypass)], 1);
}

} // namespace
