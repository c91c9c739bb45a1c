// Opens the built VST3's editor in a real top-level window, through JUCE's VST3 hosting as a
// DAW does, for a screenshot (tools/screenshot-windows-editor.sh). Prints "shown" once the
// window is on screen and has been redrawn, then keeps redrawing it until STOP_FILE exists or
// a minute has passed.
//
// Wine never signals vertical blank and JUCE 7 on Windows repaints only on it, so the window
// is redrawn here by hand (RedrawWindow) for anything to be drawn at all.
//
// Usage: sibrel_show_editor STOP_FILE

#include "host/HostedPlugin.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <windows.h>

#include <cstdio>
#include <memory>

namespace
{

class EditorWindow : public juce::DocumentWindow, private juce::Timer
{
public:
    EditorWindow (juce::AudioProcessorEditor& editor, juce::File stopFile)
        : DocumentWindow ("Orvanel Sibrel", juce::Colours::black, 0), stop (std::move (stopFile))
    {
        setUsingNativeTitleBar (true);
        setContentNonOwned (&editor, true);
        setTopLeftPosition (0, 0);
        setVisible (true);
        startTimer (100);
    }

private:
    void timerCallback() override
    {
        ++ticks;
        auto* peer = getPeer();
        auto window = peer != nullptr ? (HWND) peer->getNativeHandle() : nullptr;
        if (window != nullptr && IsWindowVisible (window))
        {
            RedrawWindow (window, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
            if (! announced && ++redraws >= 3)
            {
                std::printf ("shown %dx%d\n", getWidth(), getHeight());
                std::fflush (stdout);
                announced = true;
            }
        }
        if (stop.exists() || ticks > 600)
            juce::MessageManager::getInstance()->stopDispatchLoop();
    }

    juce::File stop;
    int ticks = 0, redraws = 0;
    bool announced = false;
};

} // namespace

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf (stderr, "usage: sibrel_show_editor STOP_FILE\n");
        return 2;
    }
    const juce::File stopFile =
        juce::File::getCurrentWorkingDirectory().getChildFile (juce::String (argv[1]).replaceCharacter ('/', '\\'));

    juce::ScopedJuceInitialiser_GUI juce;
    auto plugin = sibrel::test::load();
    if (plugin == nullptr)
    {
        std::fprintf (stderr, "could not load %s\n", sibrel::test::bundlePath().toRawUTF8());
        return 1;
    }
    plugin->prepareToPlay (48000.0, 512);
    std::unique_ptr<juce::AudioProcessorEditor> editor (plugin->createEditor());
    if (editor == nullptr)
    {
        std::fprintf (stderr, "the plug-in made no editor\n");
        return 1;
    }

    {
        EditorWindow window (*editor, stopFile);
        juce::MessageManager::getInstance()->runDispatchLoop();
    }
    editor.reset();
    plugin->releaseResources();
    return 0;
}
