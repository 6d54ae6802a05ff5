/*
 * Starts boards for two, lets computers into them by link or six-digit code, and checks the bearer
 * token they present afterwards. Tokens, links and codes go out as text in a reply while storage
 * is given digests of them, so text that comes back is digested again before it is looked up or
 * compared. claimInvite() and claimCode() first establish that the claim is good, then share
 * join(), which picks the place, issues its token and marks the link or code in the same
 * transaction. Methods that change a place of an existing couple alter a copy, write it with
 * updateSlot() and then call notify().
 */
#include "PairingService.h"

#include "RoomSecrets.h"
#include "RoomText.h"
#include "core/sync/CoupleToken.h"
#include "core/sync/PlinketCoreError.h"

#include <QLoggingCategory>
#include <QUrlQuery>

namespace plinket {

// Messages in this category carry no names, identifiers, codes or tokens; keep it so when adding
// one.
Q_LOGGING_CATEGORY(lcPairing, "com.vellumworks.plinket.room.pairing")

namespace {

// These bound the raw input. Device ids and names are measured in UTF-16 units after conversion,
// the authorization header in bytes; a name is measured before RoomText::displayName() works on
// it.
constexpr qsizetype kMaxDeviceIdLength = 128;
constexpr qsizetype kMaxNameInputLength = 1000;
constexpr qsizetype kMaxAuthorizationLength = 512;

// Returns the failure instead of throwing it, so that the throw stays visible at the place that
// refuses.
PairingFailure badRequest(const QString &message)
{
    return PairingFailure(400, "bad_request", message);
}

// An optional text member of a request body, refused when it is not text or far too long.
QString optionalText(const Json &body, const char *key, qsizetype maxLength)
{
    // A missing member and an explicit null both come back as an empty string, so callers can't
    // tell them from an empty text.
    const auto it = body.find(key);
    if (it == body.end() || it->is_null())
        return {};
    if (!it->is_string())
        throw badRequest(QStringLiteral("\"%1\" must be text").arg(QLatin1StringView(key)));
    const QString text = QString::fromStdString(it->get<std::string>());
    if (text.size() > maxLength)
        throw badRequest(QStringLiteral("\"%1\" is too long").arg(QLatin1StringView(key)));
    return text;
}

// Six ASCII digits: the only text a join code is made of.
bool isJoinCode(const QString &code)
{
    // The range test is deliberately narrow: QChar::isDigit() would also accept the decimal digits
    // of other scripts.
    bool digits = code.size() == RoomSecrets::joinCodeLength;
    for (const QChar c : code)
        digits = digits && c >= u'0' && c <= u'9';
    return digits;
}

Json slotText(PartnerID p)
{
    return Wire::string(toString(p));
}

// Declared ahead because authenticate() calls it before its definition. Both unnamed namespace
// blocks are the same namespace within one source file, so this names the function defined further
// down.
std::optional<RoomCaller> authenticateOn(RoomStorage &storage, QByteArrayView authorization);

} // namespace

// The limiters read m_options, not the parameter, which has been moved from by then. This relies
// on m_options being declared before them in the class, as members are initialised in declaration
// order. The creation quota counts over 3,600,000 ms, one hour.
PairingService::PairingService(RoomStorage &storage, RoomClock clock, Options options)
    : m_storage(storage)
    , m_clock(std::move(clock))
    , m_options(std::move(options))
    , m_codeClaims(m_options.codeClaimLimits)
    , m_creations(m_options.couplesPerHour, 3'600'000)
{
}

// The board is stored as serialized text, so its starting members are written here once, with the
// creation time as its first update time.
StoredBoard PairingService::emptyBoard(std::int64_t now)
{
    Json board = Json::object();
    board["v"] = Wire::protocolVersion;
    board["background"] = "butter";
    board["updatedAt"] = now;
    board["items"] = Json::array();
    return StoredBoard{Wire::dump(board), {}, 0};
}

std::optional<RoomCaller> PairingService::authenticate(QByteArrayView authorization)
{
    return authenticateOn(m_storage, authorization);
}

// A good token of another couple gets the same empty answer as a bad one, so the caller learns
// nothing about which it was.
std::optional<RoomCaller> PairingService::authenticate(RoomStorage &storage, QByteArrayView authorization,
                                                       const QString &coupleId)
{
    auto caller = authenticateOn(storage, authorization);
    if (!caller || caller->coupleId != coupleId)
        return std::nullopt;
    return caller;
}

namespace {

// Finds the one place a token claims to be for and compares digests there. A place keeps a single
// digest, so issuing a new token for it ends the previous one, and a place whose digest was reset
// by leave() accepts none.
std::optional<RoomCaller> authenticateOn(RoomStorage &storage, QByteArrayView authorization)
{
    const QByteArray header = authorization.toByteArray().trimmed();
    // Seven is the length of the scheme with its space, matched in any letter case. Trimming comes
    // first, so a header with the scheme and no token shrinks to six bytes and is refused here.
    if (header.size() < 7 || header.left(7).toLower() != "bearer ")
        return std::nullopt;
    if (header.size() > kMaxAuthorizationLength)
        return std::nullopt;
    std::optional<CoupleToken> token;
    try {
        // The constructor throws on text that is not a token. That is caught so that a malformed
        // token is an ordinary refusal rather than an error of the request.
        token.emplace(QString::fromUtf8(header.mid(7)));
    } catch (const PlinketCoreError &) {
        return std::nullopt;
    }
    const auto couple = storage.couple(token->coupleId());
    if (!couple)
        return std::nullopt;
    const QByteArray hash = RoomSecrets::digest(token->raw());
    const auto &current = couple->slot(token->partner()).tokenHash;
    if (!current || !RoomSecrets::constantTimeEquals(*current, hash))
        return std::nullopt;
    return RoomCaller{couple->id, token->partner(), hash, token->raw()};
}

} // namespace

std::optional<RoomCaller> PairingService::authenticate(QByteArrayView authorization, const QString &coupleId)
{
    auto caller = authenticate(authorization);
    if (!caller || caller->coupleId != coupleId)
        return std::nullopt;
    return caller;
}

// Hands out a copy: changes to it reach storage only through updateSlot().
RoomCouple PairingService::requireCouple(const QString &id)
{
    auto couple = m_storage.couple(id);
    if (!couple)
        throw PairingFailure(404, "not_found", QStringLiteral("no such board"));
    return *couple;
}

// Puts the new digest into the slot it is given, but stores nothing; the caller must write that
// slot. The returned text cannot be recovered from the digest, so it has to go into the reply.
QString PairingService::issueToken(RoomSlot &slot, const QString &coupleId, PartnerID p)
{
    const QString raw = QStringLiteral("pk1.%1.%2.%3").arg(coupleId, toString(p), RoomSecrets::newTokenSecret());
    slot.tokenHash = RoomSecrets::digest(raw);
    return raw;
}

// The digest covers the whole identifier, slug included, so both parts must come back unchanged.
// With the slug mia the path is /for/mia and the query holds mia~ followed by the key. A later
// change of name leaves links already handed out working, as their slug is part of what was
// digested.
Json PairingService::newInvite(const RoomCouple &couple, PartnerID maker, std::int64_t now)
{
    const QString slug = RoomText::slug(couple.slot(maker).name);
    const QString id = slug + u'~' + RoomSecrets::newInviteKey();
    RoomInvite invite;
    invite.idHash = RoomSecrets::digest(id);
    invite.coupleId = couple.id;
    invite.createdAt = now;
    invite.expiresAt = now + m_options.inviteLifetimeMs;
    m_storage.insertInvite(invite);

    QUrl url = m_options.publicOrigin;
    url.setPath(QStringLiteral("/for/") + slug);
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("i"), id);
    url.setQuery(query);

    Json out = Json::object();
    out["id"] = id.toStdString();
    out["url"] = url.toString(QUrl::FullyEncoded).toStdString();
    out["expiresAt"] = invite.expiresAt;
    return out;
}

// Called after the change has been written, so that a listener reading storage sees the new state.
// The callback may be unset.
void PairingService::notify(const QString &coupleId)
{
    if (coupleChanged)
        coupleChanged(coupleId);
}

Json PairingService::createCouple(const Json &body, const QString &clientAddress)
{
    const std::int64_t now = m_clock();
    // The quota is asked before the body is looked at, so an address over its limit gets 429
    // whatever it sent.
    if (!m_creations.take(clientAddress, now))
        throw PairingFailure(429, "rate_limited", QStringLiteral("this computer has started many boards this hour; wait a little"));
    RoomCouple couple;
    couple.id = QString::fromStdString(Wire::uuidText(QUuid::createUuid()));
    couple.createdAt = now;
    couple.a.deviceId = optionalText(body, "deviceId", kMaxDeviceIdLength);
    couple.a.name = RoomText::displayName(optionalText(body, "name", kMaxNameInputLength));
    const QString token = issueToken(couple.a, couple.id, PartnerID::a);

    Json invite;
    // One transaction for both, so that a board is not left in storage without its first link.
    m_storage.transaction([&] {
        m_storage.insertCouple(couple, emptyBoard(now));
        invite = newInvite(couple, PartnerID::a, now);
    });
    qCInfo(lcPairing) << "a new board was started";

    Json out = Json::object();
    out["coupleId"] = couple.id.toStdString();
    out["token"] = token.toStdString();
    out["invite"] = invite;
    return out;
}

// Shared by setName(), where the name must be present as text, and by mintLink() and createCode(),
// where it is an extra. An empty result is ignored for those two, but setName() lets it through
// and so can clear a name.
void PairingService::applyName(const RoomCaller &caller, const Json &body, bool required)
{
    const auto it = body.find("name");
    if (required && (it == body.end() || !it->is_string()))
        throw badRequest(QStringLiteral("\"name\" is required"));
    if (it == body.end() || it->is_null())
        return;
    const QString name = RoomText::displayName(optionalText(body, "name", kMaxNameInputLength));
    if (!required && name.isEmpty())
        return;
    RoomCouple couple = requireCouple(caller.coupleId);
    RoomSlot &slot = couple.slot(caller.slot);
    // An unchanged name is neither written nor announced, so repeating a request does not wake the
    // listeners.
    if (slot.name == name)
        return;
    slot.name = name;
    m_storage.updateSlot(couple.id, caller.slot, slot);
    notify(couple.id);
}

Json PairingService::mintLink(const RoomCaller &caller, const Json &body)
{
    applyName(caller, body, false);
    // Read after applyName(), so that the link's slug is made from a name sent in this same
    // request.
    const RoomCouple couple = requireCouple(caller.coupleId);
    Json out = Json::object();
    out["link"] = newInvite(couple, caller.slot, m_clock());
    return out;
}

void PairingService::resetLinks(const RoomCaller &caller)
{
    m_storage.revokeInvites(caller.coupleId);
    qCInfo(lcPairing) << "invite links were replaced";
}

Json PairingService::createCode(const RoomCaller &caller, const Json &body)
{
    applyName(caller, body, false);
    const std::int64_t now = m_clock();
    RoomCode code;
    code.coupleId = caller.coupleId;
    // The code is made for the other place; join() prefers that place while it is free.
    code.slot = other(caller.slot);
    code.createdAt = now;
    code.expiresAt = now + m_options.codeLifetimeMs;
    // A million codes and very few live at once: a handful of draws always finds a free one.
    QString digits;
    // Each draw is checked by its keyed digest against the codes still live at this moment. The
    // loop gives up after the 51st taken draw, since attempt counts from 0.
    for (int attempt = 0;; ++attempt) {
        digits = RoomSecrets::newJoinCode();
        code.code = RoomSecrets::codeDigest(m_options.codeKey, digits);
        if (!m_storage.hasLiveCode(code.code, now))
            break;
        if (attempt == 50)
            throw PairingFailure(503, "busy", QStringLiteral("no join code is free just now"));
    }
    m_storage.insertCode(code);
    Json out = Json::object();
    out["code"] = digits.toStdString();
    out["expiresAt"] = code.expiresAt;
    out["slot"] = slotText(code.slot);
    return out;
}

void PairingService::setName(const RoomCaller &caller, const Json &body)
{
    applyName(caller, body, true);
}

// Clearing the digest ends the token at once. With the device id kept, join() recognises the
// computer later and answers "rejoined" instead of "joined".
void PairingService::leave(const RoomCaller &caller)
{
    RoomCouple couple = requireCouple(caller.coupleId);
    RoomSlot &slot = couple.slot(caller.slot);
    // The device stays on record so that it can come back through the couple's link.
    slot.tokenHash.reset();
    slot.name.clear();
    m_storage.updateSlot(couple.id, caller.slot, slot);
    qCInfo(lcPairing) << "a computer left its board";
    notify(couple.id);
}

void PairingService::releasePartner(const RoomCaller &caller)
{
    RoomCouple couple = requireCouple(caller.coupleId);
    const PartnerID partner = other(caller.slot);
    // Their computers are forgotten too: the couple's link brings them back as new ones.
    couple.slot(partner) = RoomSlot();
    m_storage.updateSlot(couple.id, partner, couple.slot(partner));
    qCInfo(lcPairing) << "a partner was let go";
    notify(couple.id);
}

// Checks the body without touching storage. An absent or empty "as" leaves the choice to join();
// other text that names no place is refused instead of being ignored.
PairingService::JoinRequest PairingService::joinRequest(const Json &body)
{
    JoinRequest request;
    request.deviceId = optionalText(body, "deviceId", kMaxDeviceIdLength);
    request.name = RoomText::displayName(optionalText(body, "name", kMaxNameInputLength));
    const QString as = optionalText(body, "as", 8);
    if (!as.isEmpty()) {
        request.as = enumFromString<PartnerID>(as);
        if (!request.as)
            throw badRequest(QStringLiteral("\"as\" must be \"a\" or \"b\""));
    }
    return request;
}

// Works on its own copy of the couple and settles the claim in a fixed order: a caller who is
// already in, a place for the others, a new token, the write, the announcements. consume is the
// claim's own marking step; it runs only if a place was assigned, so the "already" and
// "choose_person" outcomes leave a code unspent.
Json PairingService::join(RoomCouple couple, const JoinRequest &request, const std::optional<RoomCaller> &bearer,
                          std::optional<PartnerID> offered, const std::function<void(std::int64_t, bool)> &consume)
{
    // Reads the couple by reference when called, so it must run after the changes. partnerName is
    // the name at the other place, not the claimer's.
    const auto reply = [&](const QString &token, PartnerID slot, const char *status) {
        Json out = Json::object();
        out["token"] = token.toStdString();
        out["coupleId"] = couple.id.toStdString();
        out["partnerName"] = couple.slot(other(slot)).name.toStdString();
        out["slot"] = slotText(slot);
        out["status"] = status;
        return out;
    };

    // This computer already holds a current token of the couple: nothing changes.
    if (bearer && bearer->coupleId == couple.id) {
        if (!request.name.isEmpty() && couple.slot(bearer->slot).name != request.name) {
            couple.slot(bearer->slot).name = request.name;
            m_storage.updateSlot(couple.id, bearer->slot, couple.slot(bearer->slot));
            notify(couple.id);
        }
        // The token has to come from the request itself, as storage has only its digest.
        return reply(bearer->rawToken, bearer->slot, "already");
    }

    std::optional<PartnerID> known;
    // An empty id is skipped, because it would match a place that has no device on record.
    if (!request.deviceId.isEmpty()) {
        for (const PartnerID p : allCases<PartnerID>())
            if (couple.slot(p).deviceId == request.deviceId) {
                known = p;
                break;
            }
    }

    // "as" says which person this is when both places are taken; while a place is free it names
    // nobody's place, so that a link or a code can never take the place of someone who holds one.
    const bool bothTaken = couple.a.isPaired() && couple.b.isPaired();
    // A device on record goes back to its own place before the offered one is considered: if a
    // code was made for b but the device is known at a, the claim lands on a. That holds even if a
    // is still paired, and the token held there is then replaced.
    PartnerID target;
    if (bothTaken && request.as) {
        target = *request.as;
    } else if (known) {
        target = *known;
    } else if (offered && !couple.slot(*offered).isPaired()) {
        target = *offered;
    } else if (!couple.a.isPaired()) {
        target = PartnerID::a;
    } else if (!couple.b.isPaired()) {
        target = PartnerID::b;
    } else {
        Json names = Json::object();
        for (const PartnerID p : allCases<PartnerID>())
            if (!couple.slot(p).name.isEmpty())
                names[toString(p).toStdString()] = couple.slot(p).name.toStdString();
        // The person asking is more likely the one not connected, so a is suggested only when b is
        // online and a is not. If both or neither are online, or isOnline is unset, it stays b.
        PartnerID suggested = PartnerID::b;
        if (isOnline && isOnline(couple.id, PartnerID::b) && !isOnline(couple.id, PartnerID::a))
            suggested = PartnerID::a;
        Json extra = Json::object();
        extra["names"] = names;
        extra["suggested"] = slotText(suggested);
        throw PairingFailure(409, "choose_person", QStringLiteral("both places are taken; say which one is you"), extra);
    }

    const bool wasPairComplete = bothTaken;
    RoomSlot &slot = couple.slot(target);
    // An unknown device compares as different from any place, so it counts as new. A known device
    // that picks the other place with "as" counts as new there too.
    const bool newDevice = known != target;
    // Worked out before issueToken() changes the slot. An unknown device gets "joined" at a free
    // place and "rejoined" at one that was taken.
    const char *status = (slot.isPaired() || !newDevice) ? "rejoined" : "joined";
    const QString token = issueToken(slot, couple.id, target);
    slot.deviceId = request.deviceId;
    if (!request.name.isEmpty())
        slot.name = request.name;
    // Another place that this device held before is no longer its own.
    if (!request.deviceId.isEmpty() && couple.slot(other(target)).deviceId == request.deviceId
        && !couple.slot(other(target)).isPaired())
        couple.slot(other(target)).deviceId.clear();

    const std::int64_t now = m_clock();
    // Both places are written because the other one may just have lost its device id. The marking
    // step runs inside the transaction, so that a new token and a spent code are committed
    // together.
    m_storage.transaction([&] {
        for (const PartnerID p : allCases<PartnerID>())
            m_storage.updateSlot(couple.id, p, couple.slot(p));
        consume(now, newDevice);
    });
    qCInfo(lcPairing) << "a computer" << status << "its board";
    notify(couple.id);
    // Compares with the state before the claim, so taking over a place in a full pair does not
    // report a completed pair again.
    if (!wasPairComplete && couple.a.isPaired() && couple.b.isPaired() && pairCompleted)
        pairCompleted(couple.id);
    return reply(token, target, status);
}

// Text that has no invite's form is refused without a lookup. A revoked link and an expired one
// give the same 410, and a link counts as expired from the very millisecond of expiresAt.
RoomInvite PairingService::liveInvite(const QString &inviteId)
{
    const auto notFound = [] {
        return PairingFailure(404, "invite_not_found", QStringLiteral("no board has this link"));
    };
    if (!RoomText::isInviteId(inviteId))
        throw notFound();
    const auto invite = m_storage.invite(RoomSecrets::digest(inviteId));
    if (!invite)
        throw notFound();
    if (invite->revoked || m_clock() >= invite->expiresAt)
        throw PairingFailure(410, "invite_expired", QStringLiteral("this link was replaced"));
    return *invite;
}

Json PairingService::inviteBoard(const QString &inviteId)
{
    Json out = Json::object();
    out["coupleId"] = liveInvite(inviteId).coupleId.toStdString();
    return out;
}

Json PairingService::claimInvite(const QString &inviteId, const Json &body, const std::optional<RoomCaller> &bearer)
{
    // The body is checked before the link, so a malformed body gets 400 even when the link is
    // dead.
    const JoinRequest request = joinRequest(body);
    const RoomInvite invite = liveInvite(inviteId);
    const auto couple = m_storage.couple(invite.coupleId);
    if (!couple)
        throw PairingFailure(404, "invite_not_found", QStringLiteral("no board has this link"));
    // A couple's link is theirs to hand out: it brings any computer of either of them, as often as
    // they like, until they replace it. Once both places are taken the claimer says whose it is.
    return join(*couple, request, bearer, std::nullopt, [&](std::int64_t now, bool newDevice) {
        // The mark is only a record: liveInvite() looks at revocation and expiry, so a used link
        // can be claimed again.
        if (newDevice)
            m_storage.markInviteUsed(invite.idHash, now);
    });
}

Json PairingService::claimCode(const QString &code, const Json &body, const std::optional<RoomCaller> &bearer,
                               const QString &clientAddress)
{
    const JoinRequest request = joinRequest(body);
    const std::int64_t now = m_clock();
    if (m_codeClaims.isLimited(clientAddress, now))
        throw PairingFailure(429, "rate_limited", QStringLiteral("too many wrong codes; wait a little"));
    // Counts a wrong, used or expired code against the address before building the error. Body
    // errors and the "choose_person" answer don't pass through here, so choosing a person and
    // trying again costs no attempt.
    const auto refuse = [&](int status, const char *errorCode, const QString &message) {
        m_codeClaims.recordFailure(clientAddress, now);
        return PairingFailure(status, errorCode, message);
    };

    const bool sixDigits = isJoinCode(code);
    // Text that is not six digits skips the digest and the lookup but still ends in the counted
    // 404 below.
    const QString digest = sixDigits ? RoomSecrets::codeDigest(m_options.codeKey, code) : QString();
    auto found = sixDigits ? m_storage.latestCode(digest) : std::nullopt;
    if (found && !RoomSecrets::constantTimeEquals(found->code.toLatin1(), digest.toLatin1()))
        found.reset();
    if (!found)
        throw refuse(404, "code_not_found", QStringLiteral("no board has this code"));
    if (found->usedAt)
        throw refuse(410, "code_used", QStringLiteral("this code has been used"));
    // The end is exclusive: a code made at 1,000,000 with a lifetime of 600,000 ms can be claimed
    // at 1,599,999 and is refused at 1,600,000. A code both used and past its time is reported as
    // used, since that is tested first.
    if (now >= found->expiresAt)
        throw refuse(410, "code_expired", QStringLiteral("this code has timed out"));
    const auto couple = m_storage.couple(found->coupleId);
    if (!couple)
        throw refuse(404, "code_not_found", QStringLiteral("no board has this code"));
    // Unlike a link, a code is spent by a known device as well, so the flag for a new device is
    // ignored.
    return join(*couple, request, bearer, found->slot,
                [&](std::int64_t at, bool) { m_storage.markCodeUsed(found->rowId, at); });
}

// Applies the same tests in the same order as claimCode(), but neither spends the code nor counts
// a failure.
Json PairingService::codeState(const RoomCaller &caller, const QString &code)
{
    const auto notFound = [] { return PairingFailure(404, "code_not_found", QStringLiteral("no board has this code")); };
    if (!isJoinCode(code))
        throw notFound();
    // Another couple's code is answered as one that does not exist.
    const auto found = m_storage.latestCode(RoomSecrets::codeDigest(m_options.codeKey, code));
    if (!found || found->coupleId != caller.coupleId)
        throw notFound();
    if (found->usedAt)
        throw PairingFailure(410, "code_used", QStringLiteral("this code has been used"));
    if (m_clock() >= found->expiresAt)
        throw PairingFailure(410, "code_expired", QStringLiteral("this code has timed out"));
    Json out = Json::object();
    out["code"] = code.toStdString();
    out["expiresAt"] = found->expiresAt;
    out["slot"] = slotText(found->slot);
    return out;
}

// Repeats the tests of liveInvite() as a state instead of an exception. The two must agree, or the
// page would offer to open a link that the claim then refuses.
InvitePage::Kind PairingService::inviteState(const QString &inviteId)
{
    if (!RoomText::isInviteId(inviteId))
        return InvitePage::Kind::unknown;
    const auto invite = m_storage.invite(RoomSecrets::digest(inviteId));
    if (!invite)
        return InvitePage::Kind::unknown;
    return (invite->revoked || m_clock() >= invite->expiresAt) ? InvitePage::Kind::replaced : InvitePage::Kind::live;
}

} // namespace plinket
