// The About panel as a person meets it: opening from the title, the link's click rule, the
// close box, and what it hides; and the names and values a screen reader reads from the window.

#include "EditorFixture.h"
#include "editor/EditorTexts.h"
#include "plugin/Parameters.h"

namespace
{

using namespace sibrel;
using namespace sibrel::editor;
using sibrel::test::EditorFixture;

// Each test gets the editor with a maker address set and its link opener replaced by one that
// records the URL text in `opened`, so the tests see what would open without launching anything.
class AboutPanel : public EditorFixture
{
protected:
    void SetUp() override
    {
        EditorFixture::SetUp();
        editor->makerAddress = "https://korvane.example/";
        editor->openLink = [this] (const juce::URL& url) { opened.add (url.toString (false)); };
    }

    // Sends a press at `down` and a release at `up` to the editor with the same modifiers (left
    // button by default); pressing and releasing at different points stands in for a drag between
    // them.
    void click (juce::Point<float> down, juce::Point<float> up,
                juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier)
    {
        editor->mouseDown (mouseAt (*editor, down, mods));
        editor->mouseUp (mouseAt (*editor, up, mods));
    }

    // A left click at (100, 20), a point the first test shows lies in the title area that opens
    // the panel, unlike (300, 20).
    void open() { click ({ 100.0f, 20.0f }, { 100.0f, 20.0f }); }

    juce::StringArray opened;
};

TEST_F (AboutPanel, OpensFromTheTitleHidesEveryControlAndClosesFromItsBox)
{
    // Both misses come before the first open(), so the panel is shown there for the first time.
    click ({ 100.0f, 20.0f }, { 100.0f, 20.0f }, juce::ModifierKeys::rightButtonModifier);
    EXPECT_FALSE (editor->isAboutVisible()) << "a right click does nothing";
    click ({ 300.0f, 20.0f }, { 300.0f, 20.0f });
    EXPECT_FALSE (editor->isAboutVisible()) << "only the title area opens it";

    open();
    ASSERT_TRUE (editor->isAboutVisible());
    for (auto* child : editor->getChildren())
        EXPECT_FALSE (child->isVisible()) << child->getComponentID();
    EXPECT_EQ (editor->getHintText(), "");

    // The press at (500, 300) is away from the close box; only the release lands on it, and that
    // is enough to close the panel.
    click ({ 500.0f, 300.0f }, { 930.0f, 20.0f }); // pressed elsewhere, released on the close box
    EXPECT_FALSE (editor->isAboutVisible());
    for (auto* child : editor->getChildren())
        EXPECT_TRUE (child->isVisible()) << child->getComponentID();
    // Closing must not go through the link opener.
    EXPECT_TRUE (opened.isEmpty());
}

TEST_F (AboutPanel, LinkOpensOnlyForAPressAndReleaseOnItLessThanSixPixelsApart)
{
    open();
    const auto link = editor->linkArea();
    ASSERT_GT (link.getWidth(), 20.0f);
    // With the link wider than 20, a quarter of its width exceeds 5, so even the 10-pixel release
    // offset (start + 10 ≤ centre + width/2 once width ≥ 14) still lands on the link and only the
    // distance decides.
    const auto start = link.getCentre().translated (-link.getWidth() / 4.0f, 0.0f);
    struct Case
    {
        float dx;
        int opens;
    };
    // Offsets 10 and 6 open nothing while 3 and 0 open once each, so the rule is strictly under
    // six pixels; `opened` is cleared per case, so afterwards it holds only the 0 case's URL.
    for (const auto& c : { Case{ 10.0f, 0 }, Case{ 6.0f, 0 }, Case{ 3.0f, 1 }, Case{ 0.0f, 1 } })
    {
        opened.clear();
        click (start, start.translated (c.dx, 0.0f));
        EXPECT_EQ (opened.size(), c.opens) << c.dx;
    }
    EXPECT_EQ (opened[0], "https://korvane.example/");

    opened.clear();
    // A press off the link released on it, then a right-button click on it.
    click ({ 500.0f, 450.0f }, start);
    click (start, start, juce::ModifierKeys::rightButtonModifier);
    EXPECT_TRUE (opened.isEmpty()) << "a press elsewhere, or the right button, opens nothing";

    // With an empty address the same click that opened the link before must open nothing.
    editor->makerAddress = {};
    click (start, start);
    EXPECT_TRUE (opened.isEmpty()) << "without an address the name is plain text";
}

TEST_F (AboutPanel, OpeningMidStrokeEndsTheBandGestures)
{
    // A press then a drag across the band strip begins four gestures, as the assertion requires;
    // opening the panel must end all four.
    auto& s = strip();
    s.mouseDown (mouseAt (s, { 20.0f, 100.0f }));
    s.mouseDrag (mouseAt (s, { 130.0f, 60.0f }));
    ASSERT_EQ (recorder.totalBegun(), 4);
    open();
    EXPECT_EQ (recorder.totalEnded(), 4);
}

TEST_F (AboutPanel, PanelDrawsInEachLanguage)
{
    open();
    // The two sampled points must show the same colours in every language, so no language's layout
    // draws the main panel's parts behind the About panel.
    for (int language = 0; language < 3; ++language)
    {
        editor->setLanguage (language);
        const auto image = render (*editor);
        // Scanlines and title bar are the main panel's; the About panel has neither.
        EXPECT_EQ (image.getPixelAt (600, 20), juce::Colour (0xff363e43)) << language;
        EXPECT_EQ (image.getPixelAt (318, 300), juce::Colour (0xff171c20)) << "column divider";
    }
}

TEST (ScreenReader, ControlsAreNamedByTheirCaptionsAndSpeakTheirBoxTexts)
{
    // Accessibility handlers exist only for components in a window on a display.
    if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr)
        GTEST_SKIP() << "no display";
#if JUCE_WINDOWS
    // The Windows build's tests run under Wine's display-less driver, where a window's UI
    // Automation provider reads through a null lock; the Linux build covers the handlers.
    GTEST_SKIP() << "accessibility under Wine's null display driver";
#endif
    SibrelProcessor processor;
    std::unique_ptr<SibrelEditor> editor (dynamic_cast<SibrelEditor*> (processor.createEditor()));
    editor->addToDesktop (0);
    // Searches only the editor's direct children, returning the first with that component ID or
    // null.
    auto find = [&] (const char* id)
    {
        for (auto* c : editor->getChildren())
            if (c->getComponentID() == id)
                return c;
        return static_cast<juce::Component*> (nullptr);
    };
    struct Case
    {
        int language;
        const char* id;
        const char* title;
        const char* value;
    };
    // Each case names a language, a control's component ID, the title its handler must report in
    // that language and the text its value interface must read.
    const Case cases[] = {
        { 0, params::start, "Min Hz", "140 Hz" },    { 0, params::fftLowMs, "LF delay", "Auto" },
        { 1, params::fftLowMs, "低频延迟", "自动" }, { 1, params::carrierBandwidth, "载波带宽", "0.751x" },
        { 2, params::gain, "出力", "-3.0" },         { 2, params::bitDepth, "ビット深度", "32.0 bit" },
    };
    for (const auto& c : cases)
    {
        editor->setLanguage (c.language);
        auto* control = find (c.id);
        ASSERT_NE (control, nullptr);
        auto* handler = control->getAccessibilityHandler();
        ASSERT_NE (handler, nullptr);
        EXPECT_EQ (handler->getTitle(), juce::String::fromUTF8 (c.title)) << c.id;
        // The spoken description is the control's tooltip, and it must not be empty.
        EXPECT_EQ (handler->getDescription(), dynamic_cast<juce::SettableTooltipClient*> (control)->getTooltip());
        EXPECT_TRUE (handler->getDescription().isNotEmpty());
        ASSERT_NE (handler->getValueInterface(), nullptr);
        EXPECT_EQ (handler->getValueInterface()->getCurrentValueAsString(), juce::String::fromUTF8 (c.value)) << c.id;
    }

    // A fader is named by its band and centre once the bank has been drawn.
    editor->setLanguage (0);
    auto* viewport = dynamic_cast<juce::Viewport*> (find ("channelViewport"));
    auto* strip = viewport->getViewedComponent();
    // Drawing the strip is what gives the faders their names, so a snapshot is taken before
    // reading the title.
    strip->createComponentSnapshot (strip->getLocalBounds());
    auto* fader = strip->getChildComponent (0)->getAccessibilityHandler();
    ASSERT_NE (fader, nullptr);
    EXPECT_TRUE (fader->getTitle().startsWith ("Band 1, ")) << fader->getTitle();
    EXPECT_TRUE (fader->getTitle().endsWith (" Hz")) << fader->getTitle();
    EXPECT_EQ (fader->getValueInterface()->getCurrentValueAsString(), "0.0");
    // The same handler is read again after switching language and redrawing, so its title follows
    // the language rather than being fixed at creation.
    editor->setLanguage (2);
    strip->createComponentSnapshot (strip->getLocalBounds());
    EXPECT_TRUE (fader->getTitle().startsWith (juce::String::fromUTF8 ("バンド 1、"))) << fader->getTitle();
}

} // namespace
