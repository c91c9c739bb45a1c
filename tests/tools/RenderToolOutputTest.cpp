// What sibrel-render may write over: never one of its inputs, however the name is spelt;
// an existing file only with --force and only when its permissions let the user write it;
// and a replaced file keeps its permissions. The same for --save-state as for the WAV.

#include "ToolTestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <map>

namespace
{

using namespace sibrel::test;

juce::String path (const juce::File& file) { return file.getFullPathName(); }

// Returns the permission bits, including the set-id and sticky bits (mask 07777), of the file a
// path leads to. stat follows links, so a link reports its target's mode. If stat fails, for
// example on a missing file, it returns -1.
int modeOf (const juce::File& file)
{
    struct stat info
    {
    };
    return stat (file.getFullPathName().toRawUTF8(), &info) == 0 ? (int) (info.st_mode & 07777) : -1;
}

/** Every file in the folder with its bytes and permission bits, to show what a run touched. */
std::map<juce::String, std::pair<juce::MemoryBlock, int>> snapshot (const ScratchDirectory& scratch)
{
    // An ordered map keyed by name. Two snapshots compare equal only when they hold the same
    // names, bytes and modes, so a new temporary file, a changed byte or a changed permission is
    // noticed.
    std::map<juce::String, std::pair<juce::MemoryBlock, int>> files;
    for (const auto& name : scratch.names())
    {
        juce::MemoryBlock bytes;
        // Reading a symbolic link reads the file it points to, so a link's entry holds its
        // target's bytes.
        scratch.file (name).loadFileAsData (bytes);
        files[name] = { bytes, modeOf (scratch.file (name)) };
    }
    return files;
}

// Sets up every kind of file a run might wrongly write over: the input, a preset made by the tool,
// a symbolic link and a hard link to the input, a hard link to the preset, and existing and
// write-protected outputs and states. It then checks that each refused run leaves all of them
// untouched.
TEST (RenderToolOutput, NeverWritesOverAnInputOrAnUnforcedOrProtectedFile)
{
    ScratchDirectory scratch;
    const auto input = scratch.file ("in.wav"), fresh = scratch.file ("fresh.wav");
    writeAudio (input, testSignal (2, 4800, 48000.0), 48000.0);
    const auto preset = scratch.file ("preset.state");
    {
        // A run with only --set and --save-state writes a preset without any audio.
        const auto made = runTool ({ "--set", "bands=3", "--save-state", path (preset) });
        ASSERT_EQ (made.exitCode, 0) << made;
    }
    ASSERT_TRUE (input.createSymbolicLink (scratch.file ("link-to-in.wav"), false));
    // A hard link is a second name for the same file, so only a check of the file's identity, not
    // of its name, can see that it is the input.
    ASSERT_EQ (link (path (input).toRawUTF8(), path (scratch.file ("hard-in.wav")).toRawUTF8()), 0);
    ASSERT_EQ (link (path (preset).toRawUTF8(), path (scratch.file ("hard-preset.state")).toRawUTF8()), 0);
    scratch.file ("earlier.wav").replaceWithText ("an earlier render");
    scratch.file ("locked.wav").replaceWithText ("a write-protected render");
    scratch.file ("locked.state").replaceWithText ("a write-protected preset");
    // No write bit at all: protected from a forced replace even for root, whom the system
    // lets write anything.
    ASSERT_EQ (chmod (path (scratch.file ("locked.wav")).toRawUTF8(), 0444), 0);
    ASSERT_EQ (chmod (path (scratch.file ("locked.state")).toRawUTF8(), 0444), 0);

    // In this table exit code 2 goes with names on the command line that clash with each other.
    // Exit code 4 goes with an existing or write-protected file in the way. Cases use "-y" where
    // others use "--force".
    const Refusal cases[] = {
        { "state over the input",
          { "--save-state", path (input), path (input), path (fresh) },
          2,
          "--save-state would overwrite the input: " },
        { "output is a link to the input",
          { "--force", path (input), path (scratch.file ("link-to-in.wav")) },
          2,
          "the output would overwrite the input" },
        { "output is a hard link to the input",
          { "--force", path (input), path (scratch.file ("hard-in.wav")) },
          2,
          "the output would overwrite the input" },
        { "state over the state loaded",
          { "-y", "--state", path (preset), "--save-state", path (scratch.file ("hard-preset.state")) },
          2,
          "--save-state would overwrite the input" },
        { "state and output one file",
          { "--force", "--save-state", path (fresh), path (input), path (fresh) },
          2,
          "--save-state and the output name the same file" },
        { "existing output",
          { path (input), path (scratch.file ("earlier.wav")) },
          4,
          "exists; pass --force to replace it" },
        { "existing state",
          { "--set", "bands=4", "--save-state", path (preset) },
          4,
          "exists; pass --force to replace it" },
        { "protected output",
          { "--force", path (input), path (scratch.file ("locked.wav")) },
          4,
          "locked.wav: it is write-protected" },
        { "protected state",
          { "-y", "--save-state", path (scratch.file ("locked.state")), path (input), path (fresh) },
          4,
          "locked.state: it is write-protected" },
    };

    // Taken once before all cases. Each refusal is then compared with it, so a case that changes a
    // file, its mode, or leaves anything behind fails with its own name.
    const auto before = snapshot (scratch);
    for (const auto& c : cases)
    {
        expectRefused (c);
        EXPECT_TRUE (snapshot (scratch) == before) << c.name << ": a file was changed or left behind";
    }
}

// Three replacements: an existing output, an existing state, and an output named through a
// symbolic link. Each must write new content and keep the mode set beforehand.
TEST (RenderToolOutput, ForceReplacesAndKeepsThePermissions)
{
    ScratchDirectory scratch;
    const auto input = scratch.file ("in.wav");
    writeAudio (input, testSignal (1, 4800, 48000.0), 48000.0);
    const auto linked = scratch.file ("linked.wav");
    // link.wav points to linked.wav before linked.wav exists. The link case's setup below creates
    // the target.
    ASSERT_TRUE (linked.createSymbolicLink (scratch.file ("link.wav"), false));

    const struct
    {
        const char* name;
        const char* force;
        const char* written;  // the name on the command line
        const char* replaced; // the file that must come out replaced
        // The modes differ from case to case, so each check shows that this case's own permissions
        // survived the replace.
        int mode;
        bool isState;
    } cases[] = {
        { "output", "--force", "out.wav", "out.wav", 0640, false },
        { "state", "-y", "p.state", "p.state", 0600, true },
        // Through a link: the link stays, the file it names is replaced.
        { "output through a link", "--force", "link.wav", "linked.wav", 0604, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto replaced = scratch.file (c.replaced);
        // Known earlier content, so the check below can see that the file was really replaced.
        replaced.replaceWithText ("an earlier file");
        ASSERT_EQ (chmod (path (replaced).toRawUTF8(), (mode_t) c.mode), 0);

        const auto written = scratch.file (c.written);
        // The state case runs without audio; the other cases render the 4800-sample mono input.
        const auto run = c.isState ? runTool ({ c.force, "--set", "bands=5", "--save-state", path (written) })
                                   : runTool ({ c.force, path (input), path (written) });
        ASSERT_EQ (run.exitCode, 0) << run;

        EXPECT_NE (replaced.loadFileAsString(), "an earlier file");
        if (! c.isState)
        {
            // A replaced output must be complete audio with as many samples as the input.
            EXPECT_EQ (readAudio (replaced).samples.getNumSamples(), 4800);
        }
        EXPECT_EQ (modeOf (replaced), c.mode);
        // The name typed on the command line stays a link exactly when it differs from the file
        // that was replaced. So the link is kept rather than replaced by a regular file, and a
        // plain name does not become a link.
        EXPECT_EQ (written.isSymbolicLink(), written != replaced);
    }
    // Only these five names are left, so no temporary file from the three replacements remains.
    EXPECT_EQ (scratch.names(), (juce::StringArray{ "in.wav", "link.wav", "linked.wav", "out.wav", "p.state" }));
}

} // namespace
