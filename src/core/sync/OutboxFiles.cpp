/*
 * Passes each call straight to its POSIX counterpart without retrying, so short writes and EINTR
 * reach the caller.
 */
#include "core/sync/OutboxFiles.h"

#include <cstdio>

#include <unistd.h>

namespace plinket {

ssize_t OutboxFiles::write(int fd, const char *data, std::size_t size)
{
    return ::write(fd, data, size);
}

int OutboxFiles::syncFile(int fd)
{
    return ::fsync(fd);
}

int OutboxFiles::rename(int folder, const char *from, const char *to)
{
    // One descriptor for both sides resolves relative names in that folder, whatever the working
    // directory is.
    return ::renameat(folder, from, folder, to);
}

int OutboxFiles::syncFolder(int folder)
{
    return ::fsync(folder);
}

} // namespace plinket
