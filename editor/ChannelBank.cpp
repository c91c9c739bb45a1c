/*
 * Mouse overrides for the bank's faders and for its viewport. ChannelFader decides on each press
 * whether the gesture is a drawing stroke. If it is, the press, the drags and the release go to
 * the onDraw callbacks; otherwise they go to the Slider. The drawing flag set in mouseDown holds
 * that choice until mouseUp. ChannelViewport turns wheel turns into sideways scrolling through the
 * BankScrolling helpers.
 */
#include "editor/ChannelBank.h"
#include "editor/BankScrolling.h"

namespace sibrel::editor
{

void ChannelFader::mouseDown (const juce::MouseEvent& e)
{
    // The flag is recomputed on every press, so a choice made for an earlier gesture cannot carry
    // over.
    drawing = e.mods.isLeftButtonDown() && e.getNumberOfClicks() == 1;
    if (drawing)
    {
        if (onDrawStart)
            onDrawStart (e);
        return;
    }
    juce::Slider::mouseDown (e);
}

void ChannelFader::mouseDrag (const juce::MouseEvent& e)
{
    if (! drawing)
    {
        juce::Slider::mouseDrag (e);
        return;
    }
    if (onDrawMove)
        onDrawMove (e);
}

void ChannelFader::mouseUp (const juce::MouseEvent& e)
{
    if (! drawing)
    {
        juce::Slider::mouseUp (e);
        return;
    }
    if (onDrawEnd)
        onDrawEnd (e);
    // Cleared only after onDrawEnd, which still sees the stroke as drawing.
    drawing = false;
}

void ChannelViewport::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    // A fader under the pointer takes the wheel itself and changes its gain.
    for (auto* c = e.originalComponent; c != nullptr && c != this; c = c->getParentComponent())
        if (dynamic_cast<juce::Slider*> (c) != nullptr)
            return;

    const auto* content = getViewedComponent();
    if (content == nullptr)
        return;
    // The viewed component's width is the scrollable strip, so the view is clamped to 0..strip −
    // view.
    const int x = scrolledViewX (getViewPositionX(), dominantWheelDelta (wheel.deltaX, wheel.deltaY),
                                 content->getWidth(), getViewWidth());
    setViewPosition (x, 0);
}

} // namespace sibrel::editor
