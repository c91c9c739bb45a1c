/*
 * Writes a file in two steps. The constructor picks a free hidden temporary name in the target's
 * directory, createStream opens that file, and commit moves it onto the target; the destructor
 * removes the temporary if commit never succeeded. followLinks resolves the name first, so the
 * file a link points at is the one replaced. checkTarget enforces the rules on an existing target,
 * once at construction and again at commit, and every refusal throws an output error naming the
 * file.
 */
#include "render/FileReplacement.h"
#include "render/PlatformFiles.h"
#include "render/RenderError.h"

namespace sibrel::render
{
namespace
{

[[noreturn]] void refuse (const juce::String& what, const juce::File& target, const juce::String& why)
{
    throw RenderError (ExitCode::output, "cannot write " + what + target.getFullPathName() + ": " + why);
}

} // namespace

juce::File FileReplacement::followLinks (const juce::File& file)
{
    auto resolved = file;
    // A bound, so a loop of links ends; the system gives up on such a loop as well.
    for (int depth = 0; depth < 40 && resolved.isSymbolicLink(); ++depth)
        resolved = resolved.getLinkedTarget();
    return resolved;
}

void FileReplacement::checkTarget (const juce::File& file, bool replace, const juce::String& what)
{
    const auto resolved = followLinks (file);
    if (resolved.isDirectory())
        refuse (what, file, "it is a directory");
    // After the bound of 40 steps, the name can still be a link only when the chain loops or runs
    // longer than that.
    if (resolved.isSymbolicLink())
        refuse (what, file, "its symbolic links go round in a loop");
    // A missing target, including the destination of a dangling link, needs neither --force nor
    // write permission.
    if (! resolved.exists())
        return;
    if (! replace)
        throw RenderError (ExitCode::output, file.getFullPathName() + " exists; pass --force to replace it");
    if (! platform::permitsWriting (resolved))
        refuse (what, file, "it is write-protected");
}

FileReplacement::FileReplacement (const juce::File& requested, bool replace, const juce::String& whatToCall)
    : target (followLinks (requested)), what (whatToCall), replaceExisting (replace)
{
    const auto directory = target.getParentDirectory();
    checkTarget (requested, replaceExisting, what);
    if (! directory.isDirectory())
        fail ("directory " + directory.getFullPathName() + " does not exist");

    // Random hex suffixes are drawn until one names no existing file, so a temporary left by an
    // earlier run is never reused or overwritten.
    do
        temporary = directory.getChildFile ("." + target.getFileName() + ".partial-"
                                            + juce::String::toHexString (juce::Random::getSystemRandom().nextInt()));
    while (temporary.exists());
}

FileReplacement::~FileReplacement()
{
    if (! committed)
        temporary.deleteFile();
}

void FileReplacement::fail (const juce::String& why) const { refuse (what, target, why); }

std::unique_ptr<juce::FileOutputStream> FileReplacement::createStream()
{
    auto stream = std::make_unique<juce::FileOutputStream> (temporary);
    if (stream->failedToOpen())
    {
        const auto why = stream->getStatus().getErrorMessage();
        // The stream is released before the temporary is deleted, so the file is no longer open
        // when it is removed.
        stream.reset();
        temporary.deleteFile();
        fail (why);
    }
    return stream;
}

void FileReplacement::commit()
{
    checkTarget (target, replaceExisting, what);
    // Permissions are copied onto the temporary before the move, so the replaced file keeps them.
    if (target.exists())
        platform::copyPermissions (target, temporary);

    juce::String why;
    switch (platform::moveFile (temporary, target, replaceExisting, why))
    {
        case platform::MoveResult::moved:
            committed = true;
            return;
        case platform::MoveResult::targetExists:
            throw RenderError (ExitCode::output, target.getFullPathName()
                                                     + " appeared while it was being written; "
                                                       "pass --force to replace it");
        case platform::MoveResult::failed:
            break;
    }
    fail (why);
}

} // namespace sibrel::render
