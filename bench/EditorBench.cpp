// The open window's cost: one tick of its 33 ms timer (meters moving) and the repaint it asks for,
// drawn with the software renderer as a window would draw it, at about 30 frames per second, at
// 1x and on a 200 % screen (four times the pixels). The share of one core is the time per frame × 30.

#include "editor/SibrelEditor.h"
#include "plugin/Parameters.h"
#include "plugin/SibrelProcessor.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace
{

/** What the editor asks to have repainted, collected as a window's peer collects it. */
class RepaintRecorder : public juce::CachedComponentImage
{
public:
    explicit RepaintRecorder (juce::Rectangle<int> whole) : everything (whole) { dirty.add (whole); }

    void paint (juce::Graphics&) override {}
    bool invalidateAll() override
    {
        dirty.add (everything);
        return true;
    }
    bool invalidate (const juce::Rectangle<int>& area) override
    {
        dirty.add (area.getIntersection (everything));
        return true;
    }
    void releaseResources() override {}

    juce::RectangleList<int> dirty;

private:
    juce::Rectangle<int> everything;
};

void editorFrame (benchmark::State& state)
{
    // Left running at exit: JUCE's own statics are gone by the time a static initialiser would end.
    static auto* juce = new juce::ScopedJuceInitialiser_GUI();
    juce::ignoreUnused (juce);
    const int bands = static_cast<int> (state.range (0));
    const bool spectral = state.range (1) != 0;
    const int scale = static_cast<int> (state.range (2));

    SibrelProcessor processor;
    processor.prepareToPlay (48000.0, 512);
    auto setValue = [&] (const char* id, float value)
    {
        auto* p = processor.parameters.getParameter (id);
        p->setValueNotifyingHost (p->convertTo0to1 (value));
    };
    setValue (sibrel::params::bands, (float) bands);
    setValue (sibrel::params::mode, spectral ? 1.0f : 0.0f);
    std::unique_ptr<SibrelEditor> editor (dynamic_cast<SibrelEditor*> (processor.createEditor()));
    auto* recorder = new RepaintRecorder (editor->getLocalBounds());
    editor->setCachedComponentImage (recorder); // the editor owns it
    editor->setVisible (true);                  // as a host shows it: hidden, nothing repaints
    // A window's back buffer on Linux is RGB for an opaque window, as the editor is.
    juce::Image frame (juce::Image::RGB, SibrelEditor::width * scale, SibrelEditor::height * scale, true,
                       juce::SoftwareImageType());
    juce::Random random (1);

    for (auto _ : state)
    {
        // What the audio thread publishes between two ticks: new peaks on every band.
        for (auto& level : processor.readouts.bandLevels)
            level.store (random.nextFloat());
        processor.readouts.outputPeak.store (random.nextFloat());
        editor->timerCallback();
        juce::Graphics g (frame);
        g.addTransform (juce::AffineTransform::scale ((float) scale));
        g.reduceClipRegion (recorder->dirty); // what the tick asked for, as a window repaints it
        editor->paintEntireComponent (g, true);
        recorder->dirty.clear();
        benchmark::DoNotOptimize (frame.getPixelAt (480, 300));
    }
    // Seconds per frame × 30 frames: the share of one core the open window takes.
    state.counters["core_share_at_30fps"] =
        benchmark::Counter (1.0 / 30.0, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK (editorFrame)
    ->ArgsProduct ({ { 22, 128 }, { 0, 1 }, { 1, 2 } })
    ->ArgNames ({ "bands", "spectral", "scale" })
    ->Unit (benchmark::kMillisecond);

} // namespace
