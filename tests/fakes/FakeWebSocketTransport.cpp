/*
 * Plays the server side of a web socket in memory. connect() hands out queued outcomes in order,
 * or makes a fresh connection when none is queued. On a connection, deliver() and fail() store a
 * frame or an error and wake receive(), which suspends while it has neither. Sends, closes and
 * connects go to an event log, shared when the same one is passed in.
 */
#include "fakes/FakeWebSocketTransport.h"

#include "core/sync/PlinketCoreError.h"

namespace plinket::test {

void FakeEventLog::add(const QString &event)
{
    if (clock)
        m_events.append(QStringLiteral("@%1 %2").arg(clock()).arg(event));
    else
        m_events.append(event);
}

QString FakeEventLog::describeFrame(const WebSocketFrame &frame) const
{
    if (describe)
        return describe(frame);
    if (frame.kind() == WebSocketFrame::Kind::text)
        return *frame.textValue();
    return QStringLiteral("data(%1 bytes)").arg(frame.payload().size());
}

FakeWebSocketConnection::FakeWebSocketConnection(std::shared_ptr<FakeEventLog> log, QString name)
    : m_log(log ? std::move(log) : std::make_shared<FakeEventLog>())
    , m_name(std::move(name))
{
}

void FakeWebSocketConnection::deliver(const WebSocketFrame &frame)
{
    m_incoming.push_back(frame);
    m_changed.notifyAll();
}

void FakeWebSocketConnection::fail(std::exception_ptr error)
{
    // The first failure stays, so a close() after it does not change what receive() throws.
    if (!m_failure)
        m_failure = std::move(error);
    m_changed.notifyAll();
}

QStringList FakeWebSocketConnection::sentTexts() const
{
    QStringList out;
    for (const auto &frame : m_sent) {
        if (frame.kind() == WebSocketFrame::Kind::text)
            out.append(*frame.textValue());
    }
    return out;
}

QCoro::Task<void> FakeWebSocketConnection::send(WebSocketFrame frame)
{
    const int index = m_sendCalls++;
    // Failed calls count in the index too; m_failSendsFrom = 2 lets calls 0 and 1 through and
    // fails the rest.
    if (m_closeCount > 0 || (m_failSendsFrom >= 0 && index >= m_failSendsFrom)) {
        m_log->add(QStringLiteral("%1 send failed %2").arg(m_name, m_log->describeFrame(frame)));
        throw PlinketCoreError::transportClosed();
    }
    m_log->add(QStringLiteral("%1 send %2").arg(m_name, m_log->describeFrame(frame)));
    const bool heartbeat = frame == WebSocketFrame::text(QStringLiteral("hb"));
    m_sent.append(std::move(frame));
    // A positive count is used up, so 2 answers two heartbeats and then none; a negative one never
    // runs out.
    if (heartbeat && m_heartbeatAnswers != 0) {
        if (m_heartbeatAnswers > 0)
            --m_heartbeatAnswers;
        deliverText(QStringLiteral("hb-ack"));
    }
    co_return;
}

QCoro::Task<WebSocketFrame> FakeWebSocketConnection::receive()
{
    ++m_receiving;
    // Lowers the count however the coroutine ends: by return, by throw, or destroyed while
    // waiting.
    struct Done {
        int &count;
        ~Done() { --count; }
    } done{m_receiving};
    for (;;) {
        // Frames come before the failure, so those delivered ahead of fail() are still received.
        if (!m_incoming.empty()) {
            WebSocketFrame frame = std::move(m_incoming.front());
            m_incoming.pop_front();
            co_return frame;
        }
        if (m_failure)
            std::rethrow_exception(m_failure);
        // Waking is only a hint: another receiver may have taken the frame, so the loop checks
        // again.
        co_await m_changed.wait();
    }
}

void FakeWebSocketConnection::close()
{
    ++m_closeCount;
    m_log->add(QStringLiteral("%1 close 1001").arg(m_name));
    // Unread frames are dropped, so the next receive() throws instead of returning one.
    m_incoming.clear();
    fail(PlinketCoreError::transportClosed());
}

FakeWebSocketTransport::FakeWebSocketTransport(std::shared_ptr<FakeEventLog> log)
    : m_log(log ? std::move(log) : std::make_shared<FakeEventLog>())
{
}

void FakeWebSocketTransport::queueConnection(std::shared_ptr<FakeWebSocketConnection> connection)
{
    m_outcomes.emplace_back(std::move(connection));
}

void FakeWebSocketTransport::queueFailure(std::exception_ptr error)
{
    m_outcomes.emplace_back(std::move(error));
}

QCoro::Task<std::shared_ptr<WebSocketConnection>> FakeWebSocketTransport::connect(QNetworkRequest request)
{
    // Recorded before the outcome is known, so a failed connect appears among the requests but not
    // the connections.
    m_requests.append(request);
    m_log->add(QStringLiteral("connect %1").arg(request.url().toString()));
    std::shared_ptr<FakeWebSocketConnection> connection;
    if (!m_outcomes.empty()) {
        auto outcome = std::move(m_outcomes.front());
        m_outcomes.pop_front();
        if (auto *error = std::get_if<std::exception_ptr>(&outcome))
            std::rethrow_exception(*error);
        connection = std::get<std::shared_ptr<FakeWebSocketConnection>>(outcome);
    } else {
        // The number counts queued connections already handed out: after two of any kind, the next
        // is "c3".
        connection = std::make_shared<FakeWebSocketConnection>(m_log, QStringLiteral("c%1").arg(m_connections.size() + 1));
    }
    m_connections.push_back(connection);
    co_return connection;
}

} // namespace plinket::test
