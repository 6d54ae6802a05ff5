#pragma once

// The pairing side of the room: couples, their tokens, invite links, join codes, names, leaving,
// and claiming an invite or a code. Failures are thrown as PairingFailure, which carries the
// HTTP status and the error code the apps read.

#include "InvitePage.h"
#include "RoomClock.h"
#include "RoomRateLimiter.h"
#include "RoomStorage.h"
#include "core/board/Wire.h"

#include <QString>
#include <QUrl>

#include <exception>
#include <functional>
#include <optional>

namespace plinket {

class PairingFailure : public std::exception {
public:
    PairingFailure(int status, const char *code, QString message, Json extra = Json())
        : m_status(status), m_code(code), m_message(std::move(message)), m_extra(std::move(extra))
    {
    }
    int status() const { return m_status; }
    const char *code() const { return m_code; }
    const QString &message() const { return m_message; }
    const Json &extra() const { return m_extra; }
    const char *what() const noexcept override { return m_code; }

private:
    int m_status;
    const char *m_code;
    QString m_message;
    Json m_extra;
};

// Who made a request, as proved by a current couple token.
struct RoomCaller {
    QString coupleId;
    PartnerID slot = PartnerID::a;
    QByteArray tokenHash;
    // The token text itself, kept only to answer a claim that changes nothing; never logged.
    QString rawToken;
};

class PairingService {
public:
    struct Options {
        // Scheme, host and port under which invite pages are reached ("/for/…" is appended).
        QUrl publicOrigin;
        std::int64_t inviteLifetimeMs = 365LL * 24 * 3600 * 1000;
        std::int64_t codeLifetimeMs = 10 * 60 * 1000;
        RoomRateLimiter::Limits codeClaimLimits;
        // New couples one address may start in an hour.
        int couplesPerHour = 20;
        // The secret of the join codes' keyed digests.
        QByteArray codeKey;
    };

    PairingService(RoomStorage &storage, RoomClock clock, Options options);

    void setPublicOrigin(const QUrl &origin) { m_options.publicOrigin = origin; }

    // Called after a couple's tokens, names or paired places changed and were committed.
    std::function<void(const QString &coupleId)> coupleChanged;
    // Called after a claim filled the second place of a couple for the first time.
    std::function<void(const QString &coupleId)> pairCompleted;
    // Whether someone of that place is connected to the room right now.
    std::function<bool(const QString &coupleId, PartnerID slot)> isOnline;

    // The caller of a couple request: the "Authorization" header must hold "Bearer " and a
    // current token of that couple.
    std::optional<RoomCaller> authenticate(QByteArrayView authorization, const QString &coupleId);
    // The same for a token of any couple.
    std::optional<RoomCaller> authenticate(QByteArrayView authorization);
    // The same on any storage of the room's database (for the event threads).
    static std::optional<RoomCaller> authenticate(RoomStorage &storage, QByteArrayView authorization,
                                                  const QString &coupleId);

    // `clientAddress` is the caller's addressKey.
    Json createCouple(const Json &body, const QString &clientAddress);
    Json mintLink(const RoomCaller &caller, const Json &body);
    void resetLinks(const RoomCaller &caller);
    Json createCode(const RoomCaller &caller, const Json &body);
    void setName(const RoomCaller &caller, const Json &body);
    void leave(const RoomCaller &caller);
    void releasePartner(const RoomCaller &caller);
    // {"coupleId"} of a live invite, so that a computer on a board can tell that board's link from
    // another's before it claims anything (holding the link is enough to join that board anyway).
    Json inviteBoard(const QString &inviteId);
    Json claimInvite(const QString &inviteId, const Json &body, const std::optional<RoomCaller> &bearer);
    Json claimCode(const QString &code, const Json &body, const std::optional<RoomCaller> &bearer,
                   const QString &clientAddress);
    // One of the caller's couple's join codes as it stands: {"code", "expiresAt", "slot"} while it
    // can still be claimed, else the claim's error (used, timed out, or no such code of theirs).
    Json codeState(const RoomCaller &caller, const QString &code);

    // Whether an invite page for this identifier should offer to open the app.
    InvitePage::Kind inviteState(const QString &inviteId);

    // The board of a new couple.
    static StoredBoard emptyBoard(std::int64_t now);

private:
    struct JoinRequest {
        QString deviceId;
        QString name;
        std::optional<PartnerID> as;
    };
    static JoinRequest joinRequest(const Json &body);
    // `offered` is the place a code was made for, preferred while it is free.
    Json join(RoomCouple couple, const JoinRequest &request, const std::optional<RoomCaller> &bearer,
              std::optional<PartnerID> offered, const std::function<void(std::int64_t now, bool newDevice)> &consume);
    // A link that can be claimed now; throws its claim's error otherwise.
    RoomInvite liveInvite(const QString &inviteId);
    Json newInvite(const RoomCouple &couple, PartnerID maker, std::int64_t now);
    QString issueToken(RoomSlot &slot, const QString &coupleId, PartnerID p);
    RoomCouple requireCouple(const QString &id);
    void applyName(const RoomCaller &caller, const Json &body, bool required);
    void notify(const QString &coupleId);

    RoomStorage &m_storage;
    RoomClock m_clock;
    Options m_options;
    RoomRateLimiter m_codeClaims;
    AddressQuota m_creations;
};

} // namespace plinket
