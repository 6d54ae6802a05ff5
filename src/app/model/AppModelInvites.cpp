// The couple's invite link, the link and text that are shared, and join codes.

#include "app/model/AppModel.h"

#include "app/services/InviteLink.h"
#include "app/services/KeychainStore.h"
#include "app/services/WebDomains.h"

#include <QUrlQuery>

// Awaited calls are named tasks with named arguments: core/support/Coroutines.h.

namespace plinket {

// Mints, keeps and replaces the couple's invite link, builds the address and text to share from
// it, and manages short-lived join codes. Room requests are coroutines: they copy the token,
// client and name before waiting, and those that touch the model afterwards test a QPointer first,
// since it may have gone meanwhile. Code requests and link resets go through callRoom, which turns
// exceptions into a value the caller inspects. The held link and code are shared state, and the
// code and minting setters announce changes through sharingChanged.
QString warmMessage(std::exception_ptr error);
QString describeFailure(std::exception_ptr error);

namespace {
// An empty name is sent as no name at all.
std::optional<QString> nameToSend(const QString &name)
{
    return name.isEmpty() ? std::nullopt : std::optional<QString>(name);
}
} // namespace

// expiresAt is in milliseconds and now() in seconds, hence the division: an expiry of 1000600000
// heard at second 1000000 gives a lifetime of 600 seconds. Clearing the code clears its lifetime
// too.
void AppModel::setShareCode(const std::optional<ShareCode> &value)
{
    m_shareCode = value;
    // The room says when a code ends, not how long it lives: measured as it comes.
    m_shareCodeLifetime = value ? std::optional<double>(value->expiresAt / 1000 - now().seconds) : std::nullopt;
    emit sharingChanged();
}

void AppModel::setMintingCode(bool value)
{
    if (value == m_isMintingCode)
        return;
    m_isMintingCode = value;
    emit sharingChanged();
}

// The kept link is offered only when there is no token or the session was rejected; a working
// couple gets nothing here.
std::optional<BoardLink> AppModel::comeBackLink() const
{
    if (!m_token || m_session->isRejected())
        return m_boardLink;
    return std::nullopt;
}

// Hands back the held link if it belongs to the current couple, otherwise mints one and keeps it.
// An empty result can mean no token, an asker or model that has gone, or a failed request; only
// the last is logged.
QCoro::Task<std::optional<BoardLink>> AppModel::ensureBoardLink(CancelToken asker)
{
    if (!m_token || asker.isCancelled())
        co_return std::nullopt;
    // Returned as a copy: QCoro moves from what co_return is given, a member too.
    if (m_boardLink && m_boardLink->coupleId == m_token->coupleId()) {
        std::optional<BoardLink> link = m_boardLink;
        co_return link;
    }
    QPointer<AppModel> self(this);
    const CoupleToken token = *m_token;
    const PairingClient client = pairingClient();
    const std::optional<QString> name = nameToSend(m_names->mine());
    // The request stops when the model ends or the asker goes, whichever comes first.
    CancelSource stop;
    // Both subscriptions are locals so that they last as long as the request; each cancels the
    // same source, whose token the request carries.
    const CancelToken::Subscription modelGone = m_lifetime.token().onCancel([stop]() mutable { stop.cancel(); });
    const CancelToken::Subscription askerGone = asker.onCancel([stop]() mutable { stop.cancel(); });
    // A subscription hears no cancellation that came before it.
    if (m_lifetime.isCancelled())
        stop.cancel();
    const CancelToken gone = stop.token();
    std::exception_ptr failure;
    try {
        auto pending15 = client.mintLink(token.coupleId(), token.raw(), name, gone);
        const PairingClient::Invite invite = co_await std::move(pending15);
        // A link for an asker that has gone is dropped: the next asker mints its own.
        if (!self || asker.isCancelled())
            co_return std::nullopt;
        auto pending16 = keep(invite, token.coupleId());
        co_await std::move(pending16);
        // Keeping the link waits as well, so the model is tested again before m_boardLink is read.
        if (!self)
            co_return std::nullopt;
        std::optional<BoardLink> link = m_boardLink;
        co_return link;
    } catch (...) {
        failure = std::current_exception();
    }
    // Stopped because its asker went: nothing failed.
    if (asker.isCancelled())
        co_return std::nullopt;
    qCCritical(lcAppModel, "could not make a link: %s", qUtf8Printable(describeFailure(failure)));
    co_return std::nullopt;
}

// Runs one request and reports its result or its exception in the answer, so callers need no try
// block. The token must be present: it is dereferenced unchecked, and callers test it beforehand.
// No member is used after the wait, which leaves the check for a vanished model to the caller.
template <typename T>
QCoro::Task<AppModel::RoomAnswer<T>> AppModel::callRoom(RoomCall<T> call)
{
    const CoupleToken token = *m_token;
    const PairingClient client = pairingClient();
    const CancelToken gone = m_lifetime.token();
    RoomAnswer<T> answer;
    try {
        auto pending = call(client, token, gone);
        answer.value = co_await std::move(pending);
    } catch (...) {
        answer.failure = std::current_exception();
    }
    co_return answer;
}

QCoro::Task<AppModel::CallOutcome> AppModel::callForCouple(CoupleCall call)
{
    // The room's answer to these is empty: a flag stands in for it.
    auto pending = callRoom<bool>([call](const PairingClient &client, const CoupleToken &token,
                                         CancelToken gone) -> QCoro::Task<bool> {
        auto done = (client.*call)(token.coupleId(), token.raw(), std::move(gone));
        co_await std::move(done);
        co_return true;
    });
    const RoomAnswer<bool> answer = co_await std::move(pending);
    co_return CallOutcome{answer.failure};
}

// Resets the links at the room first, and only then forgets the local one and mints another. If
// the reset fails, the held link stays and the pairing phase carries the message.
QCoro::Task<void> AppModel::replaceBoardLink()
{
    if (!m_token)
        co_return;
    QPointer<AppModel> self(this);
    auto call = callForCouple(&PairingClient::resetLinks);
    const std::exception_ptr failure = (co_await std::move(call)).failure;
    if (!self)
        co_return;
    if (failure) {
        setPairing(PairingPhase::failed(warmMessage(failure)));
        co_return;
    }
    // Must come before ensureBoardLink, which would otherwise find a link for the same couple and
    // return the old one.
    setBoardLink(std::nullopt);
    const KeychainStore keychain(m_env.secrets);
    auto pending18 = keychain.deleteLink();
    co_await std::move(pending18);
    if (!self)
        co_return;
    auto pending19 = ensureBoardLink();
    co_await std::move(pending19);
}

// Rebuilds the address instead of passing on the stored one: the host comes from the stored link,
// the path from the current name's slug, and the query from the invite id. Without a link, or with
// one that does not parse strictly, there is nothing to share.
std::optional<QUrl> AppModel::shareURL() const
{
    if (!m_boardLink)
        return std::nullopt;
    const QUrl stored(m_boardLink->url, QUrl::StrictMode);
    if (!stored.isValid())
        return std::nullopt;
    QString host = stored.host(QUrl::FullyEncoded);
    if (host.isEmpty())
        host = WebDomains::primary;
    QUrl url;
    // Any of our hosts becomes the primary one over https, without the stored port. A foreign host
    // keeps its scheme and port, so a link from another server still leads there.
    if (WebDomains::isOurHost(host)) {
        url.setScheme(QStringLiteral("https"));
        url.setHost(WebDomains::primary);
    } else {
        url.setScheme(stored.scheme().isEmpty() ? QStringLiteral("https") : stored.scheme());
        url.setHost(host);
        url.setPort(stored.port());
    }
    url.setPath(QStringLiteral("/for/") + InviteLink::slug(m_names->mine()));
    QUrlQuery query;
    // Encoded beforehand because QUrlQuery leaves a plus sign alone and reads percent sequences as
    // already encoded: "a+b" goes in as "a%2Bb".
    query.addQueryItem(QStringLiteral("i"), QString::fromUtf8(QUrl::toPercentEncoding(m_boardLink->inviteId, "~")));
    url.setQuery(query);
    if (!url.isValid())
        return std::nullopt;
    return url;
}

// The greeting depends on whether the partner is paired. The link line is left out when shareURL
// has none, and the code line when the code is absent or has expired.
QString AppModel::shareMessage(const std::optional<ShareCode> &code) const
{
    QStringList lines;
    lines << (m_presence.isPaired(partner()) ? tr("our board 💌") : tr("i made us a little board 💌"));
    if (const std::optional<QUrl> url = shareURL())
        lines << url->toString(QUrl::FullyEncoded);
    if (code && code->expiresAt / 1000 > now().seconds) {
        // Six characters are split for reading, "123456" becoming "123 456"; other lengths stay
        // whole.
        const QString digits = code->code.size() == 6 ? code->code.left(3) + QLatin1Char(' ') + code->code.right(3) : code->code;
        lines << QString() << tr("or type %1 in the app").arg(digits);
    }
    return lines.join(QLatin1Char('\n'));
}

QCoro::Task<std::optional<ShareCode>> AppModel::mintShareCode()
{
    if (!m_token)
        co_return std::nullopt;
    QPointer<AppModel> self(this);
    setMintingCode(true);
    const std::optional<QString> name = nameToSend(m_names->mine());
    auto minting = callRoom<ShareCode>([name](const PairingClient &client, const CoupleToken &token, CancelToken gone) {
        return client.createCode(token.coupleId(), token.raw(), name, std::move(gone));
    });
    const RoomAnswer<ShareCode> answer = co_await std::move(minting);
    if (answer.value) {
        if (!self)
            co_return std::nullopt;
        // Set before the minting flag drops, so a listener told that minting has ended already
        // finds the new code.
        setShareCode(*answer.value);
        qCInfo(lcAppModel) << "minted a join code";
        setMintingCode(false);
        std::optional<ShareCode> code = answer.value;
        co_return code;
    }
    qCCritical(lcAppModel, "could not mint a code: %s", qUtf8Printable(describeFailure(answer.failure)));
    // The flag is lowered after a failure too, or the model would go on reporting a code being
    // minted.
    if (self)
        setMintingCode(false);
    co_return std::nullopt;
}

// The room is asked only while a code is still live; the check is started and not waited for.
void AppModel::rosterHeard()
{
    if (liveShareCode())
        checkShareCode();
}

// Asks the room about the live code and withdraws it if it can no longer be claimed. A normal
// answer changes nothing.
QCoro::Task<void> AppModel::checkShareCode()
{
    const std::optional<ShareCode> code = liveShareCode();
    if (!code || !m_token)
        co_return;
    QPointer<AppModel> self(this);
    auto asking = callRoom<ShareCode>([code](const PairingClient &client, const CoupleToken &token, CancelToken gone) {
        return client.codeState(code->code, token.coupleId(), token.raw(), std::move(gone));
    });
    const RoomAnswer<ShareCode> answer = co_await std::move(asking);
    if (!self || !answer.failure)
        co_return;
    try {
        // Rethrown to sort it by type: failures other than PairingClient's end in the empty
        // handler below, and the code stays.
        std::rethrow_exception(answer.failure);
    } catch (const PairingClient::Failure &failure) {
        using Kind = PairingClient::Failure::Kind;
        const Kind kind = failure.kind();
        // A code that cannot be claimed any more is not offered; only the one asked about (a newer
        // one minted meanwhile stands). Without an answer the code stays.
        if ((kind == Kind::codeUsed || kind == Kind::codeExpired || kind == Kind::codeNotFound) && m_shareCode == code) {
            qCInfo(lcAppModel) << "the join code can no longer be claimed; it is not offered any more";
            setShareCode(std::nullopt);
        }
    } catch (...) {
    }
}

// A code is live strictly before its expiry: one ending at second 1000 is live at 999 and not at
// 1000. An expired code is merely not returned; m_shareCode keeps it.
std::optional<ShareCode> AppModel::liveShareCode() const
{
    if (m_shareCode && m_shareCode->expiresAt / 1000 > now().seconds)
        return m_shareCode;
    return std::nullopt;
}

} // namespace plinket
