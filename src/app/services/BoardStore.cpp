/*
 * Keeps one couple's board in a snapshot file that is replaced whole. save() encodes in memory,
 * writes and flushes a temporary file, renames it over the target and then flushes the folder.
 * That order means a save that fails before the rename leaves the old snapshot in place. Neither
 * method reports why it failed.
 */
#include "app/services/BoardStore.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace plinket {

namespace {

bool writeAll(int fd, const std::string &bytes)
{
    const char *data = bytes.data();
    std::size_t left = bytes.size();
    while (left > 0) {
        // write() may take only part of the bytes: if 4 of 10 are written, data moves on by 4 and
        // left becomes 6 for the next turn.
        const ssize_t written = ::write(fd, data, left);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += written;
        left -= static_cast<std::size_t>(written);
    }
    return true;
}

// Writes the bytes to a new file and flushes them to the disk; false on any failure.
bool writeDurably(const QByteArray &path, const std::string &bytes)
{
    // O_EXCL makes the open fail if the name is taken, so an existing file is never overwritten
    // here.
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0)
        return false;
    bool ok = writeAll(fd, bytes) && ::fsync(fd) == 0;
    // Closed even after a failed write, so the descriptor is not leaked, and an error reported
    // only on closing counts as a failure too.
    if (::close(fd) != 0)
        ok = false;
    return ok;
}

// So that the rename itself survives a power cut; a failure here loses nothing written.
void syncFolder(const QByteArray &folder)
{
    const int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    ::fsync(fd);
    ::close(fd);
}

} // namespace

BoardStore::BoardStore(AppPaths paths, QString coupleId)
    : m_paths(std::move(paths))
    , m_coupleId(std::move(coupleId))
{
}

void BoardStore::save(const Board &board) const
{
    m_paths.ensureDirectories();
    std::string bytes;
    try {
        bytes = Wire::encode(board);
    } catch (...) {
        return;
    }
    const QString target = path();
    const QString folder = QFileInfo(target).path();
    // In the target's own folder, because rename(2) cannot cross file systems; the fresh UUID
    // keeps two saves from sharing a temporary file.
    const QString temporary = folder + QStringLiteral("/.")
                              + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper() + QStringLiteral(".tmp");
    const QByteArray temporaryPath = QFile::encodeName(temporary);
    // rename(2) replaces an existing snapshot in one step; QFile::rename would refuse it.
    if (!writeDurably(temporaryPath, bytes) || ::rename(temporaryPath.constData(), QFile::encodeName(target).constData()) != 0) {
        ::unlink(temporaryPath.constData());
        return;
    }
    syncFolder(QFile::encodeName(folder));
}

std::optional<Board> BoardStore::load() const
{
    QFile file(path());
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray bytes = file.readAll();
    // readAll() returns whatever it got before an error, so a partly read file is turned away
    // here.
    if (file.error() != QFileDevice::NoError)
        return std::nullopt;
    try {
        return Wire::decode<Board>(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
    } catch (...) {
        // A snapshot that does not decode looks to the caller like one that does not exist.
        return std::nullopt;
    }
}

} // namespace plinket
