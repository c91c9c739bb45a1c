#pragma once

// Helpers for the sibrel-render tests: scratch folders, test audio in JUCE's formats, and
// running the built program as a child process with its streams and exit status captured.

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

extern char** environ;

namespace sibrel::test
{

/** A fresh folder under the system temp folder, removed with its contents. */
class ScratchDirectory
{
public:
    ScratchDirectory() : dir (makeUniqueDirectory()) {}

    ~ScratchDirectory() { dir.deleteRecursively(); }

    juce::File file (const juce::String& name) const { return dir.getChildFile (name); }

    /** Every entry's name, hidden ones included, so a leftover temporary file shows. */
    juce::StringArray names() const
    {
        juce::StringArray result;
        for (const auto& entry : juce::RangedDirectoryIterator (dir, false, "*", juce::File::findFilesAndDirectories))
            result.add (entry.getFile().getFileName());
        result.sort (false);
        return result;
    }

    const juce::File dir;

private:
    /** A new folder made in one step, so tests running side by side (ctest -j) never share one. */
    static juce::File makeUniqueDirectory()
    {
        auto pattern = juce::File::getSpecialLocation (juce::File::tempDirectory)
                           .getChildFile ("sibrel-render-test-XXXXXX")
                           .getFullPathName()
                           .toStdString();
        if (mkdtemp (pattern.data()) == nullptr)
            return {};
        return juce::File (juce::String (pattern));
    }
};

/** Speech-like material at about -6 dBFS: a gliding tone under seeded noise bursts, with
    the channels different so a swapped or duplicated channel shows. */
inline juce::AudioBuffer<float> testSignal (int channels, int length, double rate, uint32_t seed = 1)
{
    std::mt19937 random (seed);
    std::uniform_real_distribution<float> noise (-1.0f, 1.0f);
    juce::AudioBuffer<float> buffer (channels, length);
    double phase = 0.0;
    for (int i = 0; i < length; ++i)
    {
        const double t = i / rate;
        phase += 2.0 * juce::MathConstants<double>::pi * (150.0 + 100.0 * std::sin (2.0 * t)) / rate;
        const float burst = std::fmod (t, 0.25) < 0.05 ? 0.2f : 0.02f;
        for (int ch = 0; ch < channels; ++ch)
            buffer.setSample (ch, i, (float) (0.3 * std::sin (phase + ch)) + burst * noise (random));
    }
    return buffer;
}

/** Writes `samples` in the format the file's extension names (.wav, .aif, .flac). */
inline void writeAudio (const juce::File& file, const juce::AudioBuffer<float>& samples, double rate, int bits = 24)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    auto* format = formats.findFormatForFileExtension (file.getFileExtension());
    ASSERT_NE (format, nullptr) << file.getFileName();

    file.deleteFile();
    auto stream = std::make_unique<juce::FileOutputStream> (file);
    ASSERT_TRUE (stream->openedOk());
    std::unique_ptr<juce::AudioFormatWriter> writer (
        format->createWriterFor (stream.get(), rate, (unsigned int) samples.getNumChannels(), bits, {}, 0));
    ASSERT_NE (writer, nullptr);
    stream.release();
    ASSERT_TRUE (writer->writeFromAudioSampleBuffer (samples, 0, samples.getNumSamples()));
}

struct Audio
{
    juce::AudioBuffer<float> samples;
    double rate = 0.0;
    int bits = 0;
    bool isFloat = false;
    juce::String format;
};

/** The file as JUCE reads it; an empty Audio (rate 0) when it cannot. */
inline Audio readAudio (const juce::File& file)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));
    Audio audio;
    if (reader == nullptr)
        return audio;
    audio.rate = reader->sampleRate;
    audio.bits = (int) reader->bitsPerSample;
    audio.isFloat = reader->usesFloatingPointData;
    audio.format = reader->getFormatName();
    audio.samples.setSize ((int) reader->numChannels, (int) reader->lengthInSamples);
    reader->read (&audio.samples, 0, (int) reader->lengthInSamples, 0, true, true);
    return audio;
}

//==============================================================================
struct ToolRun
{
    int exitCode = -1; // 128 + signal number when a signal ended it
    juce::String out, err;
};

/** Starts sibrel-render with `arguments`; stdout and stderr go to the given files, stdin
    comes from `in` (nothing when it is left empty). */
inline pid_t startTool (const juce::StringArray& arguments, const juce::File& out, const juce::File& err,
                        const juce::File& in = {})
{
    std::vector<std::string> storage{ SIBREL_RENDER_TOOL };
    for (const auto& argument : arguments)
        storage.push_back (argument.toStdString());
    std::vector<char*> argv;
    for (auto& s : storage)
        argv.push_back (s.data());
    argv.push_back (nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init (&actions);
    const auto stdinPath = in == juce::File() ? std::string ("/dev/null") : in.getFullPathName().toStdString();
    posix_spawn_file_actions_addopen (&actions, 0, stdinPath.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen (&actions, 1, out.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_TRUNC,
                                      0644);
    posix_spawn_file_actions_addopen (&actions, 2, err.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_TRUNC,
                                      0644);

    pid_t pid = -1;
    const int failed = posix_spawn (&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy (&actions);
    return failed == 0 ? pid : -1;
}

inline int exitStatus (int status) { return WIFEXITED (status) ? WEXITSTATUS (status) : 128 + WTERMSIG (status); }

inline int waitForExit (pid_t pid)
{
    int status = 0;
    if (pid <= 0 || waitpid (pid, &status, 0) != pid)
        return -1;
    return exitStatus (status);
}

/** Waits at most `seconds`, then kills the program: a render that hangs or runs on for
    hours fails the test instead of stalling the suite. */
inline int waitForExit (pid_t pid, double seconds, bool& timedOut)
{
    const auto deadline = juce::Time::getMillisecondCounterHiRes() + 1000.0 * seconds;
    int status = 0;
    timedOut = false;
    while (pid > 0)
    {
        const auto done = waitpid (pid, &status, WNOHANG);
        if (done == pid)
            return exitStatus (status);
        if (done < 0)
            return -1;
        if (juce::Time::getMillisecondCounterHiRes() > deadline)
        {
            timedOut = true;
            kill (pid, SIGKILL);
            return waitForExit (pid);
        }
        juce::Thread::sleep (5);
    }
    return -1;
}

/** Runs sibrel-render to completion, or kills it after `seconds`. Its output files live
    outside any scratch folder a test inspects, so they never show up as leftovers. */
inline ToolRun runTool (const juce::StringArray& arguments, const juce::File& stdinFile = {}, double seconds = 300.0)
{
    const juce::TemporaryFile out (".out"), err (".err");
    ToolRun run;
    bool timedOut = false;
    run.exitCode = waitForExit (startTool (arguments, out.getFile(), err.getFile(), stdinFile), seconds, timedOut);
    run.out = out.getFile().loadFileAsString();
    run.err = err.getFile().loadFileAsString();
    if (timedOut)
        run.err << "(killed: still running after " << seconds << " s)\n";
    return run;
}

inline std::ostream& operator<< (std::ostream& stream, const ToolRun& run)
{
    return stream << "exit " << run.exitCode << "\n--- stdout\n" << run.out << "--- stderr\n" << run.err;
}

/** A command line sibrel-render must refuse, with its exit code and a part of its message. */
struct Refusal
{
    const char* name;
    juce::StringArray arguments;
    int exitCode;
    const char* message;
};

/** Runs a refusal: the exit code, nothing on stdout, one line on stderr naming the tool and
    holding the message. (Whether files were left alone is the caller's to check.) A run still
    going after `seconds` is killed and fails. */
inline void expectRefused (const Refusal& refusal, double seconds = 300.0)
{
    SCOPED_TRACE (refusal.name);
    const auto run = runTool (refusal.arguments, {}, seconds);
    EXPECT_EQ (run.exitCode, refusal.exitCode) << run;
    EXPECT_TRUE (run.out.isEmpty()) << run;
    EXPECT_TRUE (run.err.startsWith ("sibrel-render: ")) << run;
    EXPECT_TRUE (run.err.contains (refusal.message)) << run;
    EXPECT_EQ (run.err.indexOfChar ('\n'), run.err.length() - 1) << "not one line: " << run;
}

} // namespace sibrel::test
