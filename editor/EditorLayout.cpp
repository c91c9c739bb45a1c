/*
 * Turns the band count and the window width into integer rectangles. shownBandCount cleans up the
 * raw parameter value, and channelBankLayout derives the slot width and strip width from it.
 * slotEdges, faderBounds and faderTextBoxWidth derive each fader's geometry from that slot width.
 * editorLayout fixes the window's controls, and boundsOfComponent maps component IDs onto both
 * sets of bounds. No function keeps state.
 */
#include "editor/EditorLayout.h"
#include "plugin/Parameters.h"

#include <algorithm>
#include <cmath>

namespace sibrel::editor
{

int shownBandCount (double bandsValue) noexcept
{
    // Written negated so that NaN, which fails every comparison, also gives 1.
    if (! (bandsValue >= 1.0))
        return 1;
    return bandsValue >= 128.0 ? 128 : static_cast<int> (bandsValue);
}

ChannelBankLayout channelBankLayout (int bandCount) noexcept
{
    ChannelBankLayout bank;
    bank.bandCount = std::clamp (bandCount, 1, 128);
    // Example: 5 bands give 8 slots of 104.5 and a strip no narrower than 836; 40 bands give 22
    // slots of 38 and a 1520-pixel strip.
    bank.slots = std::clamp (bank.bandCount, 8, 22);
    bank.slotWidth = static_cast<double> (bankViewWidth) / bank.slots;
    bank.stripWidth = std::max (bankViewWidth, juce::roundToInt (bank.bandCount * bank.slotWidth));
    return bank;
}

SlotEdges slotEdges (int index, double slotWidth) noexcept
{
    // roundToInt rounds halves to even, so 104.5-pixel slots alternate 104 and 105 pixels.
    return { juce::roundToInt (index * slotWidth), juce::roundToInt ((index + 1) * slotWidth) };
}

juce::Rectangle<int> faderBounds (int index, double slotWidth) noexcept
{
    const auto slot = slotEdges (index, slotWidth);
    // Example: a 38-pixel slot at left 76 gives x 78 and width 34.
    return { slot.left + 2, 43, slot.right - slot.left - 4, 170 };
}

int faderTextBoxWidth (int index, double slotWidth) noexcept
{
    return std::min (faderBounds (index, slotWidth).getWidth(), 62);
}

EditorLayout editorLayout (int width) noexcept
{
    EditorLayout layout;
    layout.languageButton = { width - 84, 10, 72, 25 };
    layout.bypassButton = { width - 164, 10, 72, 25 };
    layout.bandsSlider = { 96, 55, 260, 26 };
    layout.carrierBox = { 432, 55, 212, 26 };
    layout.noiseWidthSlider = { 742, 55, 202, 26 };
    layout.resetButton = { 810, 96, 134, 25 };
    layout.modeBox = { 96, 96, 180, 25 };
    layout.frameBox = { 326, 96, 108, 25 };
    layout.lowDelaySlider = { 544, 96, 223, 25 };
    layout.channelViewport = { 36, 154, bankViewWidth, 235 };
    layout.gainSlider = { 886, 197, 54, 170 };

    // At width 960 each knob is (960 − 32) / 8 = 116 wide, starting at x 16, 132, 248, and so on.
    const int knobWidth = (width - 32) / knobCount;
    for (int j = 0; j < knobCount; ++j)
        layout.knobs[j] = { 16 + knobWidth * j, 443, knobWidth, 82 };
    return layout;
}

std::optional<juce::Rectangle<int>> boundsOfComponent (const juce::String& componentId, const ChannelBankLayout& bank)
{
    // Always the default 960-pixel layout; the bank argument matters only for fader IDs.
    const auto layout = editorLayout();
    const std::pair<const char*, juce::Rectangle<int>> controls[] = {
        { "language", layout.languageButton },
        { "bypass", layout.bypassButton },
        { params::bands, layout.bandsSlider },
        { params::carrier, layout.carrierBox },
        { params::outputWidth, layout.noiseWidthSlider },
        { params::mode, layout.modeBox },
        { params::fftSize, layout.frameBox },
        { params::fftLowMs, layout.lowDelaySlider },
        { "channelViewport", layout.channelViewport },
        { params::gain, layout.gainSlider },
        { params::start, layout.knobs[0] },
        { params::end, layout.knobs[1] },
        { params::attack, layout.knobs[2] },
        { params::release, layout.knobs[3] },
        { params::inputWidth, layout.knobs[4] },
        { params::carrierBandwidth, layout.knobs[5] },
        { params::sampleRate, layout.knobs[6] },
        { params::bitDepth, layout.knobs[7] },
    };
    for (const auto& [id, bounds] : controls)
        if (componentId == id)
            return bounds;

    const juce::String prefix (params::bandGainPrefix);
    if (componentId.startsWith (prefix))
    {
        const auto number = componentId.substring (prefix.length());
        const int band = number.getIntValue();
        // containsOnly rejects signs and spaces, and comparing with String (band) rejects leading
        // zeros such as "07"; a bare prefix reads 0 and fails the range.
        if (number.containsOnly ("0123456789") && band >= 1 && band <= 128 && number == juce::String (band))
            return faderBounds (band - 1, bank.slotWidth);
    }
    return std::nullopt;
}

} // namespace sibrel::editor
