// The 33 ms tick: band meters with peak hold, the output meter and the language restored with a
// state, followed over ticks.

#include "EditorFixture.h"
#include "editor/EditorTexts.h"
#include "plugin/Parameters.h"

namespace
{

using namespace sibrel;
using namespace sibrel::editor;
using sibrel::test::EditorFixture;

// Test fixture with three shortcuts. tick() calls the editor's timer callback directly, so each
// test moves time forward exactly one tick at a time. mailbox() is the processor's per-band level
// slot that the tick reads. faderProperty() reads a named value stored on a band fader.
class EditorTimer : public EditorFixture
{
protected:
    void tick() { editor->timerCallback(); }
    std::atomic<float>& mailbox (int band) { return processor->readouts.bandLevels[band]; }
    double faderProperty (int band, const char* name)
    {
        // Band fader parameter IDs count from one while `band` counts from zero, so band 4 here is
        // fader "bandGain5".
        return control<juce::Slider> (params::bandGainId (band + 1)).getProperties()[name];
    }
};

// The meter decays by 0.83 on every tick. The hold stays at the peak for 18 ticks and then decays
// by 0.91 per tick. For example, after tick 19 the hold is 0.5 × 0.91 = 0.455, while the meter is
// 0.5 × 0.83^19.
TEST_F (EditorTimer, FilterBankMeterHoldsEighteenTicksThenBothFall)
{
    mailbox (4).store (0.5f);
    tick();
    ASSERT_FLOAT_EQ (editor->getBandMeter (4), 0.5f);

    float meter = 0.5f, hold = 0.5f;
    for (int t = 1; t <= 24; ++t)
    {
        tick();
        meter *= 0.83f;
        // The hold changes only after tick 18, so ticks 19 to 24 apply its decay six times.
        if (t > 18)
            hold *= 0.91f;
        EXPECT_NEAR (editor->getBandMeter (4), meter, 1.0e-6f) << "tick " << t;
        EXPECT_NEAR (editor->getBandHold (4), hold, 1.0e-6f) << "tick " << t;
    }
    // The tick also copies the meter and hold onto the fader's properties, which is where the
    // fader's drawing can find them.
    EXPECT_NEAR (faderProperty (4, "meter"), meter, 1.0e-6);
    EXPECT_NEAR (faderProperty (4, "hold"), hold, 1.0e-6);
}

TEST_F (EditorTimer, PeaksBetweenTicksAreTakenOnceAndNeverLost)
{
    mailbox (0).store (0.2f);
    // This mirrors the processor keeping the larger of the stored level and a new peak between two
    // ticks.
    mailbox (0).store (std::max (mailbox (0).load(), 0.7f)); // the processor folds in a larger peak
    tick();
    EXPECT_FLOAT_EQ (editor->getBandMeter (0), 0.7f);
    EXPECT_FLOAT_EQ (mailbox (0).load(), 0.0f) << "emptied by the tick";
    tick();
    // Because the tick emptied the mailbox, this second tick sees 0 and only decays the meter, to
    // 0.581.
    EXPECT_FLOAT_EQ (editor->getBandMeter (0), 0.7f * 0.83f) << "not counted a second time";

    // The new level is compared with the decayed meter (0.581), not with the old peak. The larger
    // value wins, so 0.1 is ignored.
    mailbox (0).store (0.1f); // below the decayed meter: the meter keeps falling
    tick();
    EXPECT_FLOAT_EQ (editor->getBandMeter (0), 0.7f * 0.83f * 0.83f);

    // The output meter uses the same 0.83 decay and is kept as the "meter" property of the gain
    // slider.
    processor->readouts.outputPeak.store (0.9f);
    tick();
    EXPECT_NEAR ((double) control<juce::Slider> (params::gain).getProperties()["meter"], 0.9, 1.0e-6);
    tick();
    EXPECT_NEAR ((double) control<juce::Slider> (params::gain).getProperties()["meter"], 0.9 * 0.83, 1.0e-6);
}

TEST_F (EditorTimer, SpectralModeClearsEveryMeterAndReadsLevelsWithoutEmptying)
{
    // Filling all 128 bands gives every band a hold of 0.3. The switch to spectral mode then has
    // to clear non-zero values.
    for (int band = 0; band < 128; ++band)
        mailbox (band).store (0.3f);
    tick();
    for (int band = 0; band < 128; ++band)
        mailbox (band).store (0.0f);
    ASSERT_FLOAT_EQ (editor->getBandHold (100), 0.3f);

    // The switch to spectral mode zeroes every band's meter and hold, even though band 100 held
    // 0.3.
    set (params::mode, 1.0f); // the setter ticks once
    for (int band = 0; band < 128; ++band)
    {
        EXPECT_EQ (editor->getBandMeter (band), 0.0f) << band;
        EXPECT_EQ (editor->getBandHold (band), 0.0f) << band;
    }

    // In spectral mode the meter shows the mailbox level as it is. After two ticks it is still
    // 0.4, with no decay, and the mailbox is not reset.
    mailbox (7).store (0.4f);
    tick();
    tick();
    EXPECT_FLOAT_EQ (editor->getBandMeter (7), 0.4f) << "no editor decay in spectral mode";
    EXPECT_FLOAT_EQ (mailbox (7).load(), 0.4f) << "read without emptying";
    mailbox (7).store (0.0005f);
    tick();
    EXPECT_EQ (editor->getBandHold (7), 0.0f) << "a silent band drops its hold at once";
}

TEST_F (EditorTimer, LanguageButtonCyclesThroughChineseAndJapaneseBackToTheStart)
{
    auto& button = control<juce::TextButton> ("language");
    auto& carrier = control<juce::ComboBox> (params::carrier);
    // Carrier value 3 is selected as item ID 4, because combo box IDs start at one. The test then
    // checks that a language change keeps that selection.
    set (params::carrier, 3.0f);
    const int expected[] = { 1, 2, 0 };
    const char* names[] = { "中文", "日本語", "English" };
    for (int click = 0; click < 3; ++click)
    {
        // Clicks cycle the language 0 → 1 → 2 → 0. Each click updates the editor, the processor's
        // uiLanguage and the button text, which names the current language.
        button.onClick();
        EXPECT_EQ (editor->getLanguage(), expected[click]);
        EXPECT_EQ (processor->uiLanguage.load(), expected[click]);
        EXPECT_EQ (button.getButtonText(), juce::String::fromUTF8 (names[click]));
        EXPECT_EQ (carrier.getSelectedId(), 4) << "the same item stays selected";
        if (expected[click] == 2)
        {
            for (int i = 0; i < 7; ++i)
                EXPECT_EQ (carrier.getItemText (i), texts::carrierItems[i].in (2));
        }
    }
    // After the third click the language is back to 0, and the carrier items read in English
    // again.
    EXPECT_EQ (carrier.getItemText (2), "Sine");
    EXPECT_EQ (carrier.getItemText (6), "Half sine (DC removed)");
}

TEST_F (EditorTimer, LanguageComesWithTheStateAndShowsWithinOneTick)
{
    // Builds a state block from a fresh processor whose language is 0. It then sets the uiLanguage
    // attribute to the given code, or removes it when the code is null.
    auto stateIn = [this] (const char* languageCode)
    {
        SibrelProcessor other;
        other.uiLanguage = 0;
        juce::MemoryBlock block;
        other.getStateInformation (block);
        auto xml = juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());
        EXPECT_NE (xml, nullptr);
        if (languageCode != nullptr)
            xml->setAttribute ("uiLanguage", languageCode);
        else
            xml->removeAttribute ("uiLanguage");
        juce::MemoryBlock out;
        juce::AudioProcessor::copyXmlToBinary (*xml, out);
        return out;
    };

    // With the editor open: the next tick switches every text.
    const auto japanese = stateIn ("ja");
    processor->setStateInformation (japanese.getData(), (int) japanese.getSize());
    // Loading the state does not change the editor by itself. The next timer callback applies the
    // new language to the button and the tooltips.
    editor->timerCallback();
    EXPECT_EQ (editor->getLanguage(), 2);
    EXPECT_EQ (control<juce::TextButton> ("language").getButtonText(), juce::String::fromUTF8 ("日本語"));
    EXPECT_EQ (control<juce::Slider> (params::start).getTooltip(), texts::knobTips[0].in (2));

    // A new editor opens in the language of the state it finds.
    struct Case
    {
        const char* code;
        int language;
    };
    // "zh" gives language 1. A missing attribute and an unknown code both give 0.
    for (const auto& c : { Case{ "zh", 1 }, Case{ nullptr, 0 }, Case{ "xx", 0 } })
    {
        // Closing and reopening makes the new editor take its language from the state when it is
        // built.
        closeEditor();
        const auto state = stateIn (c.code);
        processor->setStateInformation (state.getData(), (int) state.getSize());
        openEditor();
        EXPECT_EQ (editor->getLanguage(), c.language) << (c.code != nullptr ? c.code : "none");
    }
}

} // namespace
