// sibrel-render: runs audio files through the plug-in's processor, for batch work and for
// listening without a DAW. Argument parsing, parameter text, state files, input, output and
// the render loop each live in their own file; this one wires them up and reports.

#include "render/AudioInput.h"
#include "render/CommandLine.h"
#include "render/FactoryPresets.h"
#include "render/InputBytes.h"
#include "render/OutputTargets.h"
#include "render/ParameterValues.h"
#include "render/ProgressLine.h"
#include "render/RenderError.h"
#include "render/Renderer.h"
#include "render/StateFile.h"
#include "render/WavOutput.h"

#include "plugin/SibrelProcessor.h"

#include <cmath>
#include <csignal>
#include <iostream>

namespace
{

using namespace sibrel::render;

// Zero means no stop has been requested; otherwise it holds the number of the signal that asked
// for one.
volatile std::sig_atomic_t stopSignal = 0;

/** Ctrl-C or a kill ends the render between blocks, so the temporary file is removed; a
    second one ends the program at once. */
void requestStop (int signalNumber)
{
    stopSignal = signalNumber;
    // Restoring the default action is what lets a second signal end the program at once.
    std::signal (signalNumber, SIG_DFL);
}

juce::String decibels (float peak)
{
    // A zero or negative peak has no finite level.
    if (peak <= 0.0f)
        return "-inf dBFS";
    // A peak of 0.5 gives 20·log10(0.5), about -6.0 dBFS; a peak of 2.0 gives +6.0, with the sign
    // written out for levels above full scale.
    const auto db = 20.0 * std::log10 ((double) peak);
    return (db > 0.0 ? "+" : "") + juce::String (db, 1) + " dBFS";
}

juce::String channelsName (int channels)
{
    return channels == 1 ? "mono" : channels == 2 ? "stereo" : juce::String (channels) + " channels";
}

// 48000 samples at 48000 Hz print as 1.000 s.
juce::String seconds (juce::int64 samples, double rate) { return juce::String ((double) samples / rate, 3) + " s"; }

void note (const juce::String& message) { std::cerr << "sibrel-render: " << message << '\n'; }

/** Settings first (cheap to check, and the most likely typo), then the files. */
void applySettings (SibrelProcessor& processor, const Options& options)
{
    // The order sets precedence: the state file first, then the preset over it, then each --set
    // over both, with later --set entries winning over earlier ones.
    if (options.stateFile != juce::File())
        loadStateFile (processor, options.stateFile);
    if (options.presetName.isNotEmpty())
        loadFactoryPreset (processor, options.presetName);

    for (const auto& setting : options.settings)
    {
        const auto applied = applySetting (processor, setting);
        // Only values that snapped are noted, such as a request between two steps of a stepped
        // parameter; an exact value passes silently.
        if (applied.adjusted)
            note ("note: " + setting.id + " set to " + applied.value + " (the nearest step to " + setting.value + ")");
    }
}

void printSummary (const Options& options, const AudioInput& input, SibrelProcessor& processor,
                   const RenderResult& result, double wallSeconds)
{
    const double rate = input.getRate();
    const auto changed = changedSettings (processor);

    std::cout << "rendered  " << input.getName() << " -> " << options.output.getFullPathName() << '\n';

    std::cout << "input     " << input.getFormatName() << ", " << channelsName (input.getNumChannels()) << ", "
              << juce::String (input.getFileRate()) << " Hz";
    if (rate != input.getFileRate())
        std::cout << ", resampled to " << juce::String (rate) << " Hz";
    std::cout << ", " << input.getLength() << " samples (" << seconds (input.getLength(), rate) << ")\n";

    if (options.presetName.isNotEmpty())
        std::cout << "preset    " << findFactoryPreset (options.presetName).name << '\n';
    std::cout << "settings  " << (changed.isEmpty() ? juce::String ("defaults") : changed.joinIntoString (" ")) << '\n';

    // For example, 480 samples at 48000 Hz print as "480 samples (10.00 ms)".
    std::cout << "latency   " << result.latency << " samples (" << juce::String (1000.0 * result.latency / rate, 2)
              << " ms)";
    if (options.align)
        std::cout << ", dropped: the output lines up with the input";
    else if (result.latency != 0)
        std::cout << ", kept: the output lags the input by that much (--align drops it)";
    if (result.latencyAfterPrepare != result.latency)
        std::cout << " (" << result.latencyAfterPrepare << " after prepare)";
    std::cout << '\n';

    std::cout << "output    " << (options.floatOutput ? "32-bit float" : "24-bit") << " WAV, "
              << channelsName (result.outputChannels) << ", " << juce::String (rate) << " Hz, " << result.samplesWritten
              << " samples";
    if (result.samplesWritten > input.getLength())
        std::cout << " (" << seconds (result.samplesWritten - input.getLength(), rate) << " tail)";
    std::cout << ", peak " << decibels (result.peak) << '\n';

    const double audioSeconds = (double) result.samplesWritten / rate;
    std::cout << "cpu       " << juce::String (result.cpuSeconds, 3) << " s in the processor for "
              << juce::String (audioSeconds, 3) << " s of audio";
    // Both values must be above zero so neither division is by zero. For example, 10 s of audio in
    // 0.5 s of processor time reads "20.0x real time" and "5.00 % of one core".
    if (result.cpuSeconds > 0.0 && audioSeconds > 0.0)
        std::cout << ": " << juce::String (audioSeconds / result.cpuSeconds, 1) << "x real time ("
                  << juce::String (100.0 * result.cpuSeconds / audioSeconds, 2) << " % of one core)";
    std::cout << "; " << juce::String (wallSeconds, 3) << " s in all\n";
}

int run (const Options& options)
{
    SibrelProcessor processor;

    // Listings need no settings, input or output, so they return before any of these is touched.
    if (options.listParameters)
    {
        std::cout << describeParameters (processor);
        return 0;
    }
    if (options.listPresets)
    {
        std::cout << presetList();
        return 0;
    }

    applySettings (processor, options);
    // Before any input is read or rendered: a refusal costs nothing and consumes no pipe.
    checkOutputTargets (options);

    // A bare --save-state: the settings are saved and no audio is read.
    if (! options.rendersAudio())
    {
        saveStateFile (processor, options.saveStateFile, options.force);
        std::cout << "saved state " << options.saveStateFile.getFullPathName() << '\n';
        return 0;
    }

    const double started = juce::Time::getMillisecondCounterHiRes();
    // The input, including standard input, is read here, before the signal handlers are installed.
    // Until this point an interrupt ends the program as usual, and no output file has been made
    // yet.
    AudioInput input (options.standardInput ? readStandardInput() : openInputFile (options.input), options.rate);
    for (const auto& line : input.getNotes())
        note (line);

    std::signal (SIGINT, requestStop);
    std::signal (SIGTERM, requestStop);
    std::signal (SIGHUP, requestStop);
    // Always two output channels, whatever the input's channel count.
    WavOutput output (options.output, input.getRate(), 2, options.floatOutput, options.force);

    RenderJob job;
    job.sampleRate = input.getRate();
    job.blockSize = options.blockSize;
    job.inputChannels = input.getNumChannels();
    job.inputLength = input.getLength();
    // For example, 1.5 s of tail at 44100 Hz rounds to 66150 samples.
    job.tailLength = (juce::int64) std::llround (options.tailSeconds * input.getRate());
    job.align = options.align;
    ProgressLine progress (input.getRate(), job.outputLength());

    RenderHooks hooks;
    hooks.write = [&output] (const juce::AudioBuffer<float>& samples)
    { output.write (samples, 0, samples.getNumSamples()); };
    // The total passed as the second argument is ignored; the progress line already has it from
    // its construction.
    hooks.progress = [&progress] (juce::int64 done, juce::int64) { progress.update (done); };
    hooks.stopRequested = [] { return stopSignal != 0; };

    const auto result = render (processor, input.source(), job, hooks);
    progress.finish();

    // Both files complete under their temporary names before either takes its own, so a
    // failure on the way leaves both targets as they were.
    std::unique_ptr<FileReplacement> state;
    // Writes the state to its own temporary file; its commit waits until the audio has been
    // committed.
    if (options.saveStateFile != juce::File())
        state = writeStateFile (processor, options.saveStateFile, options.force);
    output.commit();
    if (state != nullptr)
        state->commit();

    // Wall time counts from before the input was read, so it covers reading, rendering and
    // writing.
    printSummary (options, input, processor, result, (juce::Time::getMillisecondCounterHiRes() - started) / 1000.0);

    if (result.finalLatency != result.latency)
        note ("warning: the processor changed its latency during the render, from " + juce::String (result.latency)
              + " to " + juce::String (result.finalLatency) + " samples; --align used the first");
    if (result.nonFiniteSamples > 0)
        note ("warning: the output holds " + juce::String (result.nonFiniteSamples) + " non-finite samples");
    // Only integer output clips; a float file keeps peaks above full scale.
    if (! options.floatOutput && result.peak > 1.0f)
        note ("warning: the output peaks at " + decibels (result.peak)
              + " and is clipped in a 24-bit file; lower gain or use --float");
    return 0;
}

} // namespace

int main (int argc, char* argv[])
{
    // Arguments are decoded as UTF-8, and the program name in argv[0] is skipped.
    juce::StringArray arguments;
    for (int i = 1; i < argc; ++i)
        arguments.add (juce::String::fromUTF8 (argv[i]));

    // Catching every exception here also ensures the stack unwinds, so writers not yet committed
    // run their destructors and remove their temporary files.
    try
    {
        // Help and version are answered before the JUCE runtime starts, so they need none of it.
        const auto options = parseCommandLine (arguments);
        if (options.showHelp)
        {
            std::cout << usageText();
            return 0;
        }
        if (options.showVersion)
        {
            std::cout << versionText() << '\n';
            return 0;
        }

        // Parameter trees need a message manager, even with no loop running.
        const juce::ScopedJuceInitialiser_GUI juceRuntime;
        return run (options);
    }
    catch (const RenderError& error)
    {
        // The error's own code becomes the exit status, which tells usage, input and output
        // failures apart.
        note (error.what());
        return (int) error.code;
    }
    catch (const std::exception& error)
    {
        note (juce::String ("render failed: ") + error.what());
        // Any other exception, including those from JUCE or the processor, maps to the single
        // render-failed status.
        return (int) ExitCode::renderFailed;
    }
}
