#pragma once

// A network in process between the sync clients of one couple and the room's hub: each connection
// is a link with one queue of messages in each direction, kept in order as a WebSocket keeps them.
// Nothing moves by itself: the harness delivers the head of a queue of its choosing (and may
// deliver it twice), cuts links, takes a computer off the network and brings the room up and down.
// No socket, no timer, no wall clock.

#include "RoomHub.h"
#include "RoomPeer.h"
#include "core/sync/Sleeping.h"
#include "core/sync/WebSocketTransport.h"

#include <QPointer>
#include <QSet>
#include <QUuid>

#include <array>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <vector>

namespace plinket::convergence {

class SimulatedConnection;
class SimulatedPeer;
class SimulatedNetwork;

// A message on its way to a computer. A welcome carries how many batches the room had taken in
// when it greeted, so the harness knows what the greeted board holds.
struct ToComputer {
    QByteArray text;
    int roomHad = -1;
};

struct Link {
    int id = 0;
    PartnerID side = PartnerID::a;
    bool open = true;
    int closeCode = 0;
    std::deque<QByteArray> toRoom;
    std::deque<ToComputer> toComputer;
    std::weak_ptr<SimulatedConnection> computer;
    QPointer<SimulatedPeer> room;
};

// The computer's end of a link.
class SimulatedConnection final : public WebSocketConnection {
public:
    SimulatedConnection(SimulatedNetwork &network, std::shared_ptr<Link> link) : m_network(network), m_link(std::move(link)) {}

    void arrive(const QByteArray &text);
    // The link closed: a waiting and every later receive() throws this.
    void end(std::exception_ptr failure);

    QCoro::Task<void> send(WebSocketFrame frame) override;
    QCoro::Task<WebSocketFrame> receive() override;
    void close() override;

private:
    SimulatedNetwork &m_network;
    std::shared_ptr<Link> m_link;
    std::deque<QByteArray> m_arrived;
    std::exception_ptr m_failure;
    WaitQueue m_changed;
};

// The room's end of a link.
class SimulatedPeer final : public RoomPeer {
    Q_OBJECT
public:
    SimulatedPeer(SimulatedNetwork &network, std::shared_ptr<Link> link) : m_network(network), m_link(std::move(link)) {}

    void sendText(const QByteArray &text) override;
    qint64 bytesToWrite() const override { return 0; }
    void flush() override {}
    void close(int code, const QString &reason) override;
    void abort() override { close(1006, {}); }
    void ping() override {}
    bool isOpen() const override { return m_link->open; }
    int closeCode() const override { return m_link->closeCode; }

private:
    SimulatedNetwork &m_network;
    std::shared_ptr<Link> m_link;
};

class SimulatedNetwork {
public:
    explicit SimulatedNetwork(std::mt19937_64 &random) : m_random(random) {}

    // Told what moves, for tracing a run.
    std::function<void(const QString &)> trace;

    // The hub that answers connections; none while the room is down.
    void setRoom(RoomHub *hub, QString coupleId)
    {
        m_hub = hub;
        m_coupleId = std::move(coupleId);
    }
    bool roomIsUp() const { return m_hub != nullptr; }
    void setOnline(PartnerID side, bool online) { m_online[std::size_t(side)] = online; }
    bool isOnline(PartnerID side) const { return m_online[std::size_t(side)]; }

    // What the harness learns as messages arrive: whether the room took a batch in, and whether a
    // computer's board was told of it (passed on to it, or held by a welcome it had).
    bool roomHad(const QUuid &batchId) const { return m_roomOrder.contains(batchId); }
    bool told(PartnerID side, const QUuid &batchId) const;

    // Opens a link for a computer and hands its room end to the hub; throws NetworkError when the
    // computer is offline or the room down.
    std::shared_ptr<SimulatedConnection> open(PartnerID side, const QByteArray &authorization);

    // Messages waiting on open links.
    int queued() const;
    // Delivers the head of one queue picked at random (sometimes twice); false when none waits.
    bool deliverOne(int duplicatePercent);
    // Closes every open link of this computer (or all), dropping what is on its way.
    void cut(std::optional<PartnerID> side);

    // Closes the link from one end: what is on its way is lost; the computer's receive fails and
    // the room hears disconnected() from the event loop.
    void close(const std::shared_ptr<Link> &link, int code);
    void fromRoom(const std::shared_ptr<Link> &link, const QByteArray &text);

private:
    std::mt19937_64 &m_random;
    RoomHub *m_hub = nullptr;
    QString m_coupleId;
    std::array<bool, 2> m_online{true, true};
    std::vector<std::shared_ptr<Link>> m_links;
    int m_nextLink = 1;
    QHash<QUuid, int> m_roomOrder; // each batch the room took in, numbered in that order
    std::array<QSet<QUuid>, 2> m_relayed;
    std::array<int, 2> m_welcomedUpTo{0, 0};
};

// The transport one computer's client opens its connections through.
class SimulatedTransport final : public WebSocketTransport {
public:
    SimulatedTransport(SimulatedNetwork &network, PartnerID side) : m_network(network), m_side(side) {}
    QCoro::Task<std::shared_ptr<WebSocketConnection>> connect(QNetworkRequest request) override;

private:
    SimulatedNetwork &m_network;
    PartnerID m_side;
};

// Sleeps until the harness wakes it: virtual time that moves only when a step says so.
class ManualSleeper final : public Sleeping {
public:
    QCoro::Task<void> sleep(double seconds, CancelToken cancel = {}) override;
    bool isSleeping() const { return bool(m_wake); }
    // Ends the sleep under way, if any (its coroutine resumes from the event loop).
    void wake();

private:
    std::function<void()> m_wake;
};

} // namespace plinket::convergence
