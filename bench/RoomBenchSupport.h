#pragma once

// What the room benchmarks share: a plinket-room process on a fresh data folder, couples paired
// through its HTTP API, sockets into their rooms, one-operation batches, and percentiles.

#include "core/board/Board.h"
#include "core/sync/Messages.h"

#include <QCoreApplication>
#include <QDir>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>
#include <QWebSocket>

#include <cmath>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <stdexcept>
#include <vector>

namespace plinket::bench {

// Runs the event loop until the condition holds; throws after `ms`.
inline void waitFor(const std::function<bool()> &condition, int ms, const char *what)
{
    QDeadlineTimer deadline(ms);
    QTimer wake; // ends the last wait when nothing else happens
    wake.start(ms);
    while (!condition()) {
        if (deadline.hasExpired())
            throw std::runtime_error(std::string("timed out waiting for ") + what);
        // Sleeps until something happens, so that the client does not take the CPU the server
        // and the relay need.
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
}

// plinket-room as its own process, on 127.0.0.1 and a free port.
class RoomProcess {
public:
    // On a fresh folder inside `dataParent` (the system's temporary folder when empty).
    explicit RoomProcess(const QString &dataParent = {})
        : m_dir(dataParent.isEmpty() ? QDir::tempPath() + QStringLiteral("/bench-room-XXXXXX")
                                     : dataParent + QStringLiteral("/bench-room-XXXXXX"))
    {
        if (!m_dir.isValid())
            throw std::runtime_error("cannot make a data folder in " + dataParent.toStdString());
        start();
    }
    ~RoomProcess() { stop(); }

    // Starts the room on its data folder (again, after kill()); the seconds until it listened.
    double start()
    {
        QString binary = qEnvironmentVariable("PLINKET_ROOM_BINARY");
        if (binary.isEmpty())
            binary = QCoreApplication::applicationDirPath() + QStringLiteral("/../server/plinket-room");
        m_url = QUrl();
        // A log file of an earlier start would take what this start waits for.
        QObject::disconnect(&m_process, &QProcess::readyReadStandardError, nullptr, nullptr);
        m_process.setProgram(binary);
        m_process.setArguments({QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--data"), m_dir.path()});
        m_process.setProcessChannelMode(QProcess::SeparateChannels);
        QElapsedTimer started;
        started.start();
        m_process.start();
        if (!m_process.waitForStarted(10'000))
            throw std::runtime_error("plinket-room did not start (set PLINKET_ROOM_BINARY)");
        const QRegularExpression listening(QStringLiteral("listening on (http://[^\\s]+)"));
        QByteArray seen;
        waitFor([&] {
            seen += m_process.readAllStandardError();
            const auto match = listening.match(QString::fromUtf8(seen));
            if (match.hasMatch())
                m_url = QUrl(match.captured(1));
            return !m_url.isEmpty();
        }, 120'000, "plinket-room to listen");
        // What it logs from now on goes to a file beside its data folder when asked for.
        if (qEnvironmentVariableIsSet("PLINKET_BENCH_ROOM_LOG")) {
            auto *log = new QFile(m_dir.path() + QStringLiteral(".log"), &m_process);
            log->open(QIODevice::Append);
            log->write(seen);
            QObject::connect(&m_process, &QProcess::readyReadStandardError, log, [this, log] {
                log->write(m_process.readAllStandardError());
                log->flush();
            });
        }
        return double(started.nsecsElapsed()) / 1e9;
    }
    // SIGKILL: nothing of the room's own shutdown runs.
    void kill()
    {
        m_process.kill();
        m_process.waitForFinished(30'000);
    }
    void stop()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.terminate();
        if (!m_process.waitForFinished(60'000))
            m_process.kill();
    }
    QString dataDir() const { return m_dir.path(); }

    // Bytes the room has caused to be written to storage so far (its /proc io "write_bytes").
    qint64 writtenBytes() const
    {
        QFile io(QStringLiteral("/proc/%1/io").arg(m_process.processId()));
        if (!io.open(QIODevice::ReadOnly))
            return -1;
        for (const QByteArray &line : io.readAll().split('\n'))
            if (line.startsWith("write_bytes:"))
                return line.mid(12).trimmed().toLongLong();
        return -1;
    }

    QUrl url() const { return m_url; }
    // The largest resident set the server has had so far, in KiB.
    qint64 peakMemoryKiB() const { return memoryKiB("VmHWM:"); }
    // A memory figure of the server's /proc status ("VmRSS:", "VmHWM:"), in KiB.
    qint64 memoryKiB(const char *field) const
    {
        QFile status(QStringLiteral("/proc/%1/status").arg(m_process.processId()));
        if (!status.open(QIODevice::ReadOnly))
            return -1;
        const QByteArray name(field);
        for (const QByteArray &line : status.readAll().split('\n'))
            if (line.startsWith(name))
                return line.mid(name.size()).trimmed().split(' ').constFirst().toLongLong();
        return -1;
    }

    // CPU time the server has used so far (user and system), in seconds.
    double cpuSeconds() const
    {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(m_process.processId()));
        if (!stat.open(QIODevice::ReadOnly))
            return -1;
        const QByteArray text = stat.readAll();
        // Fields after the command name, which is in parentheses and may hold spaces.
        const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
        if (fields.size() < 13)
            return -1;
        return double(fields[11].toLongLong() + fields[12].toLongLong()) / double(sysconf(_SC_CLK_TCK));
    }

private:
    QTemporaryDir m_dir;
    QProcess m_process;
    QUrl m_url;
};

struct Pair {
    QString coupleId;
    QString tokenA;
    QString tokenB;
};

// Creates `count` couples and joins the second place of each by its link, several requests at a
// time.
inline std::vector<Pair> makePairs(const QUrl &server, int count)
{
    QNetworkAccessManager network;
    std::vector<Pair> pairs(static_cast<std::size_t>(count));
    int done = 0;
    QString failure; // exceptions must not cross the event loop: the wait below throws instead
    const auto post = [&](const QString &path, const QByteArray &body, std::function<void(const Json &)> then) {
        QUrl url = server;
        url.setPath(path);
        QNetworkRequest request(url);
        request.setRawHeader("content-type", "application/json");
        request.setRawHeader("x-plk-client", "linux/bench");
        QNetworkReply *reply = network.post(request, body);
        QObject::connect(reply, &QNetworkReply::finished, reply, [reply, &failure, then = std::move(then)] {
            reply->deleteLater();
            if (reply->error() != QNetworkReply::NoError) {
                failure = reply->errorString();
                return;
            }
            try {
                then(Wire::parse(reply->readAll().toStdString()));
            } catch (const std::exception &e) {
                failure = QString::fromUtf8(e.what());
            }
        });
    };
    for (int i = 0; i < count; ++i) {
        post(QStringLiteral("/couples"), QByteArrayLiteral("{\"deviceId\":\"bench-a\"}"), [&, i](const Json &created) {
            Pair &pair = pairs[std::size_t(i)];
            pair.coupleId = QString::fromStdString(created["coupleId"].get<std::string>());
            pair.tokenA = QString::fromStdString(created["token"].get<std::string>());
            const QString invite = QString::fromStdString(created["invite"]["id"].get<std::string>());
            post(QStringLiteral("/invites/") + invite + QStringLiteral("/claim"), QByteArrayLiteral("{\"v\":2,\"deviceId\":\"bench-b\"}"),
                 [&, i](const Json &joined) {
                     pairs[std::size_t(i)].tokenB = QString::fromStdString(joined["token"].get<std::string>());
                     ++done;
                 });
        });
    }
    waitFor([&] { return done == count || !failure.isEmpty(); }, 600'000, "the couples to be paired");
    if (!failure.isEmpty())
        throw std::runtime_error("pairing failed: " + failure.toStdString());
    return pairs;
}

// A socket into a couple's room, opened as the apps open it.
inline std::unique_ptr<QWebSocket> openRoomSocket(const QUrl &server, const QString &coupleId, const QString &token)
{
    QUrl url = server;
    url.setScheme(QStringLiteral("ws"));
    url.setPath(QStringLiteral("/couples/") + coupleId + QStringLiteral("/ws"));
    QNetworkRequest request(url);
    request.setRawHeader("Authorization", "Bearer " + token.toUtf8());
    auto socket = std::make_unique<QWebSocket>();
    socket->open(request);
    return socket;
}

// The "type" of a room message, without reading the rest of it.
inline QByteArray messageType(const QString &text)
{
    static const QRegularExpression type(QStringLiteral("\"type\":\"([a-z]+)\""));
    return type.match(text).captured(1).toUtf8();
}

// An "ops" message with one upsert: the same note moved, each time with a later update time, so
// that the board stays small however many batches go through.
inline QByteArray oneOpBatch(int n, PartnerID author, const QUuid &itemId)
{
    BoardItem item;
    item.id = itemId;
    item.center = QPointF(200 + n % 1200, 300);
    item.author = author;
    item.createdAt = Date(1750000000);
    item.updatedAt = Date(1750000000 + n * 0.001);
    item.payload = NotePayload{PMNode::doc({PMNode::paragraph({PMNode::textNode(QStringLiteral("hello there"))})}),
                               QStringLiteral("butter"), QStringLiteral("pin1"), std::nullopt};
    return QByteArray::fromStdString(Wire::dump(ClientMessage::ops(QUuid::createUuid(), {Op::upsert(item)}).toJson()));
}

// The p-th percentile (0 to 100) by the nearest-rank rule.
inline double percentile(std::vector<double> values, double p)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const auto rank = std::size_t(std::max(1.0, std::ceil(p / 100 * double(values.size()))));
    return values[std::min(rank, values.size()) - 1];
}

inline void print(const char *name, double value, const char *unit)
{
    std::printf("%s: %.1f %s\n", name, value, unit);
    std::fflush(stdout);
}

inline void print(const char *name, long long value, const char *unit)
{
    std::printf("%s: %lld %s\n", name, value, unit);
    std::fflush(stdout);
}

} // namespace plinket::bench
