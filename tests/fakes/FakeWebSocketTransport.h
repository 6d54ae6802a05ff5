#pragma once

// A scripted WebSocket transport for tests. Every call is written to a shared event log, with the
// virtual time when the log has a clock, so that a test can compare what happened, in order, with
// what should have.

#include "core/sync/Sleeping.h"
#include "core/sync/WebSocketTransport.h"

#include <QList>
#include <QNetworkRequest>
#include <QStringList>

#include <deque>
#include <functional>
#include <memory>
#include <variant>

namespace plinket::test {

class FakeEventLog {
public:
    // When set, each entry starts with "@<seconds> ".
    std::function<double()> clock;
    // How a sent or delivered frame is written in the log; by default its text, or
    // "data(<n> bytes)".
    std::function<QString(const WebSocketFrame &)> describe;

    void add(const QString &event);
    QString describeFrame(const WebSocketFrame &frame) const;
    const QStringList &events() const { return m_events; }
    void clear() { m_events.clear(); }

private:
    QStringList m_events;
};

class FakeWebSocketConnection final : public WebSocketConnection {
public:
    explicit FakeWebSocketConnection(std::shared_ptr<FakeEventLog> log = {}, QString name = QStringLiteral("c"));

    // ---- Test side.
    // The next receive() returns this frame.
    void deliver(const WebSocketFrame &frame);
    void deliverText(const QString &text) { deliver(WebSocketFrame::text(text)); }
    // Once the delivered frames are taken, receive() throws this error.
    void fail(std::exception_ptr error);
    template <typename E>
    void fail(const E &error) { fail(std::make_exception_ptr(error)); }
    // Sends number `index` (0 = the first) and later throw transportClosed.
    void failSendsFrom(int index) { m_failSendsFrom = index; }
    // Answers the next `count` heartbeats sent ("hb") with "hb-ack", as the room does; a negative
    // count answers every one.
    void answerHeartbeats(int count = -1) { m_heartbeatAnswers = count; }

    const QString &name() const { return m_name; }
    // Frames accepted by send(), in order.
    const QList<WebSocketFrame> &sent() const { return m_sent; }
    // The texts of the accepted text frames.
    QStringList sentTexts() const;
    int closeCount() const { return m_closeCount; }
    bool isClosed() const { return m_closeCount > 0; }
    // Whether a receive() is waiting now.
    bool isReceiving() const { return m_receiving > 0; }

    // ---- WebSocketConnection.
    QCoro::Task<void> send(WebSocketFrame frame) override;
    QCoro::Task<WebSocketFrame> receive() override;
    // Logs "<name> close 1001"; a waiting and every later receive() throws transportClosed.
    void close() override;

private:
    std::shared_ptr<FakeEventLog> m_log;
    QString m_name;
    std::deque<WebSocketFrame> m_incoming;
    std::exception_ptr m_failure;
    WaitQueue m_changed;
    QList<WebSocketFrame> m_sent;
    int m_sendCalls = 0;
    int m_failSendsFrom = -1;
    int m_heartbeatAnswers = 0;
    int m_closeCount = 0;
    int m_receiving = 0;
};

class FakeWebSocketTransport final : public WebSocketTransport {
public:
    explicit FakeWebSocketTransport(std::shared_ptr<FakeEventLog> log = {});

    // Outcomes of the next connect() calls, in order. When none is queued, connect() makes a new
    // open connection named "c<n>" (n counts from 1).
    void queueConnection(std::shared_ptr<FakeWebSocketConnection> connection);
    void queueFailure(std::exception_ptr error);
    template <typename E>
    void queueFailureOf(const E &error) { queueFailure(std::make_exception_ptr(error)); }

    const QList<QNetworkRequest> &requests() const { return m_requests; }
    // Every connection handed out, in order.
    const std::vector<std::shared_ptr<FakeWebSocketConnection>> &connections() const { return m_connections; }
    std::shared_ptr<FakeWebSocketConnection> lastConnection() const
    {
        return m_connections.empty() ? nullptr : m_connections.back();
    }
    std::shared_ptr<FakeEventLog> log() const { return m_log; }

    // Logs "connect <url>".
    QCoro::Task<std::shared_ptr<WebSocketConnection>> connect(QNetworkRequest request) override;

private:
    std::shared_ptr<FakeEventLog> m_log;
    std::deque<std::variant<std::shared_ptr<FakeWebSocketConnection>, std::exception_ptr>> m_outcomes;
    QList<QNetworkRequest> m_requests;
    std::vector<std::shared_ptr<FakeWebSocketConnection>> m_connections;
};

} // namespace plinket::test
