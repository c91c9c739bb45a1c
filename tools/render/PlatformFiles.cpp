#include "render/PlatformFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace sibrel::render::platform
{
namespace
{

std::optional<struct stat> statusOf (const juce::File& file)
{
    struct stat info
    {
    };
    if (stat (file.getFullPathName().toRawUTF8(), &info) != 0)
        return std::nullopt;
    return info;
}

bool inGroup (gid_t group)
{
    if (getegid() == group)
        return true;
    const int count = getgroups (0, nullptr);
    if (count <= 0)
        return false;
    juce::HeapBlock<gid_t> groups ((size_t) count);
    const int filled = getgroups (count, groups.get());
    for (int i = 0; i < filled; ++i)
        if (groups[i] == group)
            return true;
    return false;
}

} // namespace

std::optional<FileIdentity> identityOf (const juce::File& file)
{
    const auto info = statusOf (file);
    if (! info)
        return std::nullopt;
    return FileIdentity{ (std::uint64_t) info->st_dev, (std::uint64_t) info->st_ino };
}

bool permitsWriting (const juce::File& file)
{
    const auto info = statusOf (file);
    if (! info)
        return false;
    const auto mode = info->st_mode;
    if (geteuid() == 0)
        return (mode & (S_IWUSR | S_IWGRP | S_IWOTH)) != 0;
    if (info->st_uid == geteuid())
        return (mode & S_IWUSR) != 0;
    if (inGroup (info->st_gid))
        return (mode & S_IWGRP) != 0;
    return (mode & S_IWOTH) != 0;
}

bool isRegularFile (const juce::File& file)
{
    const auto info = statusOf (file);
    return info && S_ISREG (info->st_mode);
}

void copyPermissions (const juce::File& original, const juce::File& copy)
{
    const auto info = statusOf (original);
    if (! info)
        return;
    const auto path = copy.getFullPathName().toRawUTF8();
    // Owner first: a change of owner may clear set-id bits the mode then restores.
    // Either change may be refused (an ordinary user cannot give a file away); the
    // permission bits are what matter, and those the owner of the copy can always set.
    if (chown (path, info->st_uid, info->st_gid) != 0)
        (void) ! chown (path, (uid_t) -1, info->st_gid);
    chmod (path, info->st_mode & 07777);
}

MoveResult moveFile (const juce::File& from, const juce::File& to, bool replace, juce::String& whyFailed)
{
    const auto source = from.getFullPathName().toStdString(), target = to.getFullPathName().toStdString();
    const auto failed = [&whyFailed]
    {
        whyFailed = std::strerror (errno);
        return errno == EEXIST ? MoveResult::targetExists : MoveResult::failed;
    };

    if (replace)
        return std::rename (source.c_str(), target.c_str()) == 0 ? MoveResult::moved : failed();

#if defined(__linux__)
    if (renameat2 (AT_FDCWD, source.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0)
        return MoveResult::moved;
    if (errno != EINVAL && errno != ENOSYS)
        return failed();
#endif
    // A hard link fails if the name is taken; where the file system has no hard links,
    // a check just before the rename is the best left.
    if (link (source.c_str(), target.c_str()) == 0)
    {
        unlink (source.c_str());
        return MoveResult::moved;
    }
    if (errno == EEXIST)
        return failed();
    if (to.exists() || to.isSymbolicLink())
    {
        errno = EEXIST;
        return failed();
    }
    return std::rename (source.c_str(), target.c_str()) == 0 ? MoveResult::moved : failed();
}

std::optional<juce::MemoryBlock> readStandardInput (size_t limit, bool& tooLarge)
{
    tooLarge = false;
    juce::MemoryBlock bytes;
    char buffer[1 << 16];
    for (;;)
    {
        const auto got = std::fread (buffer, 1, sizeof (buffer), stdin);
        if (got > 0)
        {
            if (bytes.getSize() + got > limit)
            {
                tooLarge = true;
                return std::nullopt;
            }
            bytes.append (buffer, got);
        }
        if (got < sizeof (buffer))
            break;
    }
    if (std::ferror (stdin))
        return std::nullopt;
    return bytes;
}

} // namespace sibrel::render::platform
