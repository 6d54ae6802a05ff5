#pragma once

// An HTTP/1.1 responder on 127.0.0.1 for fetcher tests whose answer depends on the request: it
// records each request, answers with what the test's handler returns (any status, headers such as
// Location, or a dropped connection), then closes the connection.

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QMap>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>

#include <functional>
#include <memory>

namespace plinket::test {

struct HttpRequest {
    QByteArray method;
    QByteArray target; // path and query exactly as sent
    QMap<QByteArray, QByteArray> headers; // names lower-cased
    QList<QByteArray> headerNames; // lower-cased, in the order sent
    QByteArray body; // as many bytes as "content-length" announced
    QByteArray head; // the request line and the header lines as sent
};

struct HttpResponse {
    int status = 200;
    QByteArray body;
    QList<std::pair<QByteArray, QByteArray>> headers;
    bool dropConnection = false; // close without answering: a broken exchange
};

class ScriptedHttpServer {
public:
    using Handler = std::function<HttpResponse(const HttpRequest &)>;

    explicit ScriptedHttpServer(Handler handler = {})
        : m_handler(std::move(handler))
    {
        m_server.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&m_server, &QTcpServer::newConnection, &m_server, [this] {
            while (QTcpSocket *socket = m_server.nextPendingConnection())
                accept(socket);
        });
    }

    void setHandler(Handler handler) { m_handler = std::move(handler); }
    // Answers every request with this status and body.
    void respond(int status, QByteArray body)
    {
        m_handler = [status, body](const HttpRequest &) { return HttpResponse{status, body, {}, false}; };
    }

    bool isListening() const { return m_server.isListening(); }
    quint16 port() const { return m_server.serverPort(); }
    QUrl url(const QString &path = {}) const
    {
        return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(port()).arg(path));
    }
    const QList<HttpRequest> &requests() const { return m_requests; }

    // An address on which nothing listens: connections to it are refused.
    static QUrl closedURL()
    {
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost, 0);
        const quint16 port = probe.serverPort();
        probe.close();
        return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(port));
    }

private:
    void accept(QTcpSocket *socket)
    {
        auto buffer = std::make_shared<QByteArray>();
        QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer] {
            buffer->append(socket->readAll());
            const qsizetype end = buffer->indexOf("\r\n\r\n");
            if (end < 0)
                return;
            HttpRequest request = parse(buffer->left(end));
            const qsizetype length = request.headers.value("content-length").toLongLong();
            if (buffer->size() < end + 4 + length)
                return;
            request.body = buffer->mid(end + 4, length);
            buffer->clear();
            m_requests.append(request);
            const HttpResponse response = m_handler ? m_handler(request) : HttpResponse{404, {}, {}, false};
            if (response.dropConnection) {
                socket->abort();
                return;
            }
            QByteArray out = "HTTP/1.1 " + QByteArray::number(response.status) + " Status\r\n";
            for (const auto &[name, value] : response.headers)
                out += name + ": " + value + "\r\n";
            out += "Content-Length: " + QByteArray::number(response.body.size()) + "\r\nConnection: close\r\n\r\n";
            out += response.body;
            socket->write(out);
            socket->disconnectFromHost();
        });
    }

    static HttpRequest parse(const QByteArray &head)
    {
        HttpRequest request;
        request.head = head;
        const QList<QByteArray> lines = head.split('\n');
        const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
        request.method = first.value(0);
        request.target = first.value(1);
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const qsizetype colon = lines[i].indexOf(':');
            if (colon < 0)
                continue;
            const QByteArray name = lines[i].left(colon).trimmed().toLower();
            request.headerNames.append(name);
            request.headers.insert(name, lines[i].mid(colon + 1).trimmed());
        }
        return request;
    }

    QTcpServer m_server;
    Handler m_handler;
    QList<HttpRequest> m_requests;
};

} // namespace plinket::test

#include <exception>
#include <optional>

namespace plinket::test {

// The exception as E, when it is one.
template <typename E>
std::optional<E> thrownAs(std::exception_ptr error)
{
    if (!error)
        return std::nullopt;
    try {
        std::rethrow_exception(error);
    } catch (const E &e) {
        return e;
    } catch (...) {
        return std::nullopt;
    }
}

// A query value as a server reads it (form decoding: "+" is a space).
inline QByteArray formDecoded(QByteArray value)
{
    value.replace('+', ' ');
    return QByteArray::fromPercentEncoding(value);
}

// The query items of a request target, form-decoded, in order.
inline QList<std::pair<QByteArray, QByteArray>> queryItems(const QByteArray &target)
{
    QList<std::pair<QByteArray, QByteArray>> items;
    const qsizetype mark = target.indexOf('?');
    if (mark < 0)
        return items;
    for (const QByteArray &part : target.mid(mark + 1).split('&')) {
        const qsizetype eq = part.indexOf('=');
        items.append({formDecoded(part.left(eq)), eq < 0 ? QByteArray() : formDecoded(part.mid(eq + 1))});
    }
    return items;
}

} // namespace plinket::test
