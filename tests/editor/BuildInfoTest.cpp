// The About panel's build lines: the version, the commit-time stamp and the platform line.

#include "editor/BuildInfo.h"

#include <gtest/gtest.h>

namespace
{

using namespace sibrel::editor;
using Processor = juce::AudioProcessor;

TEST (BuildInfo, StampShowsTheUtcMinute)
{
    struct Case
    {
        juce::int64 seconds;
        const char* expected;
    };
    const Case cases[] = {
        { 0, "19700101.0000 UTC" },
        { 1791402659, "20261007.1950 UTC" }, // seconds are dropped, not rounded
        { 1709251140, "20240229.2359 UTC" }, // a leap day
        { 951868800, "20000301.0000 UTC" },  // the day after a 400-year leap day
        { 946684799, "19991231.2359 UTC" },
        { 4102444800, "21000101.0000 UTC" }, // past 32-bit seconds
        { -1, "unknown" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (formatBuildStamp (c.seconds), c.expected) << c.seconds;
}

TEST (BuildInfo, BuildIsStampedWithItsCommitTimeOrUnknown)
{
    const auto stamp = buildStamp();
    // Built from a git checkout in development and CI; from a source archive it says unknown.
    if (stamp != "unknown")
    {
        EXPECT_EQ (stamp.length(), 17);
        EXPECT_TRUE (stamp.substring (0, 8).containsOnly ("0123456789")) << stamp;
        EXPECT_EQ (stamp[8], '.');
        EXPECT_TRUE (stamp.substring (9, 13).containsOnly ("0123456789")) << stamp;
        EXPECT_TRUE (stamp.endsWith (" UTC")) << stamp;
        EXPECT_GE (stamp.substring (0, 8).getIntValue(), 20260101) << stamp;
    }
    EXPECT_EQ (versionText(), "1.0.0");
}

TEST (BuildInfo, PlatformLineNamesSystemAndFormat)
{
    struct Case
    {
        Processor::WrapperType wrapper;
        const char* format;
    };
    const Case cases[] = {
        { Processor::wrapperType_VST3, " / VST3" },
        { Processor::wrapperType_LV2, " / LV2" },
        { Processor::wrapperType_Standalone, " / Standalone" },
        { Processor::wrapperType_Undefined, "" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (platformLine (c.wrapper), systemName() + c.format);

#if JUCE_LINUX && defined(__x86_64__)
    EXPECT_EQ (platformLine (Processor::wrapperType_VST3), "Linux x64 / VST3");
    EXPECT_EQ (platformLine (Processor::wrapperType_LV2), "Linux x64 / LV2");
#elif JUCE_WINDOWS && (defined(__x86_64__) || defined(_M_X64))
    EXPECT_EQ (platformLine (Processor::wrapperType_VST3), "Windows x64 / VST3");
#endif
}

} // namespace
