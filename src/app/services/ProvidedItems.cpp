#include "app/services/ProvidedItems.h"

#include <QCoreApplication>
#include <QFile>
#include <QMimeData>
#include <QUrl>
#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>
#include <qcoro/qcorotask.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace plinket::ProvidedItems {

namespace {

template <typename T>
void later(std::function<void(std::optional<T>)> then, std::optional<T> value)
{
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [then = std::move(then), value = std::move(value)] { then(value); },
        Qt::QueuedConnection);
}

QCoro::Task<void> readThenCall(QString path, std::function<void(std::optional<QByteArray>)> then)
{
    QFuture<std::optional<QByteArray>> reading = QtConcurrent::run(&readLocalFile, path);
    std::optional<QByteArray> bytes = co_await reading;
    // A read finished before it was awaited resumes at once, inside the caller's call: the answer
    // still waits for the next turn.
    later<QByteArray>(std::move(then), std::move(bytes));
}

} // namespace

std::optional<QByteArray> readLocalFile(const QString &path)
{
    // Opened first and asked after, so what is read is what was checked; without blocking, so a
    // FIFO cannot hold the reader up before it is seen to be one.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size > maxFileBytes) {
        ::close(fd);
        return std::nullopt;
    }
    QFile file;
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return std::nullopt;
    }
    // One byte more than allowed tells a file that grew past the cap meanwhile.
    QByteArray bytes = file.read(maxFileBytes + 1);
    if (bytes.size() > maxFileBytes || file.error() != QFileDevice::NoError)
        return std::nullopt;
    return bytes;
}

void image(const QMimeData &data, std::function<void(std::optional<QByteArray>)> then)
{
    for (const QString &format : data.formats()) {
        if (!format.startsWith(QStringLiteral("image/")))
            continue;
        const QByteArray bytes = data.data(format);
        if (bytes.isEmpty())
            continue;
        later<QByteArray>(std::move(then), bytes);
        return;
    }
    const QList<QUrl> urls = data.urls();
    if (!urls.isEmpty() && urls.front().isLocalFile()) {
        readThenCall(urls.front().toLocalFile(), std::move(then));
        return;
    }
    later<QByteArray>(std::move(then), std::nullopt);
}

void text(const QMimeData &data, std::function<void(std::optional<QString>)> then)
{
    later<QString>(std::move(then), data.hasText() ? std::optional(data.text()) : std::nullopt);
}

} // namespace plinket::ProvidedItems
