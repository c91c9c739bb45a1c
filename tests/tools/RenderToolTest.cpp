// The built sibrel-render program, run as a user runs it: formats in and out in both modes,
// every kind of bad input, --align against the processor's own latency, state files, and
// interruption. The processor is the real one, whatever its audio path does today.

#include "plugin/Parameters.h"
#include "plugin/SibrelProcessor.h"
#include "plugin/StateFormat.h"

#include "ToolTestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstring>

namespace
{

using namespace sibrel::test;

// The two processing mode choice texts. Tests loop over them to run each case in both modes and
// pass them as "mode=" values.
const char* const modes[] = { "Filter bank (IIR)", "Spectral (FFT)" };

juce::String path (const juce::File& file) { return file.getFullPathName(); }

/** The latency the summary reports, or -1. */
int reportedLatency (const juce::String& summary)
{
    // Takes the text after the first "\nlatency ", so the latency line cannot be the summary's
    // first line, and skips leading spaces. If none is found, the text is empty and its first
    // character is not a digit, giving -1.
    const auto line = summary.fromFirstOccurrenceOf ("\nlatency ", false, false).trimStart();
    // Reads the leading integer when the text starts with a digit. For example, "  256 samples"
    // after the label gives 256.
    return juce::CharacterFunctions::isDigit (line[0]) ? line.getIntValue() : -1;
}

// The largest absolute difference between a[i] and b[i - shift] over a's channels and samples.
// Samples of a before `shift` are compared with 0. For example, with shift 3, a[0..2] must be near
// silence and a[3] is compared with b[0]. b must have at least a's channel count.
float largestDifference (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b, int shift = 0)
{
    float largest = 0.0f;
    for (int ch = 0; ch < a.getNumChannels(); ++ch)
        for (int i = 0; i < a.getNumSamples(); ++i)
            largest =
                std::max (largest, std::abs (a.getSample (ch, i) - (i >= shift ? b.getSample (ch, i - shift) : 0.0f)));
    return largest;
}

// Help, the parameter list and the version each exit 0 without any input or output file.
TEST (RenderTool, HelpAndListNeedNoFiles)
{
    const auto help = runTool ({ "--help" });
    EXPECT_EQ (help.exitCode, 0) << help;
    EXPECT_TRUE (help.out.startsWith ("Usage: sibrel-render")) << help;

    const auto list = runTool ({ "--list" });
    EXPECT_EQ (list.exitCode, 0) << list;
    // Each ID is preceded by a newline, so it must start a line of the listing.
    for (const auto* id : { "\nmode ", "\ncarrier ", "\nbandGain1..128 " })
        EXPECT_TRUE (list.out.contains (id)) << list;
    // Ranges in their units, so --set values can be typed without guessing.
    for (const auto* range :
         { "20 to 20000 Hz, step 1", "0.5 to 100 ms", "-36 to 12 dB", "0 to 200 %", "4 to 32 bits" })
        EXPECT_TRUE (list.out.contains (range)) << list;

    const auto version = runTool ({ "--version" });
    EXPECT_EQ (version.exitCode, 0) << version;
    // The version line is exact: the program name, a space, the version, and a newline.
    EXPECT_EQ (version.out, "sibrel-render " SIBREL_VERSION "\n") << version;
    // The version must have three dot-separated parts.
    EXPECT_TRUE (juce::String (SIBREL_VERSION).matchesWildcard ("*.*.*", false));
}

TEST (RenderTool, RendersEveryInputFormatInBothModes)
{
    const struct
    {
        const char* name;
        int channels;
        double fileRate;
        juce::StringArray options;
        double outputRate;
        bool floatOutput;
        // Seconds of tail added after the input, expected only where --tail is given.
        double tailSeconds;
    } cases[] = {
        { "stereo.wav", 2, 48000.0, {}, 48000.0, false, 0.0 },
        { "mono.aif", 1, 44100.0, { "--float" }, 44100.0, true, 0.0 }, // mono in, stereo out
        { "stereo.flac", 2, 44100.0, { "--rate", "48000", "--block", "100" }, 48000.0, false, 0.0 },
        { "low.wav", 1, 96000.0, { "--rate", "22050", "--float" }, 22050.0, true, 0.0 },
        { "tail.wav", 2, 48000.0, { "--tail", "0.25", "--align" }, 48000.0, false, 0.25 },
    };
    // 12345 is not a multiple of the 100-sample block used in one case, so the last block is
    // partial.
    constexpr int length = 12345; // not a whole number of blocks

    ScratchDirectory scratch;
    for (const auto& c : cases)
        for (const auto* mode : modes)
        {
            SCOPED_TRACE (juce::String (c.name) + ", " + mode);
            const auto input = scratch.file (c.name), output = scratch.file ("out.wav");
            writeAudio (input, testSignal (c.channels, length, c.fileRate), c.fileRate);

            auto arguments = c.options;
            // The case's options come first, then the mode setting, then the input and output
            // paths.
            arguments.addArray ({ "--set", juce::String ("mode=") + mode, path (input), path (output) });
            const auto run = runTool (arguments);
            ASSERT_EQ (run.exitCode, 0) << run;
            // A clean render writes nothing to stderr. Its summary goes to stdout.
            EXPECT_TRUE (run.err.isEmpty()) << run;
            for (const char* line : { "latency ", "peak ", "x real time" })
                EXPECT_TRUE (run.out.contains (line)) << run;

            const Audio rendered = readAudio (output);
            EXPECT_EQ (rendered.format, "WAV file");
            EXPECT_EQ (rendered.rate, c.outputRate);
            EXPECT_EQ (rendered.samples.getNumChannels(), 2);
            // Expected length is the input length scaled by the rate change, plus the tail. For
            // example, stereo.flac gives 12345 × 48000 / 44100 ≈ 13436.7, rounded to 13437, and
            // tail.wav gives 12345 + 0.25 × 48000 = 24345.
            EXPECT_EQ (rendered.samples.getNumSamples(), (int) std::llround (length * c.outputRate / c.fileRate)
                                                             + (int) std::llround (c.tailSeconds * c.outputRate));
            EXPECT_EQ (rendered.isFloat, c.floatOutput);
            // Output is 24-bit integer unless --float is given, which makes it 32-bit float.
            EXPECT_EQ (rendered.bits, c.floatOutput ? 32 : 24);
            // A peak above 1e-3 shows the render is not silent.
            EXPECT_GT (rendered.samples.getMagnitude (0, rendered.samples.getNumSamples()), 1.0e-3f) << "silent";
            // Removed so the next case writes a new file without needing --force.
            output.deleteFile();
        }
}

// Each mistake must end the run with one message and its exit code, and leave no new file in the
// folder. In this table exit code 2 goes with command-line mistakes, 3 with unreadable inputs and
// states, and 4 with outputs that cannot be written.
TEST (RenderTool, BadInputGivesOneLineAnExitCodeAndNoFile)
{
    ScratchDirectory scratch;
    const auto good = scratch.file ("good.wav"), out = scratch.file ("out.wav");
    writeAudio (good, testSignal (2, 4800, 48000.0), 48000.0);
    scratch.file ("text.wav").replaceWithText ("not audio at all\n");
    scratch.file ("garbage.state").replaceWithText ("<xml>no</xml>");
    // States from strangers, each framed as the plug-in frames its own so that only the guarded
    // loader can tell them apart. Each must stop the render with its reason: none may be parsed
    // outside that loader, nor be ignored while the render goes on with the defaults.
    const std::pair<const char*, const char*> hostileStates[] = {
        { "self-entity.state", "<!DOCTYPE OrvanelSibrelState [<!ENTITY a \"&a;\">]><OrvanelSibrelState>"
                               "<PARAM id=\"bands\" value=\"&a;\"/></OrvanelSibrelState>" },
        { "laughs.state",
          "<!DOCTYPE OrvanelSibrelState [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;\">"
          "<!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;\"><!ENTITY d \"&c;&c;&c;&c;&c;&c;&c;&c;\">]>"
          "<OrvanelSibrelState><PARAM id=\"bands\" value=\"3\" note=\"&d;\"/></OrvanelSibrelState>" },
        { "external.state", "<!DOCTYPE OrvanelSibrelState [<!ENTITY e SYSTEM \"file:///etc/passwd\">]>"
                            "<OrvanelSibrelState><PARAM id=\"bands\" value=\"3\" note=\"&e;\"/></OrvanelSibrelState>" },
        { "other-root.state", "<SomeOtherPlugin><PARAM id=\"bands\" value=\"3\"/></SomeOtherPlugin>" },
    };
    // Frames each XML text as the comment above describes: a fixed leading integer, the XML's
    // length, then the XML followed by its terminating zero byte (strlen + 1 bytes).
    for (const auto& [name, xml] : hostileStates)
    {
        juce::MemoryOutputStream block;
        block.writeInt (0x21324356);
        block.writeInt ((int) std::strlen (xml));
        block.write (xml, std::strlen (xml) + 1);
        scratch.file (name).replaceWithData (block.getData(), block.getDataSize());
    }
    // A directory named like an output file, for the "output is a folder" case.
    scratch.file ("folder.wav").createDirectory();

    const Refusal cases[] = {
        { "missing input", { path (scratch.file ("absent.wav")), path (out) }, 3, "input file not found" },
        { "not audio",
          { path (scratch.file ("text.wav")), path (out) },
          3,
          "not a WAV, AIFF, FLAC or Ogg Vorbis file" },
        { "unknown parameter", { "--set", "bandz=3", path (good), path (out) }, 2, "unknown parameter 'bandz'" },
        { "out of range",
          { "--set", "bands=500", path (good), path (out) },
          2,
          "expects a whole number from 1 to 128, got '500'" },
        { "not a choice",
          { "--set", "mode=Vocode", path (good), path (out) },
          2,
          "expects one of \"Filter bank (IIR)\"" },
        { "not a state",
          { "--state", path (scratch.file ("garbage.state")), path (good), path (out) },
          3,
          "not a saved" },
        { "self-referencing entity",
          { "--state", path (scratch.file ("self-entity.state")), path (good), path (out) },
          3,
          "(it holds a document type, entity or processing instruction)" },
        { "exponential entities",
          { "--state", path (scratch.file ("laughs.state")), path (good), path (out) },
          3,
          "laughs.state (it holds a document type" },
        { "external entity",
          { "--state", path (scratch.file ("external.state")), path (good), path (out) },
          3,
          "external.state (it holds a document type" },
        { "another plug-in's state",
          { "--state", path (scratch.file ("other-root.state")), path (good), path (out) },
          3,
          "(its root element is not the one this plug-in saves)" },
        { "missing state",
          { "--state", path (scratch.file ("absent.state")), path (good), path (out) },
          3,
          "state file not found" },
        { "no such folder", { path (good), path (scratch.file ("absent/out.wav")) }, 4, "does not exist" },
        { "output is a folder", { path (good), path (scratch.file ("folder.wav")) }, 4, "it is a directory" },
        // Fails after the audio is rendered: the finished render must not be kept either.
        { "state not writable",
          { "--save-state", path (scratch.file ("absent/s.state")), path (good), path (out) },
          4,
          "cannot write state file" },
        { "bad option", { "--blok", "64", path (good), path (out) }, 2, "unknown option --blok" },
    };

    const auto before = scratch.names();
    for (const auto& c : cases)
    {
        expectRefused (c);
        // Compared after every case, so a temporary or partial file from any refusal is caught
        // with that case's name.
        EXPECT_EQ (scratch.names(), before) << c.name << ": left a file behind";
    }
}

TEST (RenderTool, InterruptedRenderLeavesNothingThatLooksComplete)
{
    // Ctrl-C stops cleanly and removes the temporary file; a kill that cannot be caught
    // leaves only a hidden ".partial" file. Either way an earlier output stays as it was.
    const struct
    {
        // The signal sent to the running tool.
        int signal;
        // For SIGKILL the expected code is 128 plus the signal number, 137 where SIGKILL is 9.
        int exitCode;
    } cases[] = { { SIGINT, 1 }, { SIGKILL, 128 + SIGKILL } };

    ScratchDirectory scratch;
    const auto input = scratch.file ("long.wav"), out = scratch.file ("out.wav");
    // Twenty seconds at 48 kHz, 960000 frames, so a render in one-sample blocks is still running
    // when the signal arrives.
    writeAudio (input, testSignal (2, 20 * 48000, 48000.0), 48000.0);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (strsignal (c.signal));
        // Restored before each case, so both cases check that the earlier output survives.
        out.replaceWithText ("an earlier render");
        const auto before = scratch.names();

        const juce::TemporaryFile stdoutFile, stderrFile;
        // One-sample blocks make the render long enough to catch in the act.
        const auto pid = sibrel::test::startTool ({ "--force", "--block", "1", path (input), path (out) },
                                                  stdoutFile.getFile(), stderrFile.getFile());
        ASSERT_GT (pid, 0);

        // Polls once a millisecond for up to 30 seconds until a new name appears in the folder,
        // which shows the render has opened its temporary file.
        const auto deadline = juce::Time::getMillisecondCounter() + 30000;
        while (scratch.names() == before && juce::Time::getMillisecondCounter() < deadline)
            juce::Thread::sleep (1);
        ASSERT_NE (scratch.names(), before) << "the render never opened its temporary file";
        // Sent only after the temporary file exists, so the interruption really happens
        // mid-render.
        kill (pid, c.signal);

        EXPECT_EQ (sibrel::test::waitForExit (pid), c.exitCode);
        EXPECT_EQ (out.loadFileAsString(), "an earlier render");

        // The names that appeared during the run, found by removing those present before it.
        auto leftovers = scratch.names();
        for (const auto& name : before)
            leftovers.removeString (name);
        // After Ctrl-C nothing new may remain, and stderr must say the render was interrupted.
        if (c.signal == SIGINT)
        {
            EXPECT_TRUE (leftovers.isEmpty()) << leftovers.joinIntoString (", ");
            EXPECT_TRUE (stderrFile.getFile().loadFileAsString().contains ("interrupted"));
        }
        // Only a SIGKILL run can leave files, and each must be a hidden ".out.wav.partial-" name.
        // They are deleted so the next case starts from the same folder.
        for (const auto& name : leftovers)
        {
            EXPECT_TRUE (name.startsWith (".out.wav.partial-")) << name;
            scratch.file (name).deleteFile();
        }
    }
}

TEST (RenderTool, AlignLinesTheOutputUpWithTheInput)
{
    // Bypassed, the processor passes the input delayed by exactly the latency it reports,
    // with or without its internal rate converter: aligned, that must come out as the input.
    const juce::StringArray settings[] = {
        { "mode=Filter bank (IIR)" },
        { "mode=Filter bank (IIR)", "sampleRate=8000" },
        { "mode=Spectral (FFT)" },
        { "mode=Spectral (FFT)", "fftFrame=4096" },
        { "mode=Spectral (FFT)", "sampleRate=8000" },
    };

    ScratchDirectory scratch;
    const auto input = scratch.file ("in.wav"), out = scratch.file ("out.wav");
    // 30000 frames at 48 kHz, enough for the longest latency among these settings to show.
    writeAudio (input, testSignal (2, 30000, 48000.0), 48000.0);
    // The input as read back from its file, which is what the tool itself reads.
    const auto original = readAudio (input).samples;

    for (const auto& setting : settings)
        for (const bool align : { true, false })
        {
            SCOPED_TRACE (setting.joinIntoString (", ") + (align ? ", aligned" : ""));
            // --force because the previous iteration left out.wav behind. Float output keeps
            // bypassed samples exact enough for the 1e-6 bound.
            juce::StringArray arguments{ "--force", "--float", "--set", "bypass=on" };
            for (const auto& s : setting)
                arguments.addArray ({ "--set", s });
            if (align)
                arguments.add ("--align");
            arguments.addArray ({ path (input), path (out) });

            const auto run = runTool (arguments);
            ASSERT_EQ (run.exitCode, 0) << run;
            // The latency comes from the run's own summary, so the test follows whatever latency
            // the processor reports for these settings.
            const int latency = reportedLatency (run.out);
            ASSERT_GE (latency, 0) << run;

            const auto rendered = readAudio (out).samples;
            // Aligned or not, the output has exactly as many samples as the input.
            ASSERT_EQ (rendered.getNumSamples(), original.getNumSamples());
            // Unaligned output must equal the input delayed by the reported latency, with silence
            // before it. For example, with latency 256, rendered[256] is compared with
            // original[0]. Aligned output must equal the input directly.
            EXPECT_LT (largestDifference (rendered, original, align ? 0 : latency), 1.0e-6f) << "latency " << latency;
        }
}

TEST (RenderTool, StateFilesRoundTrip)
{
    ScratchDirectory scratch;
    const auto input = scratch.file ("in.wav"), out = scratch.file ("out.wav");
    const auto given = scratch.file ("given.state"), saved = scratch.file ("saved.state");
    writeAudio (input, testSignal (1, 4800, 48000.0), 48000.0);

    {
        // Sets mode, carrier and bands through normalised values as a host would. carrier index 2
        // and bands 7 are converted with convertTo0to1, and mode 1.0 is the top choice.
        SibrelProcessor host; // a state as a host would have stored it
        auto& p = host.parameters;
        p.getParameter ("mode")->setValueNotifyingHost (1.0f);
        p.getParameter ("carrier")->setValueNotifyingHost (p.getParameter ("carrier")->convertTo0to1 (2.0f));
        p.getParameter ("bands")->setValueNotifyingHost (p.getParameter ("bands")->convertTo0to1 (7.0f));
        juce::MemoryBlock block;
        host.getStateInformation (block);
        ASSERT_TRUE (given.replaceWithData (block.getData(), block.getSize()));
    }

    // --set applies on top of the state; the saved state holds both.
    const auto run = runTool (
        { "--state", path (given), "--set", "bands=9", "--save-state", path (saved), path (input), path (out) });
    ASSERT_EQ (run.exitCode, 0) << run;
    // bands=9 from --set replaces the state's 7, and mode and carrier from the state are kept.
    EXPECT_TRUE (run.out.contains ("settings  bands=9 mode=\"Spectral (FFT)\" carrier=Sine")) << run;

    // A preset from --set alone, no audio, then loaded back by the tool.
    const auto preset = scratch.file ("preset.state");
    // Loads the saved state, adds gain, and saves a new preset without rendering audio.
    const auto made = runTool ({ "--state", path (saved), "--set", "gain=-9", "--save-state", path (preset) });
    ASSERT_EQ (made.exitCode, 0) << made;

    SibrelProcessor reloaded;
    juce::MemoryBlock block;
    ASSERT_TRUE (preset.loadFileAsData (block));
    // A fresh processor loads the preset the way a host would, so the file must be a complete
    // plug-in state.
    reloaded.setStateInformation (block.getData(), (int) block.getSize());
    const auto value = [&] (const char* id) { return reloaded.parameters.getRawParameterValue (id)->load(); };
    // Values from all three sources must survive: bands from --set, mode and carrier from the
    // first state, and gain from the second run.
    EXPECT_EQ (value ("bands"), 9.0f);
    EXPECT_EQ (value ("mode"), 1.0f);
    EXPECT_EQ (value ("carrier"), 2.0f);
    EXPECT_FLOAT_EQ (value ("gain"), -9.0f);
}

/** A state file is judged before it is read: a device, a FIFO, a sparse giant or a preset file
    each ends the run at once with one line and exit 3. */
TEST (RenderTool, StateFilesAreJudgedBeforeTheyAreRead)
{
    ScratchDirectory scratch;
    const auto good = scratch.file ("good.wav"), out = scratch.file ("out.wav");
    writeAudio (good, testSignal (2, 4800, 48000.0), 48000.0);

    const auto fifo = scratch.file ("fifo.state"), sparse = scratch.file ("sparse.state"),
               overBound = scratch.file ("over.state"), preset = scratch.file ("Robot Choir.vstpreset");
    ASSERT_EQ (mkfifo (path (fifo).toRawUTF8(), 0600), 0);
    ASSERT_TRUE (sparse.create());
    // Extends the empty file to 3 << 30 = 3221225472 bytes without writing any blocks. Size alone
    // must be enough to refuse it, without reading it.
    ASSERT_EQ (truncate (path (sparse).toRawUTF8(), (off_t) 3 << 30), 0); // no blocks written

    SibrelProcessor processor;
    juce::MemoryBlock own;
    processor.getStateInformation (own);
    {
        // The plug-in's own state with a comment that takes it one byte past the bound.
        const auto text = juce::String::fromUTF8 ((const char*) own.getData() + 8, (int) own.getSize() - 9);
        const auto padded = text.replaceFirstOccurrenceOf (
            "<PARAM",
            "<!--" + juce::String::repeatedString ("x", sibrel::state::maxBlockBytes + 1 - (int) own.getSize() - 7)
                + "--><PARAM");
        juce::MemoryOutputStream block;
        block.writeInt (0x21324356);
        block.writeInt ((int) padded.getNumBytesAsUTF8());
        block.write (padded.toRawUTF8(), padded.getNumBytesAsUTF8() + 1);
        ASSERT_EQ ((int) block.getDataSize(), sibrel::state::maxBlockBytes + 1);
        ASSERT_TRUE (overBound.replaceWithData (block.getData(), block.getDataSize()));
    }
    {
        // A preset file's header (its chunk list is not needed to tell it), then the state it holds.
        juce::MemoryOutputStream file;
        file.write ("VST3", 4);
        file.writeInt (1);
        file.writeRepeatedByte ('0', 32);
        // 48 is the length of the four header fields written here (4 + 4 + 32 + 8). The value
        // written is that plus the size of the state that follows.
        file.writeInt64 (48 + (juce::int64) own.getSize());
        file.write (own.getData(), own.getSize());
        ASSERT_TRUE (preset.replaceWithData (file.getData(), file.getDataSize()));
    }

    const auto tooLarge = "(it is far larger than any state this plug-in saves)";
    const Refusal cases[] = {
        { "a device", { "--state", "/dev/zero", path (good), path (out) }, 3, "is not a regular file" },
        { "a FIFO", { "--state", path (fifo), path (good), path (out) }, 3, "is not a regular file" },
        { "a 3 GB sparse file", { "--state", path (sparse), path (good), path (out) }, 3, tooLarge },
        { "one byte past the bound", { "--state", path (overBound), "--save-state", path (out) }, 3, tooLarge },
        { "a VST3 preset file",
          { "--state", path (preset), path (good), path (out) },
          3,
          "Robot Choir.vstpreset is a VST3 preset file, not a saved state: use --preset NAME for a factory preset, "
          "or a state saved with --save-state" },
    };

    const auto before = scratch.names();
    for (const auto& c : cases)
    {
        expectRefused (c, 30.0);
        // The names are compared after every case, so a refused run must leave neither an output
        // nor a temporary file.
        EXPECT_EQ (scratch.names(), before) << c.name << ": left a file behind";
    }
}

TEST (RenderTool, FixedSeedRendersRepeatWhateverTheBlockSize)
{
    // The transport the tool plays restarts "Fixed-seed pink" at sample 0 every time, and
    // the processor's output does not depend on block size: so neither may the file.
    ScratchDirectory scratch;
    const auto input = scratch.file ("in.wav");
    writeAudio (input, testSignal (2, 20000, 48000.0), 48000.0);

    for (const auto* mode : modes)
    {
        SCOPED_TRACE (mode);
        juce::AudioBuffer<float> first;
        // 512 twice checks that the same settings give the same output. 67 and 2048 check that the
        // output does not depend on block size. --force is needed because the second "512" run
        // writes over out-512.wav.
        for (const auto* block : { "512", "512", "67", "2048" })
        {
            const auto out = scratch.file (juce::String ("out-") + block + ".wav");
            const auto run = runTool ({ "--force", "--float", "--block", block, "--set", juce::String ("mode=") + mode,
                                        "--set", "carrier=Fixed-seed pink", path (input), path (out) });
            ASSERT_EQ (run.exitCode, 0) << run;
            const auto rendered = readAudio (out).samples;
            // The first render becomes the reference that every later render is compared with.
            if (first.getNumSamples() == 0)
                first = rendered;
            else
                EXPECT_LT (largestDifference (rendered, first), 1.0e-6f) << "block " << block;
        }
    }
}

} // namespace
