// The built VST3's window opened by a real host, on a real (virtual) screen: its size, its
// three languages switched by clicks on its button, and the About panel opened from the title. The
// screen is grabbed after each step and checked on pixels; SIBREL_SCREENSHOT_DIR keeps the
// pictures for a person to look at.

#include "HostedPlugin.h"
#include "support/ImageProbes.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <iostream>

namespace
{

using sibrel::test::differingPixels;
using sibrel::test::dispatchPendingMessages;
using sibrel::test::fullInkShare;

void runMessagesFor (int milliseconds)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) milliseconds;
    while (juce::Time::getMillisecondCounter() < end)
    {
        dispatchPendingMessages();
        juce::Thread::sleep (5);
    }
}

bool run (const juce::StringArray& command)
{
    juce::ChildProcess child;
    if (! child.start (command))
        return false;
    child.readAllProcessOutput();
    return child.waitForProcessToFinish (20000) && child.getExitCode() == 0;
}

class HostedEditor : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr)
            GTEST_SKIP() << "no display";
        const auto kept = juce::SystemStats::getEnvironmentVariable ("SIBREL_SCREENSHOT_DIR", {});
        folder = kept.isNotEmpty() ? juce::File (kept) : scratch.getFile();
        ASSERT_TRUE (folder.createDirectory());
    }

    void TearDown() override
    {
        if (scratch.getFile().exists())
            scratch.getFile().deleteRecursively();
    }

    /** The whole screen as a picture, cut to the window. */
    juce::Image grab (const juce::String& name, juce::Rectangle<int> window)
    {
        runMessagesFor (400); // a few of the editor's 33 ms ticks and their repaints
        const auto file = folder.getChildFile (name + ".png");
        EXPECT_TRUE (run ({ "import", "-window", "root", file.getFullPathName() })) << "screen grab failed";
        const auto screen = juce::ImageFileFormat::loadFrom (file);
        return screen.isValid() ? screen.getClippedImage (window) : screen;
    }

    /** A left click at a point of the window, through the X server as a person's would arrive. */
    static bool click (juce::Rectangle<int> window, juce::Point<int> at)
    {
        const auto p = window.getPosition() + at;
        return run ({ "xdotool", "mousemove", juce::String (p.x), juce::String (p.y), "click", "1" });
    }

    juce::TemporaryFile scratch;
    juce::File folder;
};

/** The brightest pixel in an area of a picture: whether text is drawn there at all. */
int brightestIn (const juce::Image& image, juce::Rectangle<int> area)
{
    int best = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            best = std::max (best, juce::roundToInt (image.getPixelAt (x, y).getBrightness() * 255.0f));
    return best;
}

TEST_F (HostedEditor, OpensAt960By566InEachLanguageAndShowsTheAboutPanel)
{
    auto plugin = sibrel::test::load();
    ASSERT_NE (plugin, nullptr);
    ASSERT_TRUE (plugin->hasEditor());
    std::unique_ptr<juce::AudioProcessorEditor> editor (plugin->createEditorIfNeeded());
    ASSERT_NE (editor, nullptr);
    EXPECT_EQ (editor->getWidth(), 960);
    EXPECT_EQ (editor->getHeight(), 566);

    editor->setTopLeftPosition (40, 30);
    editor->addToDesktop (0);
    editor->setVisible (true);
    runMessagesFor (300);
    EXPECT_EQ (editor->getWidth(), 960);
    EXPECT_EQ (editor->getHeight(), 566);
    const auto window = editor->getScreenBounds();

    const juce::Colour titleBar (0xff202b32), aboutBackground (0xff363e43);
    const juce::Rectangle<int> channelsCaption (17, 56, 78, 24);
    juce::Image english;
    for (const auto* code : { "en", "zh", "ja" })
    {
        if (english.isValid())
        {
            ASSERT_TRUE (click (window, { 912, 22 })) << "the language button";
        }
        const auto image = grab (juce::String ("main-") + code, window);
        ASSERT_TRUE (image.isValid());
        EXPECT_EQ (image.getPixelAt (600, 20), titleBar) << code;
        EXPECT_GT (brightestIn (image, channelsCaption), 150) << "the caption is drawn in " << code;
        if (! english.isValid())
            english = image;
        else
            EXPECT_NE (differingPixels (english, image, channelsCaption), 0)
                << "the caption changed language: " << code;
    }

    // A click on the title opens the About panel.
    ASSERT_TRUE (click (window, { 100, 20 }));
    const auto about = grab ("about-ja", window);
    EXPECT_EQ (about.getPixelAt (600, 20), aboutBackground) << "no title bar on the About panel";
    EXPECT_GT (brightestIn (about, { 340, 60, 280, 36 }), 150) << "the wordmark";

    editor.reset();
}

TEST_F (HostedEditor, AtAContentScaleOf2TheWindowDoublesAndItsCaptionsStaySharp)
{
    auto plugin = sibrel::test::load();
    ASSERT_NE (plugin, nullptr);
    std::unique_ptr<juce::AudioProcessorEditor> editor (plugin->createEditorIfNeeded());
    ASSERT_NE (editor, nullptr);
    // What a host on a 200 % screen does: the view's content scale, through the VST3 interface.
    editor->setScaleFactor (2.0f);
    editor->setTopLeftPosition (1020, 20); // right of the 1x window, so the two tests can run side by side
    editor->addToDesktop (0);
    editor->setVisible (true);
    runMessagesFor (300);
    EXPECT_EQ (editor->getWidth(), 1920);
    EXPECT_EQ (editor->getHeight(), 1132);

    const auto image = grab ("main-en-at-2x", editor->getScreenBounds());
    ASSERT_TRUE (image.isValid());
    const juce::Colour captionGrey (0xffc1c9c9), background (0xff363e43);
    // Drawn once into a layer of the editor's logical size and stretched, these keep 0.007 to
    // 0.037 of their ink at full colour; drawn at the screen's pixels, as at 1x, 0.13 to 0.18.
    struct Caption
    {
        const char* text;
        juce::Rectangle<int> area; // in the editor's logical pixels
    };
    for (const auto& caption : { Caption{ "Channels", { 17, 56, 78, 24 } }, Caption{ "Mode", { 17, 97, 78, 24 } },
                                 Caption{ "Min Hz", { 16, 419, 116, 22 } } })
    {
        const double share = fullInkShare (image, caption.area * 2, captionGrey, background);
        std::cout << caption.text << ": " << share << " of the ink at full colour\n";
        EXPECT_GT (share, 0.1) << caption.text << " is blurred";
    }
    editor.reset();
}

} // namespace
