// The artwork loader: http and https only, nothing for refusals and bodies that are no picture,
// no headers of ours, and a body cap that also stops an endless answer.

#include "app/services/ArtworkLoader.h"

#include "fakes/ScriptedHttpServer.h"
#include "fakes/TaskRunning.h"
#include "fakes/app/PictureFixtures.h"

#include <QNetworkAccessManager>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtTest>

using namespace plinket;
using namespace plinket::test;

namespace {
// Counts every request handed to it, whatever its scheme.
class CountingManager : public QNetworkAccessManager {
public:
    // Requests since the last reset. The manager is shared by the whole test class, so a test that
    // checks the count sets it to zero first.
    int requests = 0;

protected:
    // QNetworkAccessManager routes get() and its other request calls through this virtual, so the
    // count rises before any network or file access starts. The base class still makes the reply,
    // which lets the same manager serve the tests that really load a picture.
    QNetworkReply *createRequest(Operation op, const QNetworkRequest &request, QIODevice *data) override
    {
        ++requests;
        return QNetworkAccessManager::createRequest(op, request, data);
    }
};

// A valid 30 by 30 PNG. The size matters: replies() recognises a loaded picture by QSize(30, 30).
QByteArray artwork()
{
    return encoded(twoHalves({30, 30}, Qt::magenta, Qt::cyan), "png");
}

// A picture file on disk, which a file: URL would read.
QString artworkFile()
{
    // Static, so the folder outlives this call and the returned path still names a file while the
    // test runs. A later call writes the same file again.
    static QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("cover.png"));
    QFile out(path);
    if (out.open(QIODevice::WriteOnly))
        out.write(artwork());
    return path;
}

// Answers 200 and then streams a body that never ends (or announces a length over the cap and
// sends only its first kilobyte), until the client goes away.
class StreamingServer {
public:
    // Port 0 lets the system choose a free port, which url() reads back. The handlers run from the
    // event loop of the same thread, so the server only answers while the test is spinning that
    // loop.
    explicit StreamingServer(bool announceLength)
    {
        m_server.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&m_server, &QTcpServer::newConnection, &m_server, [this, announceLength] {
            QTcpSocket *socket = m_server.nextPendingConnection();
            // deleteLater() rather than delete, because the socket is still inside its own signal
            // here. It is also the context object of its handlers, so they go when it goes.
            QObject::connect(socket, &QTcpSocket::disconnected, socket, [this, socket] {
                m_closed = true;
                socket->deleteLater();
            });
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, announceLength] {
                socket->readAll();
                // A request may arrive in several pieces, and readyRead then fires for each. Only
                // the first one sends the head; a second head would land in the middle of the
                // body.
                if (m_started)
                    return;
                m_started = true;
                QByteArray head = "HTTP/1.1 200 OK\r\nContent-Type: image/png\r\n";
                // The announced length is maxBodyBytes + 1, the smallest length over the cap.
                // Without an announcement the client can learn the body's end only from the
                // closing connection, which this side never closes.
                head += announceLength ? "Content-Length: " + QByteArray::number(ArtworkLoader::maxBodyBytes + 1) + "\r\n\r\n"
                                       : QByteArray("Connection: close\r\n\r\n");
                socket->write(head);
                // The announced answer gets 1024 bytes and then stalls, as the bytesWritten
                // handler below feeds only the endless one. A client that waits for the rest would
                // wait for good.
                feed(socket, announceLength ? 1024 : chunk);
            });
            // Keeps the endless body going: whenever less than one chunk is still waiting, another
            // is queued. The check bounds the buffer to less than two chunks, 512 KiB; without it
            // every signal would add 256 KiB, however little had drained.
            QObject::connect(socket, &QTcpSocket::bytesWritten, socket, [this, socket, announceLength] {
                if (!announceLength && socket->bytesToWrite() < chunk)
                    feed(socket, chunk);
            });
        });
    }
    QUrl url() const { return QUrl(QStringLiteral("http://127.0.0.1:%1/art.png").arg(m_server.serverPort())); }
    bool closed() const { return m_closed; }

private:
    // Both the size of one piece of the endless body and the level under which the next piece is
    // queued.
    static constexpr qint64 chunk = 256 * 1024;
    // Only queues the bytes and returns; the event loop sends them. The filler is plain 'x', so
    // the body would be no picture even if it did end.
    void feed(QTcpSocket *socket, qint64 size)
    {
        socket->write(QByteArray(size, 'x'));
    }

    QTcpServer m_server;
    // Held per server and not per socket: after the first request, a further connection to the
    // same server gets no answer.
    bool m_started = false;
    // Set when the client's connection ends, and polled by bodiesOverTheCapAreDropped().
    bool m_closed = false;
};
} // namespace

// Runs the loader against real local servers. Each data row builds its own server, while one
// network manager serves the whole class.
class TstArtworkLoader : public QObject {
    Q_OBJECT

    CountingManager m_network;

private slots:
    void replies_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("drop");
        QTest::addColumn<QSize>("image"); // invalid: nothing
        QTest::newRow("200 with a picture") << 200 << artwork() << false << QSize(30, 30);
        // Zero bytes after the PNG bring the body to exactly maxBodyBytes, so the cap itself still
        // has to load; StreamingServer announces one byte more. The padding does no harm, as a PNG
        // ends at its own end chunk.
        QTest::newRow("a picture just under the cap") << 200 << artwork() + QByteArray(ArtworkLoader::maxBodyBytes - artwork().size(), '\0')
                                                      << false << QSize(30, 30);
        // The body is a good picture, so only the status can be the reason for the refusal.
        QTest::newRow("404") << 404 << artwork() << false << QSize();
        QTest::newRow("500") << 500 << QByteArray() << false << QSize();
        QTest::newRow("200 that is no picture") << 200 << QByteArray("<html></html>") << false << QSize();
        QTest::newRow("dropped connection") << 200 << QByteArray() << true << QSize();
    }
    void replies()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(bool, drop);
        QFETCH(QSize, image);
        // The handler captures the row's values by reference, which is fine because server and
        // values share this scope. The empty braces are the extra headers, none here.
        ScriptedHttpServer server([&](const HttpRequest &) { return HttpResponse{status, body, {}, drop}; });
        const auto loaded = runTask(ArtworkLoader::image(&m_network, server.url(QStringLiteral("/cover.png"))));
        // No picture is mapped to a default QSize, which is invalid (-1 by -1) and equals the
        // expected value of the refused rows.
        QCOMPARE(loaded ? loaded->size() : QSize(), image);

        // A plain GET: nothing of ours rides along.
        const HttpRequest &request = server.requests().first();
        QCOMPARE(request.method, QByteArray("GET"));
        QCOMPARE(request.target, QByteArray("/cover.png"));
        QVERIFY(!request.headers.contains("authorization"));
        QVERIFY(!request.headers.contains("x-plk-client"));
        QVERIFY(!request.headers.contains("cookie"));
    }

    // The file and data rows name a picture that could really be read, so a loader that passed
    // them to the manager would return an image and fail the test.
    void otherSchemesAreNeverRead_data()
    {
        QTest::addColumn<QString>("url");
        const QString file = artworkFile();
        QTest::newRow("file") << QUrl::fromLocalFile(file).toString();
        QTest::newRow("data") << QStringLiteral("data:image/png;base64,") + QString::fromLatin1(artwork().toBase64());
        QTest::newRow("qrc") << QStringLiteral("qrc:/qpdf/sRGB2014.icc");
        QTest::newRow("ftp") << QStringLiteral("ftp://127.0.0.1/cover.png");
        // The scheme is an accepted one, but the single slash leaves the host empty.
        QTest::newRow("http without a host") << QStringLiteral("http:/cover.png");
        // Parses as a relative URL without any scheme.
        QTest::newRow("not a URL") << QStringLiteral("cover.png");
    }
    void otherSchemesAreNeverRead()
    {
        QFETCH(QString, url);
        m_network.requests = 0;
        QCOMPARE(runTask(ArtworkLoader::image(&m_network, QUrl(url))), std::nullopt);
        // Getting nothing could also mean that a request was made and failed. The zero count shows
        // that the URL was turned down before the manager saw it.
        QCOMPARE(m_network.requests, 0);
    }

    // The first request is plain http and so allowed; the forbidden scheme turns up only in the
    // answer. The target is an existing picture, so following the redirect would produce an image.
    void redirectToAFileIsNotFollowed()
    {
        const QString file = artworkFile();
        ScriptedHttpServer server([&](const HttpRequest &) {
            // A header needs bytes, and toEncoded() gives the URL percent-encoded.
            return HttpResponse{302, {}, {{"Location", QUrl::fromLocalFile(file).toEncoded()}}, false};
        });
        QCOMPARE(runTask(ArtworkLoader::image(&m_network, server.url())), std::nullopt);
    }

    void bodiesOverTheCapAreDropped_data()
    {
        QTest::addColumn<bool>("announceLength");
        QTest::newRow("endless body") << false;
        QTest::newRow("announced length over the cap") << true;
    }
    void bodiesOverTheCapAreDropped()
    {
        // Without the cap neither answer ends before the task's time-out: the endless body never
        // ends, and the announced one stalls after its first kilobyte.
        QFETCH(bool, announceLength);
        StreamingServer server(announceLength);
        QCOMPARE(runTask(ArtworkLoader::image(&m_network, server.url()), 15000), std::nullopt);
        // An empty result is not enough, the loader must also hang up instead of letting the body
        // run on. The server hears of the closed connection only on a later turn of the event
        // loop, hence the polling.
        QTRY_VERIFY(server.closed());
    }
};

// Decoding a QImage needs no display, so a core application is enough; its event loop drives the
// sockets.
QTEST_GUILESS_MAIN(TstArtworkLoader)
#include "tst_artworkloader.moc"
