/*
 * Collects the About panel's facts: the version and maker link from build-time macros, a commit
 * time formatted as a UTC stamp, and the system, processor and plug-in format. The stamp
 * arithmetic works on integers only, with no time-zone or C library state, so its output depends
 * on nothing but the number passed in.
 */
#include "editor/BuildInfo.h"

#include <SibrelBuildConfig.h>
#include <SibrelBuildStamp.h>

namespace sibrel::editor
{

juce::String versionText() { return SIBREL_VERSION_TEXT; }

juce::String buildStamp() { return formatBuildStamp (SIBREL_COMMIT_TIME); }

juce::String formatBuildStamp (juce::int64 secondsSince1970)
{
    // A negative time is also the only case the integer division below would mishandle, because it
    // truncates toward zero.
    if (secondsSince1970 < 0)
        return "unknown";

    // Civil date from days since 1970 in the proleptic Gregorian calendar, counted in 400-year
    // eras from 1 March 0000 so that the leap day ends each year; no time-zone or C library state.
    const juce::int64 days = secondsSince1970 / 86400 + 719468;
    // Safe from negative remainders because negative input has already returned.
    const int minuteOfDay = static_cast<int> (secondsSince1970 % 86400 / 60);
    // 146097 is the number of days in a 400-year Gregorian cycle, which repeats exactly.
    const juce::int64 era = days / 146097;
    const auto dayOfEra = static_cast<int> (days - era * 146097);
    // The subtracted and added quotients remove each era's leap days before dividing by 365, so
    // yearOfEra stays within 0..399.
    const int yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const int dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const int shiftedMonth = (5 * dayOfYear + 2) / 153; // 0 = March
    const int day = dayOfYear - (153 * shiftedMonth + 2) / 5 + 1;
    // Example: dayOfYear 306 gives shiftedMonth (1530 + 2) / 153 = 10, so month 1 and day 306 −
    // 306 + 1 = 1. Counting from March puts January and February in the following year, hence the
    // +1 to the year below.
    const int month = shiftedMonth < 10 ? shiftedMonth + 3 : shiftedMonth - 9;
    const juce::int64 year = yearOfEra + era * 400 + (month <= 2 ? 1 : 0);

    // Each field except the year is padded to two digits, so the stamp always has the fixed
    // YYYYMMDD.HHMM shape.
    return juce::String (year) + juce::String (month).paddedLeft ('0', 2) + juce::String (day).paddedLeft ('0', 2) + "."
           + juce::String (minuteOfDay / 60).paddedLeft ('0', 2) + juce::String (minuteOfDay % 60).paddedLeft ('0', 2)
           + " UTC";
}

juce::String systemName()
{
#if JUCE_WINDOWS
    const juce::String system ("Windows");
#elif JUCE_MAC
    const juce::String system ("macOS");
#elif JUCE_LINUX
    const juce::String system ("Linux");
#elif JUCE_BSD
    const juce::String system ("BSD");
#else
    const juce::String system ("Unknown system");
#endif

#if defined(__x86_64__) || defined(_M_X64)
    return system + " x64";
#elif defined(__aarch64__) || defined(_M_ARM64)
    return system + " arm64";
#elif defined(__i386__) || defined(_M_IX86)
    return system + " x86";
#else
    return system;
#endif
}

juce::String platformLine (juce::AudioProcessor::WrapperType wrapper)
{
    using Processor = juce::AudioProcessor;
    const char* format = nullptr;
    switch (wrapper)
    {
        case Processor::wrapperType_VST:
            format = "VST";
            break;
        case Processor::wrapperType_VST3:
            format = "VST3";
            break;
        case Processor::wrapperType_AudioUnit:
            format = "AU";
            break;
        case Processor::wrapperType_AudioUnitv3:
            format = "AUv3";
            break;
        case Processor::wrapperType_AAX:
            format = "AAX";
            break;
        case Processor::wrapperType_Standalone:
            format = "Standalone";
            break;
        case Processor::wrapperType_Unity:
            format = "Unity";
            break;
        case Processor::wrapperType_LV2:
            format = "LV2";
            break;
        case Processor::wrapperType_Undefined:
        default:
            break;
    }
    // An undefined or unlisted wrapper leaves format null, and only the system is shown.
    return format == nullptr ? systemName() : systemName() + " / " + format;
}

juce::String makerUrl() { return SIBREL_MAKER_URL_TEXT; }

} // namespace sibrel::editor
