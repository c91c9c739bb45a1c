#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace sibrel::editor
{

/** A band-gain fader that hands single-click drags to the editor's band drawing, so one
    stroke can set many bands; double clicks and other buttons reach the slider itself. */
class ChannelFader : public juce::Slider
{
public:
    std::function<void (const juce::MouseEvent&)> onDrawStart, onDrawMove, onDrawEnd;

    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;

private:
    bool drawing = false;
};

/** The viewport that scrolls the channel strip sideways: the wheel over the gaps between the
    faders scrolls, over a fader it stays with the fader. */
class ChannelViewport : public juce::Viewport
{
public:
    void mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) override;
};

} // namespace sibrel::editor
