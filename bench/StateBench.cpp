// Restoring a state block and saving the state again, as a host does on loading a project and
// on every save after it. Each crafted block fills the largest size a restore accepts with
// one kind of content the plug-in does not write, so the figures are the worst cases; a
// save after any of them should cost what a save after the plug-in's own state costs.

#include "plugin/SibrelProcessor.h"
#include "plugin/StateFormat.h"

#include <benchmark/benchmark.h>

#include <functional>
#include <memory>

namespace
{

using juce::String;

juce::MemoryBlock frame (const String& xmlText)
{
    juce::MemoryBlock block;
    juce::MemoryOutputStream out (block, false);
    out.writeInt (0x21324356);
    const auto utf8 = xmlText.toUTF8();
    const auto length = (int) utf8.sizeInBytes() - 1;
    out.writeInt (length);
    out.write (utf8, (size_t) length + 1);
    out.flush();
    return block;
}

/** The plug-in's own state text with `open`, then `piece (0)`, `piece (1)` ... as many as fit,
    then `close`, placed before the first "/>" (inside the first parameter's element) or before
    the root's closing tag, so that the block reaches the largest size a restore accepts. */
juce::MemoryBlock filled (bool inFirstElement, const String& open, const std::function<String (int)>& piece,
                          const String& close = {})
{
    SibrelProcessor p;
    juce::MemoryBlock own;
    p.getStateInformation (own);
    const String text = String::fromUTF8 ((const char*) own.getData() + 8, (int) own.getSize() - 9);
    const int at = inFirstElement ? text.indexOf ("/>") : text.lastIndexOf ("</");

    juce::MemoryOutputStream junk;
    junk << open;
    const auto room = (size_t) (sibrel::state::maxBlockBytes - (int) own.getSize()) - close.getNumBytesAsUTF8();
    for (int n = 0;; ++n)
    {
        const auto next = piece (n);
        if (junk.getDataSize() + next.getNumBytesAsUTF8() > room)
            break;
        junk << next;
    }
    junk << close;
    return frame (text.substring (0, at) + junk.toUTF8() + text.substring (at));
}

/** Restores `block` once, then times the save alone or the restore and the save together. */
void run (benchmark::State& state, const juce::MemoryBlock& block, bool restoreEachTime)
{
    juce::ScopedJuceInitialiser_GUI juce;
    SibrelProcessor p;
    if (! p.restoreState (block.getData(), (int) block.getSize()))
    {
        state.SkipWithError ("the block was refused");
        return;
    }
    juce::MemoryBlock saved;
    for (auto _ : state)
    {
        if (restoreEachTime)
            p.restoreState (block.getData(), (int) block.getSize());
        p.getStateInformation (saved);
        benchmark::DoNotOptimize (saved.getData());
    }
    state.counters["block KB"] = (double) block.getSize() / 1024.0;
    state.counters["saved KB"] = (double) saved.getSize() / 1024.0;
}

void loadAndSave (benchmark::State& state, const juce::MemoryBlock& block) { run (state, block, true); }
void saveOnly (benchmark::State& state, const juce::MemoryBlock& block) { run (state, block, false); }

juce::MemoryBlock ownState()
{
    SibrelProcessor p;
    juce::MemoryBlock block;
    p.getStateInformation (block);
    return block;
}

// What the block holds besides the plug-in's own state.
juce::MemoryBlock laterVersion()
{
    return filled (false, {}, [] (int n) { return "<PARAM id=\"future" + String (n) + "\" value=\"0.5\"/>"; });
}
juce::MemoryBlock manyAttributes()
{
    return filled (true, {}, [] (int n) { return " a" + String::toHexString (n) + "=\"\""; });
}
juce::MemoryBlock manyEmptyElements()
{
    return filled (false, {}, [] (int) { return String ("<a/>"); });
}
juce::MemoryBlock nestedElements()
{
    return filled (false, {}, [] (int) { return String ("<a><a><a><a><a><a><a><a></a></a></a></a></a></a></a></a>"); });
}
juce::MemoryBlock manyEntities()
{
    return filled (
        true, " note=\"", [] (int) { return String ("&amp;&#x41;"); }, "\"");
}
juce::MemoryBlock manyTextPieces()
{
    return filled (false, {}, [] (int) { return String ("x<!---->"); });
}

void BM_State_Own (benchmark::State& s) { loadAndSave (s, ownState()); }
void BM_State_LaterVersion (benchmark::State& s) { loadAndSave (s, laterVersion()); }
void BM_State_ManyAttributes (benchmark::State& s) { loadAndSave (s, manyAttributes()); }
void BM_State_ManyEmptyElements (benchmark::State& s) { loadAndSave (s, manyEmptyElements()); }
void BM_State_NestedElements (benchmark::State& s) { loadAndSave (s, nestedElements()); }
void BM_State_ManyEntities (benchmark::State& s) { loadAndSave (s, manyEntities()); }
void BM_State_ManyTextPieces (benchmark::State& s) { loadAndSave (s, manyTextPieces()); }
void BM_State_SaveAfterOwn (benchmark::State& s) { saveOnly (s, ownState()); }
void BM_State_SaveAfterManyAttributes (benchmark::State& s) { saveOnly (s, manyAttributes()); }

} // namespace

BENCHMARK (BM_State_Own)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_State_LaterVersion)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_State_ManyAttributes)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_State_ManyEmptyElements)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_State_NestedElements)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_State_ManyEntities)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_State_ManyTextPieces)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_State_SaveAfterOwn)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_State_SaveAfterManyAttributes)->Unit (benchmark::kMillisecond);
