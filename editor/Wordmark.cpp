/*
 * Here buildWordmark only clears the given path.
 */
#include "editor/Wordmark.h"
namespace sibrel::editor
{
void buildWordmark (juce::Path& path) { path.clear(); }
} // namespace sibrel::editor
