#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <optional>

/** The few file-system questions and moves the renderer needs beyond juce::File: which
    file a name really is, who may write it, and a rename that will not replace. Kept in
    this one file so a port to another system touches nothing else (POSIX here). */
namespace sibrel::render::platform
{

/** A file as the system knows it, whatever name or link reaches it. */
struct FileIdentity
{
    std::uint64_t device = 0, node = 0;

    bool operator== (const FileIdentity& other) const { return device == other.device && node == other.node; }
};

/** The identity of the file `file` names, links followed; nothing when there is none. */
std::optional<FileIdentity> identityOf (const juce::File& file);

/** Whether the file's permission bits let this user write it: the owner's, the group's or
    the others' bit, whichever class the user falls in. The superuser, whom the system lets
    write anything, is held to the file having any write bit at all, so a file marked
    read-only stays protected for everyone. Links are followed. */
bool permitsWriting (const juce::File& file);

/** A regular file (links followed): something that can be read again from any position,
    unlike a pipe, a FIFO or a device. */
bool isRegularFile (const juce::File& file);

/** Gives `copy` the permission bits of `original`, and its owner and group as far as the
    system lets this user hand them on. */
void copyPermissions (const juce::File& original, const juce::File& copy);

enum class MoveResult
{
    moved,
    targetExists, // only without replacing
    failed,
};

/** Renames `from` to `to` in one step. Without `replace`, an existing `to` is left alone
    and targetExists returned, atomically where the file system allows. `whyFailed`
    receives the system's reason on failure. */
MoveResult moveFile (const juce::File& from, const juce::File& to, bool replace, juce::String& whyFailed);

/** Everything on standard input, in binary, up to `limit` bytes; nothing when reading
    fails or there is more than that. */
std::optional<juce::MemoryBlock> readStandardInput (size_t limit, bool& tooLarge);

} // namespace sibrel::render::platform
