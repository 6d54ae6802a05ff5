#pragma once

// An HTTP server on 127.0.0.1 that holds every request until the test answers it, so a test can
// decide when a fetch ends relative to the other things that happen meanwhile.

#include <QByteArray>
#include <QList>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>

namespace plinket::test {

class HeldHttpServer {
public:
    HeldHttpServer();

    QUrl url() const;
    // Requests received and not yet answered.
    int held() const;
    // Request lines seen so far ("GET /couples/…/snapshot HTTP/1.1").
    const QList<QByteArray> &requestLines() const { return m_lines; }
    // Answers every held request with this status and body, then closes their connections.
    void answerAll(int status, const QByteArray &body = {});

private:
    QTcpServer m_server;
    QList<QPointer<QTcpSocket>> m_held;
    QList<QByteArray> m_lines;
};

} // namespace plinket::test
