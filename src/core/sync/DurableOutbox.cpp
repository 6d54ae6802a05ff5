/*
 * Keeps each unacknowledged batch as a JSON file and mirrors the files in two lists, one for
 * stored batches and one for those being written. An append takes its number and joins the second
 * list on the outbox's thread, a worker job writes the file, and a posted event resumes the
 * coroutine, which moves the batch to the first list. The lists and the counter are touched on the
 * outbox's thread only, so they need no lock; the remembered write failure is used from both
 * threads and has one. Jobs run in the order they were posted, so a reload sees the outcome of the
 * writes queued before it.
 */
#include "core/sync/DurableOutbox.h"

#include "core/sync/Messages.h"


#include <QCoreApplication>
#include <QFile>
#include <QLoggingCategory>
#include <QMetaObject>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <optional>
#include <system_error>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace plinket {

namespace {

Q_LOGGING_CATEGORY(lcOutbox, "com.vellumworks.plinket.sync")

[[noreturn]] void throwErrno(int error, const QString &what)
{
    // The number stays readable as code().value(), so a caller can tell a full disk (ENOSPC) from
    // a missing permission (EACCES).
    throw std::system_error(error, std::generic_category(), what.toStdString());
}

// Takes the error number before building the message, whose allocations may change errno.
[[noreturn]] void throwDeleteFailure(int error, const QByteArray &name)
{
    throwErrno(error, QStringLiteral("could not delete the outbox file ") + QString::fromUtf8(name));
}

// The call, repeated while a signal interrupts it.
template <typename Fn>
auto retryOnInterrupt(Fn fn)
{
    // decltype names the call's result type without making the call, so one loop serves both int
    // and ssize_t results.
    decltype(fn()) result;
    do {
        result = fn();
    } while (result == -1 && errno == EINTR);
    return result;
}

// A write may take fewer bytes than asked, so the loop advances by what was taken: if 4096 of
// 10000 bytes go first, the next call offers the remaining 5904. On false, part of the data may
// already be in the file, so the caller has to discard it.
bool writeAll(OutboxFiles &files, int fd, const char *data, size_t size)
{
    while (size > 0) {
        const ssize_t n = retryOnInterrupt([&] { return files.write(fd, data, size); });
        if (n < 0)
            return false;
        data += n;
        size -= size_t(n);
    }
    return true;
}

// The whole file, or nothing with errno set.
std::optional<QByteArray> readFile(int folder, const char *name)
{
    // O_NOFOLLOW makes a symbolic link fail to open instead of being read through to a file
    // elsewhere.
    const int fd = retryOnInterrupt([&] { return ::openat(folder, name, O_RDONLY | O_CLOEXEC | O_NOFOLLOW); });
    if (fd < 0)
        return std::nullopt;
    QByteArray bytes;
    char buffer[16384];
    for (;;) {
        const ssize_t n = retryOnInterrupt([&] { return ::read(fd, buffer, sizeof buffer); });
        if (n < 0) {
            // close() may overwrite errno, which the caller reads to report why the read failed.
            const int error = errno;
            ::close(fd);
            errno = error;
            return std::nullopt;
        }
        if (n == 0)
            break;
        bytes.append(buffer, n);
    }
    ::close(fd);
    // An empty file gives an empty array, not nullopt, so load() passes it to the parser instead
    // of treating it as unreadable.
    return bytes;
}

// Not following links makes a dangling link count as an existing name, so reject() will not choose
// it as a target.
bool fileExists(int folder, const char *name)
{
    struct stat st;
    return ::fstatat(folder, name, &st, AT_SYMLINK_NOFOLLOW) == 0;
}

} // namespace

ClientMessage OutboxBatch::message() const
{
    return ClientMessage::ops(batchId, ops);
}

Json OutboxBatch::toJson() const
{
    Json out = Json::object();
    out["batchId"] = batchId.toString(QUuid::WithoutBraces).toUpper().toStdString();
    out["ops"] = Wire::array(ops, [](const Op &op) { return op.toJson(); });
    out["createdAt"] = Wire::time(createdAt);
    out["sequence"] = sequence;
    return out;
}

OutboxBatch OutboxBatch::fromJson(const Json &json)
{
    const Json &object = Wire::requireObject(json, "OutboxBatch");
    OutboxBatch batch;
    batch.batchId = Wire::readUuid(object, "batchId");
    batch.ops = Wire::readArray<Op>(object, "ops", [](const Json &op) { return Op::fromJson(op); });
    batch.createdAt = Wire::readTime(object, "createdAt");
    // markAcked() and removeAll() rebuild the file's name from this number and the identifier, so
    // both must agree with the name the file was stored under.
    batch.sequence = Wire::readInt64(object, "sequence");
    return batch;
}

QDebug operator<<(QDebug d, const OutboxBatch &batch)
{
    QDebugStateSaver saver(d);
    d.nospace() << "OutboxBatch(" << batch.sequence << ", " << batch.batchId.toString(QUuid::WithoutBraces) << ", "
                << batch.ops.size() << " ops)";
    return d;
}

DurableOutbox::DurableOutbox(const QString &directory, std::shared_ptr<SerialWorker> worker, std::shared_ptr<OutboxFiles> files)
    : m_directory(directory)
    , m_worker(worker ? std::move(worker) : std::make_shared<SerialWorker>())
    , m_files(files ? std::move(files) : std::make_shared<OutboxFiles>())
    , m_handBack(std::make_unique<QObject>())
{
    std::error_code error;
    std::filesystem::create_directories(std::filesystem::path(directory.toStdString()), error);
    if (error)
        throw std::system_error(error, "could not create the outbox folder");
    // Held open until the destructor. File names are resolved against this descriptor, so they
    // still reach the same folder if its path is renamed meanwhile.
    m_folder = retryOnInterrupt([&] { return ::open(QFile::encodeName(directory).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); });
    if (m_folder < 0)
        throwErrno(errno, QStringLiteral("could not open the outbox folder"));
    // The destructor does not run for an object whose constructor throws, so the descriptor has to
    // be closed here.
    try {
        m_batches = load();
    } catch (...) {
        ::close(m_folder);
        throw;
    }
    setNextSequenceFromList();
}

DurableOutbox::~DurableOutbox()
{
    // Every queued file call is made (nothing stored is lost) and handed back here and now, while
    // the outbox still stands: a task awaiting one resumes from inside this destructor, never later.
    m_worker->waitForDone();
    // When the jobs have run, their results are still events queued for m_handBack. Delivering
    // them by hand resumes the waiting coroutines while the lists exist; deleting m_handBack first
    // would drop the events and leave those coroutines suspended for good.
    QCoreApplication::sendPostedEvents(m_handBack.get(), QEvent::MetaCall);
    m_handBack.reset();
    if (m_folder >= 0)
        ::close(m_folder);
}

// Posts the job and returns something to await. What the job throws is caught on the worker and
// carried over as an exception_ptr for await_resume() to rethrow. The state is filled in by the
// queued call, on the same thread that awaits it, and therefore needs no lock. It is shared
// because the queued call and the WorkerCall may end in either order.
DurableOutbox::WorkerCall DurableOutbox::onWorker(std::function<void()> job)
{
    auto state = std::make_shared<WorkerCall::State>();
    m_worker->post([state, job = std::move(job), handBack = m_handBack.get()] {
        std::exception_ptr failure;
        try {
            job();
        } catch (...) {
            failure = std::current_exception();
        }
        // The destructor waits for this job before it deletes handBack.
        QMetaObject::invokeMethod(
            handBack,
            [state, failure] {
                // Both fields are set even when nobody waits yet: a later co_await then finds done
                // true and goes on without suspending.
                state->failure = failure;
                state->done = true;
                // The handle is cleared before the resume, because the coroutine may run to its
                // end in there and must not be resumed a second time.
                if (const auto waiter = std::exchange(state->waiter, nullptr))
                    waiter.resume();
            },
            Qt::QueuedConnection);
    });
    return WorkerCall(std::move(state));
}

QString DurableOutbox::fileName(std::int64_t sequence, const QUuid &batchId)
{
    // Sequence 42 gives "000000000042-<id>.json". The padding makes name order match sending order
    // up to twelve digits, but load() sorts by the number inside the file and does not rely on it.
    return QString::asprintf("%012lld-", static_cast<long long>(sequence)) + batchId.toString(QUuid::WithoutBraces).toLower()
         + QStringLiteral(".json");
}

void DurableOutbox::setNextSequenceFromList()
{
    m_nextSequence = 0;
    for (const auto &batch : m_batches)
        m_nextSequence = std::max(m_nextSequence, batch.sequence + 1);
    // Batches still being written count too, or a reload finishing during an append could give
    // their numbers out again. With 3 and 7 stored and 9 being written, the next number is 10.
    for (const auto &batch : m_writing)
        m_nextSequence = std::max(m_nextSequence, batch.sequence + 1);
}

// Works in two passes: all names are collected before any file is opened, because reject() moves
// files out of the folder, and changing a folder while it is being listed makes the listing
// unpredictable.
std::vector<OutboxBatch> DurableOutbox::load() const
{
    // A duplicate descriptor, so that closing the listing leaves the folder's own open.
    const int listing = ::fcntl(m_folder, F_DUPFD_CLOEXEC, 0);
    if (listing < 0)
        throwErrno(errno, QStringLiteral("could not list the outbox folder"));
    // On success the DIR owns the descriptor and closedir() closes it; on failure it still has to
    // be closed here. The duplicate shares its read position with m_folder, so without the rewind
    // a second listing would start where the last one ended.
    DIR *dir = ::fdopendir(listing);
    if (!dir) {
        const int error = errno;
        ::close(listing);
        throwErrno(error, QStringLiteral("could not list the outbox folder"));
    }
    ::rewinddir(dir);
    std::vector<QByteArray> names;
    for (;;) {
        // readdir() returns null both at the end and on an error, and only errno tells them apart,
        // so it is zeroed before each call.
        errno = 0;
        const dirent *entry = ::readdir(dir);
        if (!entry) {
            const int error = errno;
            ::closedir(dir);
            if (error)
                throwErrno(error, QStringLiteral("could not list the outbox folder"));
            break;
        }
        names.emplace_back(entry->d_name);
    }

    std::vector<OutboxBatch> batches;
    for (const QByteArray &name : names) {
        // Hidden names include the temporary files of writes in progress or cut off by a crash.
        if (name.startsWith('.') || !name.endsWith(".json"))
            continue;
        struct stat st;
        if (::fstatat(m_folder, name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode))
            continue;
        const auto bytes = readFile(m_folder, name.constData());
        if (!bytes) {
            // Perhaps passing (permissions, I/O): leave the file for a later load.
            qCWarning(lcOutbox, "skipped the outbox file %s, which could not be read: %s", name.constData(), std::strerror(errno));
            continue;
        }
        // One undecodable file must not keep the other batches from loading, so it is set aside
        // and the loop goes on.
        try {
            batches.push_back(OutboxBatch::fromJson(Wire::parse(std::string_view(bytes->constData(), size_t(bytes->size())))));
        } catch (const std::exception &) {
            reject(name);
        }
    }
    // readdir() promises no order, so the sending order is restored here.
    std::stable_sort(batches.begin(), batches.end(), [](const OutboxBatch &a, const OutboxBatch &b) { return a.sequence < b.sequence; });
    return batches;
}

// Failures are logged, not thrown, so load() can continue; a file that could not be moved stays in
// place and is tried again by the next load.
void DurableOutbox::reject(const QByteArray &name) const
{
    const QByteArray folder = rejectedFolderName.toUtf8();
    if (::mkdirat(m_folder, folder.constData(), 0700) != 0 && errno != EEXIST) {
        qCWarning(lcOutbox, "could not set aside the undecodable outbox file %s: %s", name.constData(), std::strerror(errno));
        return;
    }
    // Never replace a file set aside before.
    QByteArray target = folder + '/' + name;
    // If "X.json" is taken, "X-2.json" is tried, then "X-3.json". chopped(5) removes ".json", an
    // ending load() has already checked.
    for (int n = 2; fileExists(m_folder, target.constData()); ++n)
        target = folder + '/' + name.chopped(5) + '-' + QByteArray::number(n) + ".json";
    if (::renameat(m_folder, name.constData(), m_folder, target.constData()) != 0) {
        qCWarning(lcOutbox, "could not set aside the undecodable outbox file %s: %s", name.constData(), std::strerror(errno));
        return;
    }
    qCWarning(lcOutbox, "set aside the outbox file %s, which this version cannot decode, in %s", name.constData(), target.constData());
}

void DurableOutbox::write(const OutboxBatch &batch) const
{
    // Encoding comes first, so a batch that cannot be encoded throws before any file exists.
    const std::string text = Wire::encode(batch);
    const QByteArray finalName = fileName(batch.sequence, batch.batchId).toUtf8();
    // The leading dot makes load() skip the file, and O_EXCL with a fresh UUID ensures that no
    // existing file is opened and overwritten.
    const QByteArray temporaryName = "." + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper().toUtf8() + ".tmp";

    const int fd = retryOnInterrupt(
        [&] { return ::openat(m_folder, temporaryName.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666); });
    if (fd < 0)
        throwErrno(errno, QStringLiteral("could not create a temporary outbox file"));
    const auto fail = [&](const char *what) {
        // Saved before unlinkat() can change it. Whoever calls fail() must therefore leave errno
        // as the failing call set it.
        const int error = errno;
        ::unlinkat(m_folder, temporaryName.constData(), 0);
        throwErrno(error, QString::fromUtf8(what) + QString::fromUtf8(finalName));
    };
    // Flushed to the disk before it takes the final name, so the name never points at a file
    // that a crash could leave empty or cut short.
    if (!writeAll(*m_files, fd, text.data(), text.size()) || retryOnInterrupt([&] { return m_files->syncFile(fd); }) != 0) {
        const int error = errno;
        ::close(fd);
        errno = error;
        fail("could not write the outbox file ");
    }
    if (::close(fd) != 0)
        fail("could not write the outbox file ");
    if (m_files->rename(m_folder, temporaryName.constData(), finalName.constData()) != 0)
        fail("could not move the outbox file into place: ");
    // The rename itself lives in the folder: flush it too. When that fails the name may or may not
    // outlive a crash, so the batch is taken back out: a failed append leaves no batch behind that
    // a later load would send although its caller heard that it was not stored.
    if (retryOnInterrupt([&] { return m_files->syncFolder(m_folder); }) != 0) {
        const int error = errno;
        ::unlinkat(m_folder, finalName.constData(), 0);
        // The removal is flushed as well. Its result is ignored so that the error thrown is the
        // one that came first.
        m_files->syncFolder(m_folder);
        throwErrno(error, QStringLiteral("could not flush the outbox folder"));
    }
}

void DurableOutbox::writeAfterEarlierWrites(const OutboxBatch &batch)
{
    {
        // The lock is released before the write, so the outbox's thread never waits for a disk
        // flush to take it. If batches 5, 6 and 7 are queued and 5 fails, 6 and 7 rethrow its
        // error here without touching the disk.
        const std::lock_guard lock(m_failedWriteLock);
        if (m_failedWrite)
            std::rethrow_exception(m_failedWrite);
    }
    try {
        write(batch);
    } catch (...) {
        const std::lock_guard lock(m_failedWriteLock);
        m_failedWrite = std::current_exception();
        throw;
    }
}

QCoro::Task<OutboxBatch> DurableOutbox::append(OutboxBatch batch)
{
    // Replaces any number the caller set. A QCoro task runs at once up to its first suspension, so
    // successive calls take ascending numbers and queue their writes in that order.
    batch.sequence = m_nextSequence++;
    m_writing.push_back(batch);
    std::exception_ptr failure;
    try {
        WorkerCall written = onWorker([this, batch] { writeAfterEarlierWrites(batch); });
        co_await written;
    } catch (...) {
        failure = std::current_exception();
    }
    // Matches by sequence, which belongs to this append, while the identifier comes from the
    // caller. The entry is searched for afresh because the list may have changed during the wait.
    const auto sameSequence = [&](const OutboxBatch &b) { return b.sequence == batch.sequence; };
    if (const auto it = std::find_if(m_writing.begin(), m_writing.end(), sameSequence); it != m_writing.end())
        m_writing.erase(it);
    // Cleared only when no append is left: if 5 failed while 6 is still queued, forgetting the
    // failure now would let 6 reach the disk without 5.
    if (m_writing.empty()) {
        const std::lock_guard lock(m_failedWriteLock);
        m_failedWrite = nullptr;
    }
    if (failure)
        std::rethrow_exception(failure);
    // A reload made while it was written may have read it already.
    if (std::none_of(m_batches.begin(), m_batches.end(), sameSequence))
        m_batches.push_back(batch);
    co_return batch;
}

QCoro::Task<OutboxBatch> DurableOutbox::append(std::vector<Op> ops, QUuid batchId, Date createdAt)
{
    // The 0 is a filler that the other overload overwrites.
    return append(OutboxBatch{batchId, std::move(ops), createdAt, 0});
}

namespace {

std::vector<OutboxBatch> bySequence(std::vector<OutboxBatch> batches)
{
    std::stable_sort(batches.begin(), batches.end(), [](const OutboxBatch &a, const OutboxBatch &b) { return a.sequence < b.sequence; });
    return batches;
}

} // namespace

std::vector<OutboxBatch> DurableOutbox::pending() const
{
    auto all = m_batches;
    all.insert(all.end(), m_writing.begin(), m_writing.end());
    return bySequence(std::move(all));
}

std::vector<OutboxBatch> DurableOutbox::stored() const
{
    return bySequence(m_batches);
}

bool DurableOutbox::contains(const QUuid &batchId) const
{
    const auto named = [&](const OutboxBatch &b) { return b.batchId == batchId; };
    return std::any_of(m_batches.begin(), m_batches.end(), named) || std::any_of(m_writing.begin(), m_writing.end(), named);
}

QCoro::Task<void> DurableOutbox::markAcked(QUuid batchId)
{
    const auto it = std::find_if(m_batches.begin(), m_batches.end(), [&](const OutboxBatch &b) { return b.batchId == batchId; });
    if (it == m_batches.end())
        co_return;
    // Built before the erase, which invalidates the iterator, and captured by value because the
    // job runs later on another thread.
    const QByteArray name = fileName(it->sequence, it->batchId).toUtf8();
    m_batches.erase(it);
    WorkerCall deleted = onWorker([this, name] {
        if (::unlinkat(m_folder, name.constData(), 0) != 0 && errno != ENOENT)
            throwDeleteFailure(errno, name);
    });
    co_await deleted;
}

QCoro::Task<void> DurableOutbox::removeAll()
{
    std::vector<QByteArray> names;
    // A snapshot, since an append may finish while the files are being deleted. Only the batches
    // copied here are forgotten at the end, so a newly stored one stays listed along with its
    // file.
    std::vector<OutboxBatch> removed = m_batches;
    for (const auto &batch : removed)
        names.push_back(fileName(batch.sequence, batch.batchId).toUtf8());
    WorkerCall deleted = onWorker([this, names] {
        // After a failure the call can be repeated: files already deleted give ENOENT, which is
        // passed over.
        for (const QByteArray &name : names) {
            if (::unlinkat(m_folder, name.constData(), 0) != 0 && errno != ENOENT)
                throwDeleteFailure(errno, name);
        }
    });
    co_await deleted;
    std::erase_if(m_batches, [&](const OutboxBatch &b) { return std::find(removed.begin(), removed.end(), b) != removed.end(); });
}

QCoro::Task<void> DurableOutbox::reload()
{
    // The job holds its own share of the result, so the vector outlives the coroutine if that is
    // destroyed first. A failed load throws at the co_await, before the current list is replaced.
    auto loaded = std::make_shared<std::vector<OutboxBatch>>();
    WorkerCall read = onWorker([this, loaded] { *loaded = load(); });
    co_await read;
    m_batches = std::move(*loaded);
    setNextSequenceFromList();
}

} // namespace plinket
