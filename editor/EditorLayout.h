#pragma once

#include <juce_graphics/juce_graphics.h>

#include <optional>

namespace sibrel::editor
{

// Where every control sits in the fixed-size window, as plain integer arithmetic that the
// editor's resized() and band-count update apply and the tests read without a window.

constexpr int editorWidth = 960;
constexpr int editorHeight = 566;

/** The visible width of the channel bank: 22 slots of 38 pixels. */
constexpr int bankViewWidth = 836;
constexpr int stripHeight = 218;
constexpr int knobCount = 8;

/** The channel bank for one band count: how wide a slot is, how wide the scrolled strip is
    and how many faders show. */
struct ChannelBankLayout
{
    int bandCount = 1;      // faders shown, 1..128; fader i is visible exactly when i < bandCount
    int slots = 8;          // slots the viewport's width is divided into
    double slotWidth = 0.0; // bankViewWidth / slots, in pixels
    int stripWidth = 0;     // never narrower than the viewport
};

/** The "bands" value as the editor counts it: truncated, below 1 (or not finite) is 1, above 128 is 128. */
int shownBandCount (double bandsValue) noexcept;

/** Fewer than 8 bands keep the slots of an 8-band bank; 8 to 22 fill the view exactly; more
    than 22 keep 38-pixel slots and scroll. `bandCount` is limited to 1..128 first. */
ChannelBankLayout channelBankLayout (int bandCount) noexcept;

/** Slot `index`'s left and right edges in the strip, rounded so that neighbours share an edge. */
struct SlotEdges
{
    int left = 0, right = 0;
};
SlotEdges slotEdges (int index, double slotWidth) noexcept;

/** Fader `index`'s bounds inside the strip: its slot less 2 pixels each side, 170 tall from y 43. */
juce::Rectangle<int> faderBounds (int index, double slotWidth) noexcept;

/** The width of fader `index`'s value box: the fader's width, at most 62. */
int faderTextBoxWidth (int index, double slotWidth) noexcept;

/** The bounds of every control in the window (faders excepted: they sit in the strip). */
struct EditorLayout
{
    juce::Rectangle<int> languageButton, bypassButton, bandsSlider, carrierBox, noiseWidthSlider, resetButton, modeBox,
        frameBox, lowDelaySlider, channelViewport, gainSlider;
    juce::Rectangle<int> knobs[knobCount]; // "start", "end", "attack", "release", "inputWidth",
                                           // "carrierBandwidth", "sampleRate", "bitDepth"
};

/** The layout for a window `width` pixels wide; the editor is always 960. */
EditorLayout editorLayout (int width = editorWidth) noexcept;

/** A control's bounds by its component ID: the window's controls in editor coordinates and the
    faders ("bandGain1".."bandGain128") in strip coordinates. Nothing for an unknown ID. */
std::optional<juce::Rectangle<int>> boundsOfComponent (const juce::String& componentId, const ChannelBankLayout& bank);

} // namespace sibrel::editor
