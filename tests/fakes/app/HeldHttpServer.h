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

    // When holding (the default is not to), requests wait for answerAll(); otherwise each is
    // answered at once with 503.
    void setHolding(bool holding) { m_holding = holding; }
    // Answers what is held and lets the event loop run until every connection has closed, so
    // that no request is left in flight (at most `ms`).
    void drain(int ms = 2000);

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
    bool m_holding = false;
    int m_open = 0;
};

} // namespace plinket::test
