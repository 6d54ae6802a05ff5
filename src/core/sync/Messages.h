#pragma once

// The JSON messages exchanged with the room over its WebSocket. Every message is one object:
// "v" (always written as 1, never read), "type" naming the case, then the case's own keys.
// Readers match keys exactly and ignore keys they do not use; a failure anywhere fails the
// whole message (WireError), with one exception: inside a server "ops" list an upsert of an item
// kind this version does not know is skipped, so that a newer partner's items never block a batch.

#include "core/board/Board.h"
#include "core/board/Vocabulary.h"
#include "core/board/Wire.h"
#include "core/sync/CalendarDay.h"
#include "core/sync/Here.h"
#include "core/sync/NowPlaying.h"

#include <QDebug>
#include <QHashFunctions>
#include <QString>
#include <QUuid>

#include <optional>
#include <variant>
#include <vector>

namespace plinket {

// The display names of the two slots. Names that pass through the constructor, set() or JSON
// reading are normalised: trimmed, at most maxNameLength characters, never empty (an empty
// or blank name is none). Assigning to `a` or `b` directly stores the text unchanged.
struct SlotNames {
    static constexpr int maxNameLength = 40; // user-perceived characters

    std::optional<QString> a;
    std::optional<QString> b;

    SlotNames() = default;
    SlotNames(const std::optional<QString> &a, const std::optional<QString> &b);

    static std::optional<QString> normalized(const std::optional<QString> &name);

    const std::optional<QString> &operator[](PartnerID slot) const { return slot == PartnerID::a ? a : b; }
    // Normalises the name first, so a blank name stores none.
    void set(PartnerID slot, const std::optional<QString> &name);

    bool isEmpty() const { return !a && !b; }
    // None when both names are none: what a writer puts under "names".
    std::optional<SlotNames> wireValue() const;

    bool operator==(const SlotNames &) const = default;

    // {"a","b"}, each left out when none.
    Json toJson() const;
    // "a" and "b" absent or null give none; anything but text fails.
    static SlotNames fromJson(const Json &json);
};

size_t qHash(const SlotNames &names, size_t seed = 0) noexcept;
QDebug operator<<(QDebug d, const SlotNames &names);

// The code of a room error. Unknown codes (also the known words in another letter case) are
// kept as `other` with their text, so reading and writing a code keeps its text. Two codes are
// equal exactly when their raw values are.
class ServerErrorCode {
public:
    enum class Kind { limitExceeded, badMessage, unauthorized, other };

    // Never fails: "limit_exceeded", "bad_message" and "unauthorized" (exact) give their kinds,
    // every other text `other`.
    explicit ServerErrorCode(const QString &rawValue = {});

    static ServerErrorCode limitExceeded() { return ServerErrorCode(QStringLiteral("limit_exceeded")); }
    static ServerErrorCode badMessage() { return ServerErrorCode(QStringLiteral("bad_message")); }
    static ServerErrorCode unauthorized() { return ServerErrorCode(QStringLiteral("unauthorized")); }
    // An `other` code holding the text as it is.
    static ServerErrorCode other(const QString &text);

    Kind kind() const { return m_kind; }
    const QString &rawValue() const { return m_rawValue; }

    bool operator==(const ServerErrorCode &o) const { return m_rawValue == o.m_rawValue; }

    Json toJson() const { return Wire::string(m_rawValue); }
    // One JSON text; anything else fails.
    static ServerErrorCode fromJson(const Json &json);

private:
    Kind m_kind = Kind::other;
    QString m_rawValue;
};

size_t qHash(const ServerErrorCode &code, size_t seed = 0) noexcept;
QDebug operator<<(QDebug d, const ServerErrorCode &code);

// A message from this computer to the room.
struct ClientMessage {
    // A batch of operations under its batch identifier.
    struct Ops {
        QUuid batchId;
        std::vector<Op> ops;
        bool operator==(const Ops &) const = default;
    };
    // This computer's presence; none stands for no value and is written as null.
    struct Presence {
        std::optional<NowPlaying> nowPlaying;
        std::optional<Here> here;
        Activity activity = Activity::idle;
        bool operator==(const Presence &) const = default;
    };

    using Value = std::variant<Ops, Presence>;
    Value value;

    ClientMessage(Ops ops) : value(std::move(ops)) {}
    ClientMessage(Presence presence) : value(std::move(presence)) {}

    static ClientMessage ops(const QUuid &batchId, std::vector<Op> ops) { return Ops{batchId, std::move(ops)}; }
    static ClientMessage presence(std::optional<NowPlaying> nowPlaying, std::optional<Here> here, Activity activity)
    {
        return Presence{std::move(nowPlaying), std::move(here), activity};
    }

    template <typename T>
    const T *as() const { return std::get_if<T>(&value); }

    // The "type" text: "ops" or "presence".
    QString type() const;
    // The same text, for logging.
    QString caseName() const { return type(); }

    bool operator==(const ClientMessage &) const = default;

    // Throws WireError only where a nested value cannot be written.
    Json toJson() const;
    // Strict: every operation is read in full, so an upsert of an unknown item kind fails.
    static ClientMessage fromJson(const Json &json);
};

// A message from the room.
struct ServerMessage {
    // The greeting on a connection: the whole board and who is online, named and paired.
    struct Welcome {
        PartnerID partner = PartnerID::a; // sent along by the room; nothing reads it
        // With the deletions the room knows ("tombstones", written only when there are any): a
        // computer lays its unacknowledged batches over this board, and an edit the room refuses
        // as deleted must not come back there.
        Board board;
        std::vector<PartnerID> roster;
        SlotNames names;
        std::vector<PartnerID> paired{PartnerID::a, PartnerID::b};
        bool operator==(const Welcome &) const = default;
    };
    // A later change of who is online, named and paired.
    struct Roster {
        std::vector<PartnerID> online;
        SlotNames names;
        std::vector<PartnerID> paired{PartnerID::a, PartnerID::b};
        bool operator==(const Roster &) const = default;
    };
    // A batch the room passes on from its author.
    struct Ops {
        QUuid batchId;
        PartnerID author = PartnerID::a;
        std::vector<Op> ops;
        bool operator==(const Ops &) const = default;
    };
    // The room has taken this computer's batch.
    struct Ack {
        QUuid batchId;
        bool operator==(const Ack &) const = default;
    };
    struct Presence {
        PartnerID from = PartnerID::a;
        std::optional<NowPlaying> nowPlaying;
        std::optional<Here> here;
        Activity activity = Activity::idle;
        bool operator==(const Presence &) const = default;
    };
    struct Calendar {
        PartnerID slot = PartnerID::a;
        CalendarStatus status = CalendarStatus::notConnected;
        std::optional<CalendarDay> day;
        bool operator==(const Calendar &) const = default;
    };
    struct Thread {
        Date threadTiedAt;
        bool operator==(const Thread &) const = default;
    };
    struct Error {
        ServerErrorCode code;
        QString message;
        bool operator==(const Error &) const = default;
    };

    using Value = std::variant<Welcome, Roster, Ops, Ack, Presence, Calendar, Thread, Error>;
    Value value;

    template <typename T>
        requires std::is_constructible_v<Value, T>
    ServerMessage(T v) : value(std::move(v)) {}

    template <typename T>
    const T *as() const { return std::get_if<T>(&value); }

    // The "type" text: "welcome", "roster", "ops", "ack", "presence", "calendar", "thread" or "error".
    QString type() const;
    // The same text, for logging.
    QString caseName() const { return type(); }

    bool operator==(const ServerMessage &) const = default;

    // Throws WireError only where a nested value cannot be written. Nothing is filtered.
    Json toJson() const;
    // Throws WireError; an upsert of an unknown item kind in "ops" is skipped (the message is
    // still delivered, even with no operation left).
    static ServerMessage fromJson(const Json &json);
};

// Print the case and identifiers only, never a board, names or places.
QDebug operator<<(QDebug d, const ClientMessage &message);
QDebug operator<<(QDebug d, const ServerMessage &message);

} // namespace plinket
