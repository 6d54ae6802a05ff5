/*
 * Moves messages between the computers' clients and the room's hub only when it is called. open()
 * makes a link and hands its room end to the hub; send() and fromRoom() just append to the link's
 * two queues. deliverOne() pops one head and either emits it from the room's peer or passes it to
 * the connection whose receive() waits for it. On the way it notes which batches the room and each
 * computer have seen, and told() answers from those notes. Both ends and cut() close a link
 * through SimulatedNetwork::close().
 */
#include "SimulatedNetwork.h"

#include "core/board/Wire.h"
#include "core/sync/PlinketCoreError.h"

#include <QMetaObject>

namespace plinket::convergence {

namespace {

// The "type" and "batchId" of a message, when it has them.
std::pair<std::string, QUuid> typeAndBatch(const QByteArray &text)
{
    // Text that does not parse gives an empty type and a null batch, so deliverOne() still carries
    // it but counts it nowhere.
    try {
        const Json json = Wire::parse(std::string_view(text.constData(), std::size_t(text.size())));
        if (!json.is_object() || !json.contains("type") || !json["type"].is_string())
            return {};
        std::string type = json["type"].get<std::string>();
        QUuid batch;
        if (json.contains("batchId") && json["batchId"].is_string())
            batch = QUuid::fromString(QString::fromStdString(json["batchId"].get<std::string>()));
        return {std::move(type), batch};
    } catch (const std::exception &) {
        return {};
    }
}

} // namespace

void SimulatedConnection::arrive(const QByteArray &text)
{
    m_arrived.push_back(text);
    m_changed.notifyAll();
}

void SimulatedConnection::end(std::exception_ptr failure)
{
    if (!m_failure)
        m_failure = std::move(failure);
    // Messages that arrived but were not read are dropped too, so the next receive() throws
    // instead of handing out leftovers.
    m_arrived.clear();
    m_changed.notifyAll();
}

QCoro::Task<void> SimulatedConnection::send(WebSocketFrame frame)
{
    // A closed link is no longer in the network's list, so a message queued on it would never be
    // delivered; the sender has to hear of it here.
    if (!m_link->open)
        throw PlinketCoreError::transportClosed();
    m_link->toRoom.push_back(frame.payload());
    co_return;
}

QCoro::Task<WebSocketFrame> SimulatedConnection::receive()
{
    // A wake only says that something changed, so both the queue and the failure are looked at
    // again after each one.
    for (;;) {
        if (!m_arrived.empty()) {
            const QByteArray text = std::move(m_arrived.front());
            m_arrived.pop_front();
            co_return WebSocketFrame::text(QString::fromUtf8(text));
        }
        if (m_failure)
            std::rethrow_exception(m_failure);
        co_await m_changed.wait();
    }
}

void SimulatedConnection::close()
{
    m_network.close(m_link, 1001);
}

void SimulatedPeer::sendText(const QByteArray &text)
{
    m_network.fromRoom(m_link, text);
}

void SimulatedPeer::close(int code, const QString &)
{
    m_network.close(m_link, code);
}

// A welcome covers the batches numbered below its count: one sent when the room had 3 batches
// covers numbers 0, 1 and 2, not 3.
bool SimulatedNetwork::told(PartnerID side, const QUuid &batchId) const
{
    if (m_relayed[std::size_t(side)].contains(batchId))
        return true;
    const auto it = m_roomOrder.constFind(batchId);
    return it != m_roomOrder.constEnd() && *it < m_welcomedUpTo[std::size_t(side)];
}

std::shared_ptr<SimulatedConnection> SimulatedNetwork::open(PartnerID side, const QByteArray &authorization)
{
    if (!m_hub || !isOnline(side))
        throw NetworkError(1, QStringLiteral("the room cannot be reached"));
    auto link = std::make_shared<Link>();
    link->id = m_nextLink++;
    link->side = side;
    auto connection = std::make_shared<SimulatedConnection>(*this, link);
    // The link holds its connection weakly because the connection owns the link; two strong
    // pointers would keep both alive for good.
    link->computer = connection;
    auto peer = std::make_unique<SimulatedPeer>(*this, link);
    link->room = peer.get();
    // The link is listed before join(), so a hub that closes the peer while joining finds it there
    // to remove.
    m_links.push_back(link);
    if (trace)
        trace(QStringLiteral("%1 opens link %2").arg(toString(side)).arg(link->id));
    if (!m_hub->join(std::move(peer), m_coupleId, authorization))
        throw PlinketCoreError::unauthorized();
    return connection;
}

void SimulatedNetwork::fromRoom(const std::shared_ptr<Link> &link, const QByteArray &text)
{
    if (!link->open)
        return;
    ToComputer message{text};
    // The look at the first 40 bytes spares parsing every message. A welcome with its type further
    // in would keep roomHad at -1, and told() would miss what it held.
    if (text.left(40).contains(R"("type":"welcome")") && typeAndBatch(text).first == "welcome")
        message.roomHad = int(m_roomOrder.size());
    link->toComputer.push_back(std::move(message));
}

void SimulatedNetwork::close(const std::shared_ptr<Link> &link, int code)
{
    // Either end may close first; the second close changes nothing and the first code stands.
    if (!link->open)
        return;
    if (trace)
        trace(QStringLiteral("link %1 of %2 closes with %3").arg(link->id).arg(toString(link->side)).arg(code));
    link->open = false;
    link->closeCode = code;
    link->toRoom.clear();
    link->toComputer.clear();
    if (const auto computer = link->computer.lock()) {
        // Code 1008 reaches the client as a refusal of its token, every other code as a lost
        // connection.
        computer->end(code == 1008 ? std::make_exception_ptr(PlinketCoreError::unauthorized())
                                   : std::make_exception_ptr(PlinketCoreError::transportClosed()));
    }
    // Queued, so the hub never hears disconnected() from inside its own call to close(). With the
    // peer as context, the call is dropped if the peer is destroyed first.
    if (SimulatedPeer *peer = link->room)
        QMetaObject::invokeMethod(peer, [peer] { emit peer->disconnected(); }, Qt::QueuedConnection);
    std::erase(m_links, link);
}

int SimulatedNetwork::queued() const
{
    int n = 0;
    for (const auto &link : m_links)
        n += int(link->toRoom.size() + link->toComputer.size());
    return n;
}

bool SimulatedNetwork::deliverOne(int duplicatePercent)
{
    // Each waiting queue is one candidate: the order between links and directions is the
    // generator's, the order inside one queue is the socket's.
    std::vector<std::pair<std::shared_ptr<Link>, bool>> candidates;
    for (const auto &link : m_links) {
        if (!link->toRoom.empty())
            candidates.emplace_back(link, true);
        if (!link->toComputer.empty())
            candidates.emplace_back(link, false);
    }
    if (candidates.empty())
        return false;
    const auto [link, toRoom] = candidates[std::size_t(m_random() % candidates.size())];
    // Drawn even when duplicatePercent is 0, so that setting does not shift the later choices of a
    // seed. With 10, the draws 0 to 9 deliver twice.
    const bool twice = int(m_random() % 100) < duplicatePercent;
    if (toRoom) {
        const QByteArray text = std::move(link->toRoom.front());
        link->toRoom.pop_front();
        const auto [type, batch] = typeAndBatch(text);
        if (trace)
            trace(QStringLiteral("the room takes %1 %2 from %3 on link %4%5")
                      .arg(QString::fromStdString(type), batch.toString(QUuid::WithoutBraces).left(8), toString(link->side))
                      .arg(link->id)
                      .arg(twice ? QStringLiteral(", twice") : QString()));
        for (int i = 0; i < (twice ? 2 : 1); ++i) {
            SimulatedPeer *peer = link->room;
            // Checked before each copy, since handling the first may close the link or destroy the
            // peer.
            if (!peer || !link->open || !m_hub)
                break;
            // Numbered before the room handles it, so a welcome sent during the handling counts
            // it. A repeated batch keeps its first number.
            if (type == "ops" && !m_roomOrder.contains(batch))
                m_roomOrder.insert(batch, int(m_roomOrder.size()));
            emit peer->received(text);
        }
    } else {
        const ToComputer message = std::move(link->toComputer.front());
        link->toComputer.pop_front();
        const auto [type, batch] = typeAndBatch(message.text);
        const std::size_t side = std::size_t(link->side);
        if (trace)
            trace(QStringLiteral("%1 takes %2 %3 on link %4%5")
                      .arg(toString(link->side), QString::fromStdString(type), batch.toString(QUuid::WithoutBraces).left(8))
                      .arg(link->id)
                      .arg(twice ? QStringLiteral(", twice") : QString()));
        if (type == "ops")
            m_relayed[side].insert(batch);
        // The maximum keeps an older count from undoing what a later welcome already told this
        // computer.
        if (message.roomHad >= 0)
            m_welcomedUpTo[side] = std::max(m_welcomedUpTo[side], message.roomHad);
        if (const auto computer = link->computer.lock()) {
            computer->arrive(message.text);
            if (twice)
                computer->arrive(message.text);
        }
    }
    return true;
}

void SimulatedNetwork::cut(std::optional<PartnerID> side)
{
    // close() erases from m_links, so the loop runs over a copy.
    const auto links = m_links;
    for (const auto &link : links)
        if (!side || link->side == *side)
            close(link, 1006);
}

QCoro::Task<std::shared_ptr<WebSocketConnection>> SimulatedTransport::connect(QNetworkRequest request)
{
    co_return m_network.open(m_side, request.rawHeader("Authorization"));
}

// The length asked for is ignored: the sleep ends by wake() or by cancelling. There is one m_wake,
// so one sleep at a time.
QCoro::Task<void> ManualSleeper::sleep(double, CancelToken cancel)
{
    cancel.throwIfCancelled();
    WaitQueue wake;
    bool woken = false;
    m_wake = [&] {
        woken = true;
        wake.notifyAll();
    };
    auto subscription = cancel.onCancel([&] { wake.notifyAll(); });
    while (!woken && !cancel.isCancelled())
        co_await wake.wait();
    // The function refers to this coroutine's locals, so it must be gone before they are.
    m_wake = nullptr;
    // Cancelling also ends the wait; the flag tells the two apart, and a wake that came as well
    // wins.
    if (!woken)
        throw CancellationError();
}

// A wake with no sleep under way is not remembered for the next one.
void ManualSleeper::wake()
{
    if (m_wake)
        m_wake();
}

} // namespace plinket::convergence
