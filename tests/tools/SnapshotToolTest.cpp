// sibrel-snapshot, the built program: the window drawn into a PNG without a screen, the test
// signal showing on the meters, and the same care for existing files as the renderer's.

#include "support/ImageProbes.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

namespace
{

using sibrel::test::differingPixels;
using sibrel::test::fullInkShare;

// Outcome of one snapshot run; exitCode stays -1 when the process could not be started.
struct Run
{
    int exitCode = -1;
    juce::String output;
};

// Puts the built tool's path before the arguments, reads all the child's output, then waits up to
// 120 s before taking its exit code.
Run snapshot (juce::StringArray arguments)
{
    arguments.insert (0, SIBREL_SNAPSHOT_TOOL);
    juce::ChildProcess child;
    Run run;
    if (! child.start (arguments))
        return run;
    run.output = child.readAllProcessOutput();
    child.waitForProcessToFinish (120000);
    run.exitCode = (int) child.getExitCode();
    return run;
}

TEST (SnapshotTool, DrawsTheWindowWithMovingMetersAndKeepsExistingFiles)
{
    // The temporary file only supplies a unique name; a folder is created at that path.
    const juce::TemporaryFile folderName;
    const auto folder = folderName.getFile();
    ASSERT_TRUE (folder.createDirectory());
    const auto quiet = folder.getChildFile ("quiet.png"), playing = folder.getChildFile ("playing.png");

    // A run with --signal 0 gives the baseline with idle meters that the default run is compared
    // against.
    ASSERT_EQ (snapshot ({ "--signal", "0", quiet.getFullPathName() }).exitCode, 0);
    const auto run = snapshot ({ playing.getFullPathName() });
    ASSERT_EQ (run.exitCode, 0) << run.output;
    const auto silent = juce::ImageFileFormat::loadFrom (quiet), lit = juce::ImageFileFormat::loadFrom (playing);
    ASSERT_EQ (lit.getWidth(), 960);
    ASSERT_EQ (lit.getHeight(), 566);
    // Regions in window pixels: the signal must change the meter bank but leave the knob row pixel
    // for pixel the same.
    const juce::Rectangle<int> bank (36, 154, 900, 235), knobs (12, 411, 936, 126);
    EXPECT_GT (differingPixels (silent, lit, bank), 2000) << "the signal lights the meters";
    EXPECT_EQ (differingPixels (silent, lit, knobs), 0);

    // Without --force an existing file is refused with exit 4 and its modification time stays put;
    // with --force it is rewritten.
    const auto before = playing.getLastModificationTime();
    const auto refused = snapshot ({ "--about", playing.getFullPathName() });
    EXPECT_EQ (refused.exitCode, 4) << refused.output;
    EXPECT_EQ (playing.getLastModificationTime(), before);
    EXPECT_EQ (snapshot ({ "--about", "--force", playing.getFullPathName() }).exitCode, 0);
    EXPECT_GT (differingPixels (silent, juce::ImageFileFormat::loadFrom (playing), bank), 10000);

    // Each unusable option value, and an empty command line, must end with exit 2.
    for (const auto& bad :
         { juce::StringArray{ "--language", "fr", "x.png" }, juce::StringArray{ "--signal", "-1", "x.png" },
           juce::StringArray{ "--set", "bands=500", "x.png" }, juce::StringArray{ "--scale", "0.5", "x.png" },
           juce::StringArray{} })
        EXPECT_EQ (snapshot (bad).exitCode, 2) << bad.joinIntoString (" ");
    // Only the two images remain in the folder after all the runs.
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles), 2);
    folder.deleteRecursively();
}

TEST (SnapshotTool, DrawsAScaledScreensPixels)
{
    // At scale 2 the image is twice the 960 by 566 window size, 1920 by 1132.
    const juce::TemporaryFile picture (".png");
    const auto run = snapshot ({ "--signal", "0", "--scale", "2", picture.getFile().getFullPathName() });
    ASSERT_EQ (run.exitCode, 0) << run.output;
    const auto image = juce::ImageFileFormat::loadFrom (picture.getFile());
    ASSERT_EQ (image.getWidth(), 1920);
    ASSERT_EQ (image.getHeight(), 1132);
    // A caption drawn at the screen's pixels, not stretched from the window's logical size.
    EXPECT_GT (fullInkShare (image, juce::Rectangle<int> (17, 56, 78, 24) * 2, juce::Colour (0xffc1c9c9),
                             juce::Colour (0xff363e43)),
               0.1);
}

} // namespace
