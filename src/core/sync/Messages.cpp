/*
 * Converts the messages exchanged with the room between typed values and JSON. Writing starts from
 * an envelope with the version and the type text, to which the active case adds its keys; reading
 * turns the type text into an index and switches on it to fill the matching struct. The type
 * tables, the variant alternatives and the switch labels therefore have to keep one common order.
 * Small helpers hold the rules that several messages share, such as what an absent key means, and
 * a WireError thrown by any of them passes through uncaught, so no half-read message is returned.
 */
#include "core/sync/Messages.h"

#include "core/sync/TextLimits.h"

#include <algorithm>

namespace plinket {

namespace {

// The "type" texts, in the case order of each message type.
constexpr std::array<const char *, 2> kClientTypes{"ops", "presence"};
// The position counts in both directions: "ack" stands at 3, as Ack does in ServerMessage::Value
// and case 3 does in ServerMessage::fromJson. A type added or moved here has to take the same
// place in the other two.
constexpr std::array<const char *, 8> kServerTypes{"welcome", "roster", "ops", "ack", "presence", "calendar", "thread", "error"};

// Index of the "type" text among `types`; a missing or non-text "type" or any other text fails.
template <std::size_t N>
std::size_t readTag(const Json &json, const std::array<const char *, N> &types)
{
    Wire::requireObject(json, "message");
    const QString type = Wire::readString(json, "type");
    // The comparison is exact, so "Ops" is not "ops". The index returned is always below N, which
    // lets the callers' switches use default for their last case.
    for (std::size_t i = 0; i < N; ++i)
        if (type == QLatin1String(types[i]))
            return i;
    throw WireError(WireError::Kind::dataCorrupted, "type", "Cannot initialize from invalid value " + type.toStdString());
}

Json envelope(const char *type)
{
    Json out = Json::object();
    out["v"] = Wire::protocolVersion;
    out["type"] = type;
    return out;
}

// The deletions a board keeps in memory, which its JSON leaves out, as [{"itemId", "deletedAt"}]
// in identifier order. A list rather than an object keyed by identifier: the room may know
// thousands, and an ordered JSON object looks each key up as it is added.
Json tombstoneList(const QHash<QUuid, Date> &tombstones)
{
    // Hash iteration has no defined order, so the entries are copied out and sorted; equal sets of
    // deletions then give the same list each time.
    std::vector<Tombstone> sorted;
    sorted.reserve(std::size_t(tombstones.size()));
    for (auto it = tombstones.cbegin(); it != tombstones.cend(); ++it)
        sorted.push_back(Tombstone{it.key(), it.value()});
    std::sort(sorted.begin(), sorted.end(), [](const Tombstone &x, const Tombstone &y) { return x.itemId < y.itemId; });
    Json out = Json::array();
    for (const Tombstone &t : sorted) {
        Json entry = Json::object();
        entry["itemId"] = Wire::uuid(t.itemId);
        entry["deletedAt"] = Wire::time(t.deletedAt);
        out.push_back(std::move(entry));
    }
    return out;
}

// Absent or null: none. The latest time wins when an identifier comes twice.
QHash<QUuid, Date> readTombstones(const Json &json)
{
    QHash<QUuid, Date> out;
    const Json *list = Wire::optional(json, "tombstones");
    // Only absent or null ends here. Any other value that is not an array still fails below.
    if (!list)
        return out;
    for (const Json &element : Wire::requireArray(json, "tombstones")) {
        const Json &entry = Wire::requireObject(element, "tombstones");
        const QUuid id = Wire::readUuid(entry, "itemId");
        const Date at = Wire::readTime(entry, "deletedAt");
        // Entries may come in any order: times 5 and 9 for one identifier leave 9, whichever is
        // read first.
        const auto it = out.find(id);
        if (it == out.end())
            out.insert(id, at);
        else if (*it < at)
            *it = at;
    }
    return out;
}

// Takes the value itself, so that a single key and the elements of a list share one check; the key
// only serves to name the place in the error.
PartnerID asSlot(const Json &value, std::string_view key)
{
    const QString text = Wire::asString(value, key);
    if (const auto slot = enumFromString<PartnerID>(text))
        return *slot;
    throw WireError(WireError::Kind::dataCorrupted, std::string(key), "Cannot initialize PartnerID from invalid value " + text.toStdString());
}

PartnerID readSlot(const Json &json, std::string_view key)
{
    return asSlot(Wire::require(json, key), key);
}

Json slotText(PartnerID slot)
{
    return Wire::string(toString(slot));
}

// One unknown slot text fails the whole list, because asSlot throws instead of skipping the
// element.
std::vector<PartnerID> readSlots(const Json &json, std::string_view key)
{
    return Wire::readArray<PartnerID>(json, key, [key](const Json &e) { return asSlot(e, key); });
}

// "paired" absent or null means both slots are paired.
std::vector<PartnerID> readPaired(const Json &json)
{
    // An empty list is not the same as an absent one: it goes on to readSlots and means that no
    // slot is paired.
    if (!Wire::optional(json, "paired"))
        return {PartnerID::a, PartnerID::b};
    return readSlots(json, "paired");
}

// Absent or null gives two empty names, the counterpart of writeNames, which leaves the key out
// when there is no name to send.
SlotNames readNames(const Json &json)
{
    if (const Json *names = Wire::optional(json, "names"))
        return SlotNames::fromJson(*names);
    return {};
}

void writeNames(Json &out, const SlotNames &names)
{
    if (const auto wire = names.wireValue())
        out["names"] = wire->toJson();
}

Json slotList(const std::vector<PartnerID> &partners)
{
    return Wire::array(partners, slotText);
}

Json opList(const std::vector<Op> &ops)
{
    return Wire::array(ops, [](const Op &op) { return op.toJson(); });
}

// Absent and null both give none, but a value that is present goes to T::fromJson, and whatever
// that refuses fails the message instead of turning into none.
template <typename T>
std::optional<T> readOptionalValue(const Json &json, std::string_view key)
{
    if (const Json *value = Wire::optional(json, key))
        return T::fromJson(*value);
    return std::nullopt;
}

// Writes an explicit null where writeNames would drop the key; readOptionalValue reads both forms
// as none.
template <typename T>
Json valueOrNull(const std::optional<T> &value)
{
    return value ? value->toJson() : Json(nullptr);
}

// The presence keys both message types share: "nowPlaying" and "here" (null when none), "activity".
template <typename P>
void writePresence(Json &out, const P &presence)
{
    out["nowPlaying"] = valueOrNull(presence.nowPlaying);
    out["here"] = valueOrNull(presence.here);
    out["activity"] = Wire::string(toString(presence.activity));
}

// Fills only the shared keys. The server's "from" is left to its caller, since
// ClientMessage::Presence has no such field.
template <typename P>
void readPresence(const Json &json, P &presence)
{
    presence.nowPlaying = readOptionalValue<NowPlaying>(json, "nowPlaying");
    presence.here = readOptionalValue<Here>(json, "here");
    presence.activity = Wire::readEnum<Activity>(json, "activity", enumFromString<Activity>);
}

// One element of a server operation list: none for an upsert of an item kind this version does
// not know; anything else is read in full, and whatever that reading refuses fails the message.
std::optional<Op> readForwardCompatibleOp(const Json &element)
{
    const QString op = Wire::readString(element, "op");
    if (op == QLatin1String("upsert")) {
        // A missing "item", or one that is not an object, still fails; only an item whose kind
        // peekKind does not recognise is passed over.
        const Json &item = Wire::requireObject(Wire::require(element, "item"), "item");
        if (!BoardItem::peekKind(item))
            return std::nullopt;
    }
    return Op::fromJson(element);
}

// Keeps the order of the operations that remain: three elements with an unknown upsert in the
// middle give the first and the third. The result may be empty.
std::vector<Op> readForwardCompatibleOps(const Json &json)
{
    std::vector<Op> out;
    for (const Json &element : Wire::requireArray(json, "ops"))
        if (auto op = readForwardCompatibleOp(element))
            out.push_back(std::move(*op));
    return out;
}

} // namespace

// ---- SlotNames

SlotNames::SlotNames(const std::optional<QString> &a, const std::optional<QString> &b)
    : a(normalized(a))
    , b(normalized(b))
{
}

std::optional<QString> SlotNames::normalized(const std::optional<QString> &name)
{
    if (!name)
        return std::nullopt;
    // Trimmed before the cut too, so that leading blanks do not use up the 40 characters. If the
    // 40th character of the trimmed name is a space, the cut leaves it at the end and the second
    // trim brings the name to 39.
    const QString trimmed = name->trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    // Trimmed again after the cut, so a name read back reads as itself.
    return TextLimits::firstCharacters(trimmed, maxNameLength).trimmed();
}

void SlotNames::set(PartnerID slot, const std::optional<QString> &name)
{
    (slot == PartnerID::a ? a : b) = normalized(name);
}

std::optional<SlotNames> SlotNames::wireValue() const
{
    if (isEmpty())
        return std::nullopt;
    return *this;
}

Json SlotNames::toJson() const
{
    Json out = Json::object();
    if (a)
        out["a"] = Wire::string(*a);
    if (b)
        out["b"] = Wire::string(*b);
    return out;
}

SlotNames SlotNames::fromJson(const Json &json)
{
    Wire::requireObject(json, "names");
    // Goes through the normalising constructor, so a name that is too long is shortened and a
    // blank one becomes none; neither fails the message.
    return SlotNames(Wire::readOptionalString(json, "a"), Wire::readOptionalString(json, "b"));
}

size_t qHash(const SlotNames &names, size_t seed) noexcept
{
    // Presence is hashed beside the text because none and an empty text, which direct assignment
    // can store, compare as different although value_or gives both the same text.
    return qHashMulti(seed, names.a.has_value(), names.a.value_or(QString()), names.b.has_value(), names.b.value_or(QString()));
}

QDebug operator<<(QDebug d, const SlotNames &names)
{
    // Restores the caller's spacing on return, so nospace() does not carry over to what is printed
    // next.
    QDebugStateSaver saver(d);
    d.nospace() << "SlotNames(" << (names.a ? *names.a : QStringLiteral("none")) << ", "
                << (names.b ? *names.b : QStringLiteral("none")) << ")";
    return d;
}

// ---- ServerErrorCode

ServerErrorCode::ServerErrorCode(const QString &rawValue)
    : m_rawValue(rawValue)
{
    // Any text that matches none of these leaves m_kind at its initial value, Kind::other.
    if (rawValue == QLatin1String("limit_exceeded"))
        m_kind = Kind::limitExceeded;
    else if (rawValue == QLatin1String("bad_message"))
        m_kind = Kind::badMessage;
    else if (rawValue == QLatin1String("unauthorized"))
        m_kind = Kind::unauthorized;
}

// Sets the text without the constructor's lookup, so the kind stays other even for "unauthorized".
// Such a code still equals unauthorized(), as equality compares the text alone, and reading it
// back from JSON gives the known kind.
ServerErrorCode ServerErrorCode::other(const QString &text)
{
    ServerErrorCode code;
    code.m_rawValue = text;
    return code;
}

ServerErrorCode ServerErrorCode::fromJson(const Json &json)
{
    return ServerErrorCode(Wire::asString(json, "code"));
}

// Hashes the text alone, as equality does; adding the kind would let two equal codes hash
// differently.
size_t qHash(const ServerErrorCode &code, size_t seed) noexcept
{
    return qHash(code.rawValue(), seed);
}

QDebug operator<<(QDebug d, const ServerErrorCode &code)
{
    QDebugStateSaver saver(d);
    d.nospace() << "ServerErrorCode(" << code.rawValue() << ")";
    return d;
}

// ---- ClientMessage

QString ClientMessage::type() const
{
    return QString::fromLatin1(kClientTypes[value.index()]);
}

Json ClientMessage::toJson() const
{
    Json out = envelope(kClientTypes[value.index()]);
    if (const auto *m = as<Ops>()) {
        out["batchId"] = Wire::uuid(m->batchId);
        out["ops"] = opList(m->ops);
    } else if (const auto *m = as<Presence>()) {
        writePresence(out, *m);
    }
    return out;
}

ClientMessage ClientMessage::fromJson(const Json &json)
{
    // readTag has already refused unknown types, so default can only be index 1, "presence".
    switch (readTag(json, kClientTypes)) {
    case 0: {
        Ops m;
        m.batchId = Wire::readUuid(json, "batchId");
        m.ops = Wire::readArray<Op>(json, "ops", Op::fromJson);
        return m;
    }
    default: {
        Presence m;
        readPresence(json, m);
        return m;
    }
    }
}

// ---- ServerMessage

QString ServerMessage::type() const
{
    return QString::fromLatin1(kServerTypes[value.index()]);
}

Json ServerMessage::toJson() const
{
    Json out = envelope(kServerTypes[value.index()]);
    // Each alternative compiles only its own branch, since the others name fields it lacks. An
    // alternative without a branch would still compile and go out as a bare envelope.
    std::visit(
        [&out](const auto &m) {
            using T = std::decay_t<decltype(m)>;
            if constexpr (std::is_same_v<T, Welcome>) {
                out["partner"] = slotText(m.partner);
                out["board"] = m.board.toJson();
                out["roster"] = slotList(m.roster);
                out["paired"] = slotList(m.paired);
                writeNames(out, m.names);
                // Written beside the board, not inside it, and left out when empty; readTombstones
                // takes the absent key as no deletions.
                if (!m.board.tombstones.isEmpty())
                    out["tombstones"] = tombstoneList(m.board.tombstones);
            } else if constexpr (std::is_same_v<T, Roster>) {
                out["online"] = slotList(m.online);
                out["paired"] = slotList(m.paired);
                writeNames(out, m.names);
            } else if constexpr (std::is_same_v<T, Ops>) {
                out["batchId"] = Wire::uuid(m.batchId);
                out["author"] = slotText(m.author);
                out["ops"] = opList(m.ops);
            } else if constexpr (std::is_same_v<T, Ack>) {
                out["batchId"] = Wire::uuid(m.batchId);
            } else if constexpr (std::is_same_v<T, Presence>) {
                out["from"] = slotText(m.from);
                writePresence(out, m);
            } else if constexpr (std::is_same_v<T, Calendar>) {
                out["slot"] = slotText(m.slot);
                out["status"] = Wire::string(toString(m.status));
                // A missing day goes out as null, so the key is present in every calendar message.
                out["day"] = valueOrNull(m.day);
            } else if constexpr (std::is_same_v<T, Thread>) {
                out["threadTiedAt"] = Wire::time(m.threadTiedAt);
            } else if constexpr (std::is_same_v<T, Error>) {
                out["code"] = m.code.toJson();
                out["message"] = Wire::string(m.message);
            }
        },
        value);
    return out;
}

ServerMessage ServerMessage::fromJson(const Json &json)
{
    switch (readTag(json, kServerTypes)) {
    case 0: {
        Welcome m;
        m.partner = readSlot(json, "partner");
        m.board = Board::fromJson(Wire::require(json, "board"));
        m.roster = readSlots(json, "roster");
        m.names = readNames(json);
        m.paired = readPaired(json);
        // Has to come after the board is read: assigning m.board replaces the whole value, and
        // deletions stored earlier would be lost with it.
        m.board.tombstones = readTombstones(json);
        return m;
    }
    case 1: {
        Roster m;
        m.online = readSlots(json, "online");
        m.names = readNames(json);
        m.paired = readPaired(json);
        return m;
    }
    case 2: {
        Ops m;
        m.batchId = Wire::readUuid(json, "batchId");
        m.author = readSlot(json, "author");
        // Unlike ClientMessage::fromJson, this passes over upserts of unknown kinds, so the batch
        // may hold fewer operations than were sent, while its identifier and author stay as
        // received.
        m.ops = readForwardCompatibleOps(json);
        return m;
    }
    case 3:
        return Ack{Wire::readUuid(json, "batchId")};
    case 4: {
        Presence m;
        m.from = readSlot(json, "from");
        readPresence(json, m);
        return m;
    }
    case 5: {
        Calendar m;
        m.slot = readSlot(json, "slot");
        m.status = Wire::readEnum<CalendarStatus>(json, "status", enumFromString<CalendarStatus>);
        m.day = readOptionalValue<CalendarDay>(json, "day");
        return m;
    }
    case 6:
        return Thread{Wire::readTime(json, "threadTiedAt")};
    // Index 7, "error", the only one left once readTag has returned.
    default: {
        Error m;
        // An unfamiliar code text does not fail the message; it arrives as Kind::other with its
        // text kept.
        m.code = ServerErrorCode::fromJson(Wire::require(json, "code"));
        m.message = Wire::readString(json, "message");
        return m;
    }
    }
}

QDebug operator<<(QDebug d, const ClientMessage &message)
{
    QDebugStateSaver saver(d);
    d.nospace() << "ClientMessage(" << message.type();
    // A batch shows its identifier and the number of operations, never their contents; a presence
    // prints its type alone.
    if (const auto *m = message.as<ClientMessage::Ops>())
        d << " " << m->batchId.toString(QUuid::WithoutBraces) << ", " << m->ops.size() << " ops";
    d << ")";
    return d;
}

QDebug operator<<(QDebug d, const ServerMessage &message)
{
    QDebugStateSaver saver(d);
    d.nospace() << "ServerMessage(" << message.type();
    // Types without a branch here print only their name, which keeps boards, names and days out of
    // the log. For an error the code is printed but not the message text.
    if (const auto *m = message.as<ServerMessage::Ops>())
        d << " " << m->batchId.toString(QUuid::WithoutBraces) << " by " << m->author << ", " << m->ops.size() << " ops";
    else if (const auto *m = message.as<ServerMessage::Ack>())
        d << " " << m->batchId.toString(QUuid::WithoutBraces);
    else if (const auto *m = message.as<ServerMessage::Error>())
        d << " " << m->code.rawValue();
    d << ")";
    return d;
}

} // namespace plinket
