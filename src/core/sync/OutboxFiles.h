#pragma once

// The file calls a batch's write depends on to be durable, over descriptors the outbox opened:
// writing the bytes, flushing the file, moving it to its name, flushing the folder that holds the
// name. Each behaves as its POSIX call does (-1 with errno set on failure; write may take fewer
// bytes than given). The outbox uses the real calls unless it is handed others, which tests do to
// make one of them fail. Called on the outbox's worker thread only.

#include <sys/types.h>

#include <cstddef>

namespace plinket {

class OutboxFiles {
public:
    virtual ~OutboxFiles() = default;

    virtual ssize_t write(int fd, const char *data, std::size_t size);
    virtual int syncFile(int fd);
    // Renames `from` to `to`, both in the folder open as `folder`.
    virtual int rename(int folder, const char *from, const char *to);
    virtual int syncFolder(int folder);
};

} // namespace plinket
