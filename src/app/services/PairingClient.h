#pragma once

// The room's pairing API: creating a couple, its invite link and join codes, names, leaving, the
// handoff question and claiming an invite or a code. A small value holding the server URL, this
// computer's device identifier and the shared network manager; the app model makes one whenever
// it needs one and awaits one operation. Each operation is one request; nothing is kept, cached
// or retried.
//
// Every operation but handoff() throws PairingClient::Failure and never anything else. Each takes
// a CancelToken: cancelling it aborts the request, which then fails as `offline` (handoff: no
// invite). Every request carries answers or headers that hold a token or an invite identifier, so
// none is sent to a server URL that TokenSafety refuses (that fails as `offline` too), and none
// follows a redirect to another origin. Logs (category "com.vellumworks.plinket.pairing") name the
// operation and the error code or status, never a token, an invite identifier or a code.
//
// Operations run on the thread of the network manager (the main thread in the app); the client
// itself may be copied and used from any coroutine there. Each operation works on its own copy,
// so the client may go away while a request runs.

#include "core/board/Vocabulary.h"
#include "core/sync/Sleeping.h"

#include <QCoreApplication>
#include <QDebug>
#include <QNetworkAccessManager>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <exception>
#include <map>
#include <optional>
#include <string>

namespace plinket {

class PairingClient {
    Q_DECLARE_TR_FUNCTIONS(PairingClient)

public:
    // The couple's invite link.
    struct Invite {
        QString id; // slug, "~", key
        QString url; // the share link as the room made it
        double expiresAt = 0; // not used further

        bool operator==(const Invite &) const = default;
    };

    struct CreatedCouple {
        QString coupleId;
        QString token; // the couple token text, opaque here
        Invite invite;

        bool operator==(const CreatedCouple &) const = default;
    };

    struct ShareCode {
        QString code; // six digits
        double expiresAt = 0; // milliseconds since 1970
        QString slot; // the room's text, unchanged

        bool operator==(const ShareCode &) const = default;
    };

    struct Joined {
        enum class Status { joined, rejoined, already };

        QString token;
        QString coupleId;
        QString partnerName;
        PartnerID slot = PartnerID::a;
        Status status = Status::joined;

        bool operator==(const Joined &) const = default;
    };

    // Both places of the couple are taken: the claimer says which of them this computer is.
    struct People {
        std::map<PartnerID, QString> names; // only "a" and "b" of the room's names
        PartnerID suggested = PartnerID::b;

        bool operator==(const People &) const = default;
    };

    class Failure : public std::exception {
    public:
        enum class Kind {
            choosePerson,
            server,
            linkUsed,
            linkExpired,
            linkNotFound,
            codeUsed,
            codeExpired,
            codeNotFound,
            rateLimited,
            offline,
        };

        static Failure choosePerson(People people);
        static Failure server(int status);
        // Any kind without a payload (not choosePerson, not server).
        static Failure of(Kind kind);

        Kind kind() const { return m_kind; }
        // The names and the suggestion of choosePerson.
        const People &people() const { return m_people; }
        // The HTTP status of server, 0 otherwise.
        int status() const { return m_status; }

        // The sentence shown to the person.
        QString errorDescription() const;
        const char *what() const noexcept override;

        bool operator==(const Failure &other) const
        {
            return m_kind == other.m_kind && m_people == other.m_people && m_status == other.m_status;
        }

    private:
        Failure(Kind kind, People people, int status);

        Kind m_kind;
        People m_people;
        int m_status = 0;
        std::string m_what;
    };

    static constexpr std::chrono::milliseconds operationTimeout{20000};
    static constexpr std::chrono::milliseconds handoffTimeout{6000};
    // Questions a person waits on before anything else happens.
    static constexpr std::chrono::milliseconds lookupTimeout{6000};

    // `deviceId` is this computer's identifier (DeviceIdentity), sent when creating a couple and
    // in every claim.
    PairingClient(QUrl serverURL, QString deviceId, QPointer<QNetworkAccessManager> session);

    const QUrl &serverURL() const { return m_serverURL; }
    const QString &deviceId() const { return m_deviceId; }

    // A name "when given" is one that is present and not empty. `token` is the couple token's
    // text, without "Bearer ".
    QCoro::Task<CreatedCouple> createCouple(std::optional<QString> name, CancelToken cancel = {}) const;
    QCoro::Task<Invite> mintLink(QString coupleId, QString token, std::optional<QString> name, CancelToken cancel = {}) const;
    QCoro::Task<void> resetLinks(QString coupleId, QString token, CancelToken cancel = {}) const;
    QCoro::Task<ShareCode> createCode(QString coupleId, QString token, std::optional<QString> name, CancelToken cancel = {}) const;
    // A code this couple made, as the room now holds it: the code while it can still be claimed;
    // codeUsed, codeExpired or codeNotFound (also for a code that is not six digits, without a
    // request) once it cannot.
    QCoro::Task<ShareCode> codeState(QString code, QString coupleId, QString token, CancelToken cancel = {}) const;
    // Sends the name even when it is empty.
    QCoro::Task<void> setName(QString name, QString coupleId, QString token, CancelToken cancel = {}) const;
    QCoro::Task<void> leave(QString coupleId, QString token, CancelToken cancel = {}) const;
    QCoro::Task<void> releasePartner(QString coupleId, QString token, CancelToken cancel = {}) const;
    // The invite identifier the room holds for this computer, or nothing on any failure.
    QCoro::Task<std::optional<QString>> handoff(CancelToken cancel = {}) const;
    // The couple identifier of the board a live invite belongs to; linkNotFound or linkExpired when
    // it is no live invite. Claims nothing.
    QCoro::Task<QString> inviteBoard(QString inviteId, CancelToken cancel = {}) const;
    // The identifier goes into the path as one segment, "/" escaped too; "." and ".." fail as
    // linkNotFound without a request.
    QCoro::Task<Joined> claimInvite(QString inviteId, std::optional<QString> name, std::optional<PartnerID> as,
                                    std::optional<QString> token, CancelToken cancel = {}) const;
    // The code as typed; one that does not normalise to six characters fails as codeNotFound
    // without a request.
    QCoro::Task<Joined> claimCode(QString code, std::optional<QString> name, std::optional<PartnerID> as,
                                  std::optional<QString> token, CancelToken cancel = {}) const;

    // "linux/" and the application's version, "linux/1.0" when it has none.
    static QString clientHeader();
    // The first six numeric characters of the typed text, in order (digits of any script; a
    // decimal digit of another script becomes its ASCII digit, the only digits the room knows).
    static QString normalizeCode(const QString &typed);

private:
    QUrl m_serverURL;
    QString m_deviceId;
    QPointer<QNetworkAccessManager> m_session;
};

QDebug operator<<(QDebug d, const PairingClient::Failure &failure);
QDebug operator<<(QDebug d, const PairingClient::People &people);
QDebug operator<<(QDebug d, const PairingClient::Joined &joined);
QDebug operator<<(QDebug d, PairingClient::Joined::Status status);

} // namespace plinket
