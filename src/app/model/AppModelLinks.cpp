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
    const PendingLink link{PendingLink::Kind::deepLink, text};
    if (needsConsent(link)) {
        qCInfo(lcAppModel) << "a link to join a board waits for a yes";
        setPendingLink(link);
        return;
    }
    actOnDeepLink(text);
}

void AppModel::handleUniversalLink(const QString &text)
{
    const PendingLink link{PendingLink::Kind::universalLink, text};
    if (needsConsent(link)) {
        qCInfo(lcAppModel) << "a link to join a board waits for a yes";
        setPendingLink(link);
        return;
    }
    actOnUniversalLink(text);
}

void AppModel::confirmPendingLink()
{
    if (!m_pendingLink)
        return;
    const PendingLink link = *m_pendingLink;
    setPendingLink(std::nullopt);
    if (link.kind == PendingLink::Kind::deepLink)
        actOnDeepLink(link.text);
    else
        actOnUniversalLink(link.text);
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
