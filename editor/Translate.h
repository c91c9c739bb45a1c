#pragma once

#include <juce_core/juce_core.h>

namespace sibrel::editor
{

/** The editor's languages, as the processor's uiLanguage holds them. */
enum Language : int
{
    english = 0,
    chinese = 1,
    japanese = 2,
};

/** The text of `language`: Japanese for 2, Chinese for 1, English for anything else. */
inline juce::String tr (int language, const char* english, const char* chinese, const char* japanese)
{
    if (language == Language::japanese)
        return juce::String::fromUTF8 (japanese);
    if (language == Language::chinese)
        return juce::String::fromUTF8 (chinese);
    return juce::String::fromUTF8 (english);
}

} // namespace sibrel::editor
