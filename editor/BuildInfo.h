#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace sibrel::editor
{

// What the About panel tells of this build.

/** The plug-in's version, the project version CMake builds: "1.0.0". */
juce::String versionText();

/** When the commit this binary is built from was made: "YYYYMMDD.HHMM UTC", or "unknown" for a
    build outside a git checkout. */
juce::String buildStamp();

/** A UTC time in seconds since 1970 as the build stamp shows it; "unknown" before 1970. */
juce::String formatBuildStamp (juce::int64 secondsSince1970);

/** The operating system and processor this binary runs on: "Linux x64", "Windows x64". */
juce::String systemName();

/** The system and the plug-in format the host loaded: "Linux x64 / VST3", "Windows x64 / VST3",
    "Linux x64 / LV2", "Linux x64 / Standalone"; the system alone when the format is unknown. */
juce::String platformLine (juce::AudioProcessor::WrapperType wrapper);

/** The maker's web page behind the About panel's link (CMake's SIBREL_MAKER_URL). Empty: the
    designer's name is plain text and nothing opens. */
juce::String makerUrl();

} // namespace sibrel::editor
