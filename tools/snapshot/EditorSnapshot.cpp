/*
 * Builds a processor, loads the requested state, then applies each setting so settings win, and
 * sets the language. It plays a generated test signal through it in 512-sample blocks, calling the
 * editor's timer on a schedule counted in audio samples, not wall time. Then it paints the editor
 * at the requested scale into an RGB image with the software renderer.
 */
#include "snapshot/EditorSnapshot.h"

#include "editor/SibrelEditor.h"
#include "plugin/SibrelProcessor.h"
#include "render/ParameterValues.h"
#include "render/StateFile.h"

#include <cmath>
#include <memory>

namespace sibrel::snapshot
{

namespace
{
/** A falling sweep over a bed of soft noise, so low and high bands both light up. */
class TestSignal
{
public:
    explicit TestSignal (double rate) : sampleRate (rate) {}

    void fill (juce::AudioBuffer<float>& buffer)
    {
        for (int i = 0; i < buffer.getNumSamples(); ++i)
        {
            const double t = static_cast<double> (position++) / sampleRate;
            // Falls from 4000 Hz towards 250 Hz over each two seconds (1000 Hz at one second),
            // then jumps back.
            const double hz = 4000.0 * std::pow (0.25, std::fmod (t, 2.0));
            // Accumulating phase in cycles keeps the wave continuous as the frequency changes.
            phase = std::fmod (phase + hz / sampleRate, 1.0);
            const float tone = 0.25f * static_cast<float> (std::sin (juce::MathConstants<double>::twoPi * phase));
            for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
                buffer.setSample (ch, i, tone + 0.08f * (random.nextFloat() * 2.0f - 1.0f));
        }
    }

private:
    double sampleRate, phase = 0.0;
    juce::int64 position = 0;
    // A fixed seed makes the noise, and so the picture, the same on every run.
    juce::Random random{ 0x5EED };
};
} // namespace

juce::Image renderEditor (const SnapshotRequest& request)
{
    SibrelProcessor processor;
    if (request.stateFile != juce::File())
        render::loadStateFile (processor, request.stateFile);
    for (const auto& setting : request.settings)
        render::applySetting (processor, setting);
    if (request.language >= 0)
        processor.uiLanguage = juce::jlimit (0, 2, request.language);

    constexpr int blockSize = 512;
    processor.setPlayConfigDetails (2, 2, request.sampleRate, blockSize);
    processor.prepareToPlay (request.sampleRate, blockSize);
    std::unique_ptr<SibrelEditor> editor (dynamic_cast<SibrelEditor*> (processor.createEditor()));

    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    TestSignal signal (request.sampleRate);
    const auto total = static_cast<juce::int64> (request.signalSeconds * request.sampleRate);
    // At 48000 Hz and a 33 ms interval this gives 1584 samples per tick. At most one tick fires
    // per block.
    const double samplesPerTick = request.sampleRate * SibrelEditor::timerIntervalMs / 1000.0;
    double nextTick = samplesPerTick;
    // Whole blocks only, so the last may run past total. Two seconds at 48000 Hz gives 188 blocks.
    for (juce::int64 done = 0; done < total; done += blockSize)
    {
        signal.fill (buffer);
        processor.processBlock (buffer, midi);
        if (static_cast<double> (done + blockSize) >= nextTick)
        {
            editor->timerCallback();
            nextTick += samplesPerTick;
        }
    }
    // One last tick so the meters reflect the final block.
    editor->timerCallback();
    if (request.about)
        editor->setAboutVisible (true);

    // One scale across and down, as a scaled screen draws it (a component snapshot would stretch
    // the height to whole pixels).
    juce::Image image (juce::Image::RGB, juce::roundToInt ((float) editor->getWidth() * request.scale),
                       juce::roundToInt ((float) editor->getHeight() * request.scale), true, juce::SoftwareImageType());
    {
        juce::Graphics g (image);
        g.addTransform (juce::AffineTransform::scale (request.scale));
        editor->paintEntireComponent (g, true);
    }
    // The editor goes before the processor's resources are released.
    editor.reset();
    processor.releaseResources();
    return image;
}

} // namespace sibrel::snapshot
