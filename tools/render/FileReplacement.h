#pragma once

#include <juce_core/juce_core.h>

#include <memory>

namespace sibrel::render
{

/** A file written under a hidden temporary name next to its target
    (".NAME.partial-XXXXXXXX") and moved onto the target only by commit(), so the target
    never holds a half-written file. Until then the target is untouched; destroying an
    uncommitted replacement deletes the temporary file, and one left by a killed process
    neither ends in the target's extension nor shows in a plain `ls`.

    A target that is a symbolic link is followed: the link stays and the file it names is
    written. An existing file is replaced only when asked to and only when its permissions
    let the user write it; it keeps its permissions (and owner, where allowed). */
class FileReplacement
{
public:
    /** `what` names the file in messages ("state file "). Throws RenderError (output) when
        the target is a directory, or its directory is missing or not writable. */
    FileReplacement (const juce::File& target, bool replaceExisting, const juce::String& what);
    ~FileReplacement();

    /** The stream to write the content to; the caller owns it and must let it go (or flush
        it) before commit(). */
    std::unique_ptr<juce::FileOutputStream> createStream();

    /** Moves the temporary file onto the target, checking the rules once more, since the
        target may have appeared or changed while the content was being written. */
    void commit();

    /** Throws RenderError (output) when writing `target` would break the rules: it exists
        and `replaceExisting` is off, or the user may not write it. */
    static void checkTarget (const juce::File& target, bool replaceExisting, const juce::String& what);

    /** The file a name really writes: symbolic links followed (a dangling one to the file it
        would create). */
    static juce::File followLinks (const juce::File& file);

    juce::File getTarget() const { return target; }
    juce::File getTemporaryFile() const { return temporary; }

    [[noreturn]] void fail (const juce::String& why) const;

private:
    juce::File target, temporary;
    juce::String what;
    bool replaceExisting = false;
    bool committed = false;

    JUCE_DECLARE_NON_COPYABLE (FileReplacement)
};

} // namespace sibrel::render
