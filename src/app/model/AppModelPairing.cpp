// Joining a board, installing a couple token, the first-run handoff and starting a board.

#include "app/model/AppModel.h"

#include "app/services/DeviceIdentity.h"
#include "app/services/KeychainStore.h"
#include "app/services/WebDomains.h"
#include "core/sync/PlinketCoreError.h"

#include <QCoreApplication>
#include <QSettings>

// Awaited calls are named tasks with named arguments: core/support/Coroutines.h.

namespace plinket {

namespace {
// unlink(), isPaired() and askAboutInvite() spell this key out as a literal, so a change here has
// to be made there too.
const QString pairedCoupleKey = QStringLiteral("pairedCoupleId");
QString generalSentence()
{
    return QCoreApplication::translate("AppModel", "that didn't work just then. try again in a moment?");
}

// An empty name becomes no name at all, so a request never carries an empty string as somebody's
// name.
std::optional<QString> pairingNameToSend(const QString &name)
{
    return name.isEmpty() ? std::nullopt : std::optional<QString>(name);
}

QString statusText(PairingClient::Joined::Status status)
{
    switch (status) {
    case PairingClient::Joined::Status::joined:
        return QStringLiteral("joined");
    case PairingClient::Joined::Status::rejoined:
        return QStringLiteral("rejoined");
    case PairingClient::Joined::Status::already:
        return QStringLiteral("already");
    }
    return {};
}
} // namespace

// The sentence the pairing screens show for a failure.
QString warmMessage(std::exception_ptr error)
{
    // Pairing failures bring their own sentence. Others, such as a keychain error or a token that
    // does not parse, get the general one, and their detail goes to the log through
    // describeFailure().
    try {
        std::rethrow_exception(error);
    } catch (const PairingClient::Failure &failure) {
        return failure.errorDescription();
    } catch (...) {
        return generalSentence();
    }
}

// What the log says of a failure: never a token's text (a token that does not parse carries it).
QString describeFailure(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const PairingClient::Failure &failure) {
        return failure.errorDescription();
    } catch (const PlinketCoreError &e) {
        if (e.kind() == PlinketCoreError::Kind::invalidToken)
            return QStringLiteral("the couple token is not valid");
        return QString::fromUtf8(e.what());
    } catch (const KeychainError &e) {
        return e.message();
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}

// Built anew on each call from the current server URL and device id. Callers keep the result in a
// local across their awaits, so it does not depend on the model staying alive.
PairingClient AppModel::pairingClient() const
{
    return PairingClient(serverURL(), DeviceIdentity::id(*m_env.settings), QPointer(m_env.network));
}

void AppModel::setSettling(bool value)
{
    if (m_isSettling == value)
        return;
    m_isSettling = value;
    Q_EMIT isSettlingChanged();
}

// Gives true once the claim is adopted and, where needed, its link remembered. Failures of the
// claim or of those steps end as a pairing phase and false, not as an exception, so
// attemptHandoff() can await it without a try. False also comes back when the model went away
// meanwhile.
QCoro::Task<bool> AppModel::join(JoinDoor door, std::optional<PartnerID> as, bool quietly)
{
    QPointer<AppModel> self(this);
    // Counted after normalising, and for codes only: one that comes out at five digits stops here
    // without a request, while a link's id goes on unchecked.
    if (door.kind == JoinDoor::Kind::code && PairingClient::normalizeCode(door.value).size() != 6) {
        setPairing(PairingPhase::failed(tr("a code is six digits.")));
        co_return false;
    }
    // A quiet join without a chosen slot leaves the phase as it was until there is an outcome.
    // Quiet covers just this step: a failure is still shown.
    if (!quietly || as)
        setPairing(PairingPhase::working());

    const std::optional<QString> name = pairingNameToSend(m_names->mine());
    const std::optional<QString> token = m_token ? std::optional<QString>(m_token->raw()) : std::nullopt;
    const PairingClient client = pairingClient();
    const CancelToken gone = m_lifetime.token();

    std::exception_ptr failure;
    try {
        QCoro::Task<PairingClient::Joined> claim = door.kind == JoinDoor::Kind::link
                                                       ? client.claimInvite(door.value, name, as, token, gone)
                                                       : client.claimCode(door.value, name, as, token, gone);
        const PairingClient::Joined joined = co_await std::move(claim);
        if (!self)
            co_return false;
        // Read now: another join may have paired this computer while the claim was under way.
        const bool wasPaired = m_token.has_value();
        auto adopting = adoptJoined(joined, wasPaired);
        co_await std::move(adopting);
        if (!self)
            co_return false;
        // With status "already" the stored link stays as it is; "joined" and "rejoined" replace it
        // with the one that was just used.
        if (door.kind == JoinDoor::Kind::link && joined.status != PairingClient::Joined::Status::already) {
            auto remembering = rememberLink(door.value, joined.coupleId);
            co_await std::move(remembering);
        }
        if (!self)
            co_return false;
        setPairing(PairingPhase::idle());
        qCInfo(lcAppModel, "joined: %s", qUtf8Printable(statusText(joined.status)));
        co_return true;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return false;
    try {
        std::rethrow_exception(failure);
    } catch (const PairingClient::Failure &f) {
        // Not shown as a failure. The phase carries the people and the same door, which is what a
        // second join() needs once "as" names the person.
        if (f.kind() == PairingClient::Failure::Kind::choosePerson) {
            qCInfo(lcAppModel) << "both people are here; asking which one this computer is";
            setPairing(PairingPhase::choosing(f.people(), door));
            co_return false;
        }
    } catch (...) {
    }
    setPairing(PairingPhase::failed(warmMessage(failure)));
    qCCritical(lcAppModel, "join failed: %s", qUtf8Printable(describeFailure(failure)));
    co_return false;
}

QCoro::Task<void> AppModel::adoptJoined(PairingClient::Joined joined, bool wasPaired)
{
    QPointer<AppModel> self(this);
    // All three must hold to skip pair(). A status of "already" that comes with a different token
    // still installs that token.
    const bool alreadyHeld = joined.status == PairingClient::Joined::Status::already && m_token &&
                             m_token->raw() == joined.token;
    if (!alreadyHeld) {
        auto pending5 = pair(joined.token);
        co_await std::move(pending5);
        if (!self)
            co_return;
    }
    // After pair(), because moving to another couple runs forgetPreviousBoard(), which would
    // forget a name remembered earlier. An empty name leaves the remembered one in place.
    if (!joined.partnerName.isEmpty()) {
        m_names->remember(joined.partnerName);
        m_names->setShown(names(mySlot(), m_names->mine(), m_names->partners()));
    }
    // pair() does this as well; it is needed here for the path that skipped pair().
    m_session->setRejected(false);
    setArrival(Arrival{joined.partnerName, joined.status, now()});
    // wasPaired comes from the caller because pair() has set m_token by now. A "rejoined"
    // computer, one that moved from another board, or one already in onboarding gets no welcome.
    if (!wasPaired && joined.status == PairingClient::Joined::Status::joined && !m_onboarding)
        setOnboarding(OnboardingStep::welcome);
    // Must follow setArrival(): it takes a copy of m_arrival and later clears the arrival only if
    // it still equals that copy.
    clearArrivalSoon();
}

// Installs a token in a fixed order: parse, save to the keychain, then change the model. If
// parsing or saving throws, the settings, board and token held in memory are still the old ones,
// and the caller handles the exception.
QCoro::Task<void> AppModel::pair(QString tokenText)
{
    QPointer<AppModel> self(this);
    const CoupleToken token(tokenText); // throws before anything changes
    const KeychainStore keychain(m_env.secrets);
    auto pending6 = keychain.saveToken(token.raw());
    co_await std::move(pending6);
    if (!self)
        co_return;
    // Compared after the save: joins are not serialised, and another may have paired meanwhile.
    const bool sameCouple = m_token && m_token->coupleId() == token.coupleId();
    m_env.settings->setValue(pairedCoupleKey, token.coupleId());
    // A first pairing comes through here too, since without a token sameCouple is false. A new
    // token for the same couple keeps the board that is on show.
    if (!sameCouple)
        forgetPreviousBoard();
    setToken(token);
    m_session->setRejected(false);
    setKeychainLocked(false);

    m_editor->setAuthor(token.partner());
    // Copied after the reset above, which may have replaced the presence, so the new slot is not
    // overwritten by it.
    BoardPresence p = m_presence;
    p.me = token.partner();
    setPresence(p);
    m_names->setShown(names(token.partner(), m_names->mine(), m_names->partners()));
    refreshFaces();

    const BoardStore store(m_paths, token.coupleId());
    setBoardStore(store);
    auto pending7 = loadSnapshot(store);
    std::optional<Board> stored = co_await std::move(pending7);
    if (!self)
        co_return;
    // A newer pairing moved on while the snapshot was read: its own load decides the board.
    if (!m_token || m_token->raw() != token.raw())
        co_return;
    // Without a snapshot, the board now on show is saved as the first one: the starter board after
    // a move, or the current board when the couple is the same.
    if (stored)
        showBoard(std::move(*stored));
    else
        saveSnapshot();
    // Last, when token, author, store and board are all in place. A pairing overtaken by a newer
    // one returned above and does not connect.
    connect();
}

QCoro::Task<void> AppModel::attemptHandoff()
{
    if (m_token)
        co_return;
    QPointer<AppModel> self(this);
    // Stays on through the join as well, and goes off whether that join worked or not.
    setSettling(true);
    const PairingClient client = pairingClient();
    const CancelToken gone = m_lifetime.token();
    auto pending8 = client.handoff(gone);
    const std::optional<QString> inviteId = co_await std::move(pending8);
    if (!self)
        co_return;
    if (!inviteId) {
        qCInfo(lcAppModel) << "no invite waiting for this computer; first run it is";
        setSettling(false);
        co_return;
    }
    qCInfo(lcAppModel) << "an invite was waiting for this computer";
    const JoinDoor door = JoinDoor::link(*inviteId);
    const std::optional<PartnerID> noSlot;
    // Quiet and without a slot, so the phase does not turn to working for something the person did
    // not start.
    auto pending9 = join(door, noSlot, true);
    co_await std::move(pending9);
    if (self)
        setSettling(false);
}

QCoro::Task<void> AppModel::startOurBoard()
{
    if (m_token)
        co_return;
    QPointer<AppModel> self(this);
    setPairing(PairingPhase::working());
    const PairingClient client = pairingClient();
    const std::optional<QString> name = pairingNameToSend(m_names->mine());
    const CancelToken gone = m_lifetime.token();
    std::exception_ptr failure;
    try {
        auto pending10 = client.createCouple(name, gone);
        const PairingClient::CreatedCouple created = co_await std::move(pending10);
        if (!self)
            co_return;
        // Pairing comes before keep(), so the new couple is installed by the time its invite link
        // is stored.
        auto pending11 = pair(created.token);
        co_await std::move(pending11);
        if (!self)
            co_return;
        auto pending12 = keep(created.invite, created.coupleId);
        co_await std::move(pending12);
        if (!self)
            co_return;
        // After keep(), so the invite link is already in the model when this step appears.
        setOnboarding(OnboardingStep::bringThemOver);
        setPairing(PairingPhase::idle());
        qCInfo(lcAppModel) << "started a new board";
        co_return;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    setPairing(PairingPhase::failed(warmMessage(failure)));
    qCCritical(lcAppModel, "startOurBoard failed: %s", qUtf8Printable(describeFailure(failure)));
}

QCoro::Task<void> AppModel::keep(PairingClient::Invite link, QString coupleId)
{
    const BoardLink kept{coupleId, link.id, link.url};
    QPointer<AppModel> self(this);
    const KeychainStore keychain(m_env.secrets);
    auto pending13 = keychain.saveLink(kept);
    co_await std::move(pending13);
    // Kept in the model even when the store refused it: good until the program quits.
    if (self)
        setBoardLink(kept);
}

// Rebuilds the full link from a bare invite id, because a join by link is handed only the id. The
// origin comes from the stored link if it has a host, otherwise from the server URL.
QCoro::Task<void> AppModel::rememberLink(QString inviteId, QString coupleId)
{
    // The stored link's origin, port included, so a link of a room on another port still opens.
    QString origin;
    const QUrl stored = m_boardLink ? QUrl(m_boardLink->url, QUrl::StrictMode) : QUrl();
    if (stored.isValid() && !stored.host().isEmpty()) {
        origin = (stored.scheme().isEmpty() ? QStringLiteral("https") : stored.scheme()) + QStringLiteral("://") +
                 stored.host(QUrl::FullyEncoded);
        // port() is -1 when the URL names none, and then nothing is added; a stored port of 8443
        // puts ":8443" after the host.
        if (stored.port() != -1)
            origin += QLatin1Char(':') + QString::number(stored.port());
    } else {
        const QUrl room = serverURL();
        origin = room.scheme() + QStringLiteral("://") + room.host(QUrl::FullyEncoded);
        if (room.port() != -1)
            origin += QLatin1Char(':') + QString::number(room.port());
    }
    // The id is percent-encoded so that it stays one query value: "a&b" becomes "a%26b" and does
    // not start a second parameter.
    const BoardLink remembered{coupleId, inviteId,
                               origin + QStringLiteral("/for/someone?i=") +
                                   QString::fromUtf8(QUrl::toPercentEncoding(inviteId, "~"))};
    QPointer<AppModel> self(this);
    const KeychainStore keychain(m_env.secrets);
    auto pending14 = keychain.saveLink(remembered);
    co_await std::move(pending14);
    if (self)
        setBoardLink(remembered);
}

} // namespace plinket
