#pragma once

// A bare HTTP server on 127.0.0.1 for tests: it records every request head and answers each with
// one canned response (or never answers, to test time-outs).

#include <QByteArray>
#include <QList>
#include <QTcpServer>
#include <QUrl>

#include <memory>

namespace plinket::test {

class LoopbackHttpServer {
public:
    LoopbackHttpServer();
    ~LoopbackHttpServer();

    quint16 port() const { return m_server.serverPort(); }
    // "<scheme>://127.0.0.1:<port><path>".
    QUrl url(const QString &path = {}, const QString &scheme = QStringLiteral("http")) const;

    // Every later request is answered with this status and body, then the connection is closed.
    void respond(int status, const QByteArray &body = {}, const QByteArray &contentType = "application/json");
    // Every later request gets no answer at all.
    void stayQuiet() { m_response.clear(); }

    // The heads of the requests received so far (request line and headers).
    const QList<QByteArray> &requests() const { return m_requests; }
    // The value of one header in a request head, or a null array when the header is absent.
    static QByteArray header(const QByteArray &requestHead, const QByteArray &name);

private:
    QTcpServer m_server;
    QByteArray m_response;
    QList<QByteArray> m_requests;
};

} // namespace plinket::test
