#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace sibrel::editor
{

/** Slider properties that carry a fader's level and peak hold as linear amplitudes; the
    editor's timer writes them and drawLinearSlider reads them at paint time. */
inline constexpr const char* meterProperty = "meter";
inline constexpr const char* holdProperty = "hold";

/** The editor's dark instrument-panel style: bevelled slate buttons, recessed fields, faders
    that carry a segmented level meter and skeuomorphic knobs with an amber scale. Holds no
    state of its own. */
class SibrelLookAndFeel : public juce::LookAndFeel_V4
{
public:
    SibrelLookAndFeel();
    ~SibrelLookAndFeel() override;

    void drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour& backgroundColour,
                               bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    juce::Font getTextButtonFont (juce::TextButton& button, int buttonHeight) override;

    void drawComboBox (juce::Graphics& g, int width, int height, bool isButtonDown, int buttonX, int buttonY,
                       int buttonW, int buttonH, juce::ComboBox& box) override;
    juce::Font getComboBoxFont (juce::ComboBox& box) override;

    juce::Font getLabelFont (juce::Label& label) override;

    juce::Label* createSliderTextBox (juce::Slider& slider) override;

    juce::Font getPopupMenuFont() override;
    void drawPopupMenuItem (juce::Graphics& g, const juce::Rectangle<int>& area, bool isSeparator, bool isActive,
                            bool isHighlighted, bool isTicked, bool hasSubMenu, const juce::String& text,
                            const juce::String& shortcutKeyText, const juce::Drawable* icon,
                            const juce::Colour* textColour) override;

    void drawLinearSlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos, float minSliderPos,
                           float maxSliderPos, juce::Slider::SliderStyle style, juce::Slider& slider) override;
    void drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPosProportional,
                           float rotaryStartAngle, float rotaryEndAngle, juce::Slider& slider) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SibrelLookAndFeel)
};

} // namespace sibrel::editor
