// Both people's names, the onboarding step's storage, and the places where flows that other
// parts of the app build plug in.

#include "app/model/AppModel.h"

#include "app/services/DeviceIdentity.h"
#include "app/services/PairingClient.h"

#include <QSettings>

namespace plinket {

namespace {
constexpr double nameDebounceSeconds = 0.8;
constexpr double arrivalShownSeconds = 6;
} // namespace

void AppModel::onPartnerNamesChanged()
{
    BoardPresence p = m_presence;
    p.names = m_names->shown();
    setPresence(p);
    refreshFaces();
}

void AppModel::sayMyName(const QString &name)
{
    const CancelToken cancel = m_nameTask.restart();
    if (!m_token)
        return; // joining or starting a board carries the name in its own request
    const PairingClient client(serverURL(), DeviceIdentity::id(*m_env.settings), QPointer(m_env.network));
    [](std::shared_ptr<Sleeping> sleeper, PairingClient client, QString name, CoupleToken token,
       CancelToken cancel) -> QCoro::Task<void> {
        if (!co_await sleptFully(sleeper, nameDebounceSeconds, cancel))
            co_return;
        try {
            co_await client.setName(name, token.coupleId(), token.raw(), cancel);
        } catch (...) {
            // The pairing client logs its own failures; the name goes again when it changes.
        }
    }(m_env.sleeper, client, name, *m_token, cancel);
}

void AppModel::clearArrivalSoon()
{
    [](QPointer<AppModel> model, std::shared_ptr<Sleeping> sleeper, std::optional<Arrival> shown,
       CancelToken gone) -> QCoro::Task<void> {
        co_await sleptFully(sleeper, arrivalShownSeconds, gone);
        // A newer arrival is left for its own task.
        if (model && model->m_arrival == shown)
            model->setArrival(std::nullopt);
    }(QPointer(this), m_env.sleeper, m_arrival, m_lifetime.token());
}

namespace {
// A card's picture as a face; none when it has none or it is not an image.
std::optional<QImage> faceOf(const ContactCard::Card &card)
{
    if (!card.imageData)
        return std::nullopt;
    QImage image = QImage::fromData(*card.imageData);
    if (image.isNull())
        return std::nullopt;
    return image;
}
} // namespace

void AppModel::setContactsAccess(ContactsAccess value)
{
    if (value == m_contactsAccess)
        return;
    m_contactsAccess = value;
    emit contactsAccessChanged();
}

void AppModel::refreshFaces()
{
    if (!m_contacts->isAllowed())
        return;
    setContactsAccess(m_contacts->access());
    if (const std::optional<ContactCard::Card> mine = m_contacts->meCard(); mine && m_faceSetter)
        m_faceSetter(faceOf(*mine), mySlot());
    const auto theirs = m_names->shown().find(partner());
    const QString theirName = theirs == m_names->shown().end() ? QString() : theirs->second;
    if (const std::optional<ContactCard::Card> card = m_contacts->card(theirName); card && m_faceSetter)
        m_faceSetter(faceOf(*card), partner());
}

} // namespace plinket
