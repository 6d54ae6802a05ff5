// Links from outside: "plinket:" links and invite web links, and the yes a paired computer gives
// before a link moves it to another board.

#include "app/model/AppModel.h"
#include "app/model/DeepLink.h"

#include <QSettings>

namespace plinket {

QString describeFailure(std::exception_ptr error);

void AppModel::setPendingLink(const std::optional<PendingLink> &value)
{
    if (m_pendingLink == value)
        return;
    m_pendingLink = value;
    emit pendingLinkChanged();
}

bool AppModel::isPaired() const
{
    return m_token || m_env.settings->contains(QStringLiteral("pairedCoupleId"));
}

bool AppModel::needsConsent(const PendingLink &link) const
{
    if (!isPaired())
        return false;
    if (link.kind == PendingLink::Kind::universalLink)
        return inviteIdOfWebLink(link.text, serverURL()).has_value();
    const DeepLink parsed = DeepLink::parse(link.text);
    switch (parsed.action) {
    case DeepLink::Action::joinCode:
    case DeepLink::Action::joinInvite:
        return true;
    case DeepLink::Action::joinToken:
        // Installing the token already held changes nothing; any other (even of this couple)
        // could lock this computer off its board.
        return !m_token || parsed.value.trimmed() != m_token->raw();
    case DeepLink::Action::none:
    case DeepLink::Action::note:
        return false;
    }
    return false;
}

void AppModel::handleDeepLink(const QString &text)
{
    route(PendingLink{PendingLink::Kind::deepLink, text});
}

void AppModel::handleUniversalLink(const QString &text)
{
    route(PendingLink{PendingLink::Kind::universalLink, text});
}

void AppModel::route(const PendingLink &link)
{
    if (!needsConsent(link)) {
        act(link);
        return;
    }
    ++m_linkTurn;
    if (const std::optional<QString> inviteId = inviteOf(link)) {
        askAboutInvite(link, *inviteId);
        return;
    }
    qCInfo(lcAppModel) << "a link to join a board waits for a yes";
    setPendingLink(link);
}

std::optional<QString> AppModel::inviteOf(const PendingLink &link) const
{
    if (link.kind == PendingLink::Kind::universalLink)
        return inviteIdOfWebLink(link.text, serverURL());
    const DeepLink parsed = DeepLink::parse(link.text);
    if (parsed.action == DeepLink::Action::joinInvite)
        return parsed.value;
    return std::nullopt;
}

QCoro::Task<void> AppModel::askAboutInvite(PendingLink link, QString inviteId)
{
    QPointer<AppModel> self(this);
    const int turn = m_linkTurn;
    // The board this computer is on, or was on while the room refuses it or its token is unread.
    const QString ours = m_token ? m_token->coupleId() : m_env.settings->value(QStringLiteral("pairedCoupleId")).toString();
    const PairingClient client = pairingClient();
    bool askFirst = true;
    try {
        auto asking = client.inviteBoard(inviteId, m_lifetime.token());
        const QString board = co_await std::move(asking);
        askFirst = board != ours;
    } catch (const PairingClient::Failure &failure) {
        // A dead link moves nobody: its claim fails and says why. Without an answer, ask.
        askFirst = failure.kind() != PairingClient::Failure::Kind::linkExpired
                   && failure.kind() != PairingClient::Failure::Kind::linkNotFound;
    }
    if (!self)
        co_return;
    // A newer link has the turn (asked, or ran) meanwhile: this one does nothing, even one of this
    // board, which would otherwise run after it.
    if (turn != m_linkTurn)
        co_return;
    if (!askFirst) {
        act(link);
        co_return;
    }
    qCInfo(lcAppModel) << "a link to join a board waits for a yes";
    setPendingLink(link);
}

void AppModel::act(const PendingLink &link)
{
    if (link.kind == PendingLink::Kind::deepLink)
        actOnDeepLink(link.text);
    else
        actOnUniversalLink(link.text);
}

void AppModel::confirmPendingLink()
{
    if (!m_pendingLink)
        return;
    const PendingLink link = *m_pendingLink;
    setPendingLink(std::nullopt);
    act(link);
}

void AppModel::dismissPendingLink()
{
    setPendingLink(std::nullopt);
}

void AppModel::actOnDeepLink(const QString &text)
{
    const DeepLink link = DeepLink::parse(text);
    switch (link.action) {
    case DeepLink::Action::none:
        return;
    case DeepLink::Action::joinCode:
        join(JoinDoor::code(link.value), std::nullopt, false);
        return;
    case DeepLink::Action::joinInvite:
        join(JoinDoor::link(link.value), std::nullopt, false);
        return;
    case DeepLink::Action::joinToken:
        [](QCoro::Task<void> pairing) -> QCoro::Task<void> {
            try {
                co_await pairing;
            } catch (...) {
                qCCritical(lcAppModel, "pair via deep link failed: %s",
                           qUtf8Printable(describeFailure(std::current_exception())));
            }
        }(pair(link.value));
        return;
    case DeepLink::Action::note:
        setQuickNoteText(link.noteText);
        setQuickNoteRequest(m_quickNoteRequest + 1);
        return;
    }
}

void AppModel::actOnUniversalLink(const QString &text)
{
    if (const std::optional<QString> inviteId = inviteIdOfWebLink(text, serverURL()))
        join(JoinDoor::link(*inviteId), std::nullopt, false);
}

} // namespace plinket
