// The window's own mouse handling (title area, About panel, wheel over the bank's margins) and
// drawing band gains across the channel bank.

#include "editor/BandDrawing.h"
#include "editor/BankScrolling.h"
#include "editor/SibrelEditor.h"

#include <cmath>

using namespace sibrel::editor;

namespace
{
// Half-open bounds in editor coordinates: the press and release checks and the hover check all use
// this one test.
bool inTitleArea (juce::Point<float> p) { return p.x >= 4.0f && p.x < 216.0f && p.y >= 4.0f && p.y < 41.0f; }

bool inCloseBox (juce::Point<float> p, int width)
{
    return p.x >= width - 44.0f && p.x < width - 12.0f && p.y >= 8.0f && p.y < 35.0f;
}

// The most the pointer may move between press and release for the release to count as a link
// click.
constexpr float linkClickSlop = 6.0f;
} // namespace

void SibrelEditor::mouseDown (const juce::MouseEvent& e)
{
    pressPosition = e.position;
    // Recorded at the press and checked again at the release, so a release on the link counts only
    // if the press also started there.
    linkPressed = aboutVisible && e.mods.isLeftButtonDown() && linkArea().contains (e.position);
}

void SibrelEditor::mouseUp (const juce::MouseEvent& e)
{
    // Releases of the right button do nothing here.
    if (e.mods.isRightButtonDown())
        return;
    if (! aboutVisible)
    {
        if (inTitleArea (e.position))
            setAboutVisible (true);
        return;
    }
    // The release must land on the link, the press must have started there, and the pointer must
    // have moved less than linkClickSlop.
    if (linkPressed && linkArea().contains (e.position) && e.position.getDistanceFrom (pressPosition) < linkClickSlop)
    {
        // An empty maker address, or no openLink handler, makes the link inert.
        if (makerAddress.isNotEmpty() && openLink)
            openLink (juce::URL (makerAddress));
    }
    // Cleared on every release, including those that did not open the link.
    linkPressed = false;
    if (inCloseBox (e.position, getWidth()))
        setAboutVisible (false);
}

void SibrelEditor::mouseMove (const juce::MouseEvent& e)
{
    const bool overLink = aboutVisible && linkArea().contains (e.position);
    // Repaints only when a hover state changes, not on every movement.
    if (overLink != linkHover)
    {
        linkHover = overLink;
        repaint();
    }
    const bool overClose = aboutVisible && inCloseBox (e.position, getWidth());
    const bool overTitle = ! aboutVisible && inTitleArea (e.position);
    if (overClose != closeHover || overTitle != titleHover)
    {
        closeHover = overClose;
        titleHover = overTitle;
        repaint();
    }
}

void SibrelEditor::mouseExit (const juce::MouseEvent&)
{
    // Leaving the window drops all hover highlights and any pending link press, so nothing stays
    // lit or armed.
    linkPressed = linkHover = titleHover = closeHover = false;
    setMouseCursor (juce::MouseCursor::NormalCursor);
    repaint();
}

void SibrelEditor::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    // Only wheel turns that start on the window itself count; wheel turns over children reach here
    // with another originalComponent and are ignored.
    if (e.originalComponent != this || ! wheelScrollsBank (e.getPosition().y))
        return;
    const int x = scrolledViewX (channelViewport.getViewPositionX(), dominantWheelDelta (wheel.deltaX, wheel.deltaY),
                                 channelStrip.getWidth(), channelViewport.getViewWidth());
    channelViewport.setViewPosition (x, 0);
}

//==============================================================================
void SibrelEditor::ChannelStrip::mouseDown (const juce::MouseEvent& e) { owner.beginBandDrawing (e); }
// Drags and releases on the strip feed the same stroke as drags on the faders, which call
// continueBandDrawing and finishBandDrawing.
void SibrelEditor::ChannelStrip::mouseDrag (const juce::MouseEvent& e) { owner.continueBandDrawing (e); }
void SibrelEditor::ChannelStrip::mouseUp (const juce::MouseEvent&) { owner.finishBandDrawing(); }

void SibrelEditor::beginBandDrawing (const juce::MouseEvent& e)
{
    const auto p = e.getEventRelativeTo (&channelStrip).position;
    if (! e.mods.isLeftButtonDown() || ! startsDrawing (p.y))
        return;
    // Ends any gestures still open from an earlier stroke before this one begins.
    finishBandDrawing();
    drawingBands = true;
    lastDrawX = p.x;
    lastDrawY = p.y;
    // The press sets the band under the pointer at once; setBandFromY ignores a band outside the
    // shown ones.
    setBandFromY (bandAt (p.x, channelWidth), p.y);
}

void SibrelEditor::continueBandDrawing (const juce::MouseEvent& e)
{
    if (! drawingBands)
        return;
    const auto p = e.getEventRelativeTo (&channelStrip).position;
    // Uses the same strip coordinates as lastDrawX and lastDrawY, so each segment joins the
    // previous one.
    for (const auto& point : bandsAlongDrag (lastDrawX, lastDrawY, p.x, p.y, channelWidth, shownBandCount))
        setBandFromY (point.band, static_cast<float> (point.y));
    // Updated only after the bands are set, so the next drag segment starts where this one ended.
    lastDrawX = p.x;
    lastDrawY = p.y;
}

void SibrelEditor::finishBandDrawing()
{
    // Each gesture opened during the stroke is ended exactly once, so the host sees matched begin
    // and end calls.
    for (int i = 0; i < bandCount; ++i)
        if (gestureOpen[(size_t) i])
        {
            if (auto* p = bandParameter (i))
                p->endChangeGesture();
            gestureOpen[(size_t) i] = false;
        }
    drawingBands = false;
}

void SibrelEditor::setBandFromY (int band, float y)
{
    if (! isShownBand (band, shownBandCount))
        return;
    auto* p = bandParameter (band);
    if (p == nullptr)
        return;
    // A band opens one gesture per stroke, even when the drag crosses it several times.
    if (! gestureOpen[(size_t) band])
    {
        p->beginChangeGesture();
        gestureOpen[(size_t) band] = true;
    }

    auto& fader = faders[(size_t) band];
    // The positions of maximum and minimum are inside the fader, so adding fader.getY() moves them
    // into strip coordinates, the same space as y.
    const TrackEnds track{ fader.getY() + fader.getPositionOfValue (fader.getMaximum()),
                           fader.getY() + fader.getPositionOfValue (fader.getMinimum()) };
    // proportionOfLengthToValue applies the slider's own skew, so the value is the one the slider
    // would show at that height.
    const double value = fader.proportionOfLengthToValue (trackProportion (y, track));
    // setValueNotifyingHost takes a normalised value, hence the conversion through the parameter's
    // range.
    p->setValueNotifyingHost (p->convertTo0to1 (static_cast<float> (value)));
    // Show exactly the stored, snapped value, so the attachment does not write it again.
    fader.setValue (p->convertFrom0to1 (p->getValue()), juce::dontSendNotification);
}
