// Both people's names, the onboarding step's storage, and the places where flows that other
// parts of the app build plug in.

#include "app/model/AppModel.h"

#include "app/services/DeviceIdentity.h"
#include "app/services/PairingClient.h"

#include <QSettings>

namespace plinket {

namespace {
const QString myNameKey = QStringLiteral("myDisplayName");
const QString partnerNameKey = QStringLiteral("partnerDisplayName");
constexpr double nameDebounceSeconds = 0.8;
constexpr double arrivalShownSeconds = 6;
} // namespace

bool AppModel::isSameName(const QString &a, const QString &b)
{
    return a.trimmed().compare(b.trimmed(), Qt::CaseInsensitive) == 0;
}

std::map<PartnerID, QString> AppModel::names(PartnerID me, const QString &mine, const QString &theirs)
{
    std::map<PartnerID, QString> result;
    const QString myName = mine.trimmed();
    const QString theirName = theirs.trimmed();
    if (!myName.isEmpty())
        result[me] = myName;
    if (!theirName.isEmpty() && !isSameName(theirName, myName))
        result[other(me)] = theirName;
    return result;
}

void AppModel::remember(const QString &partnerName)
{
    const QString name = partnerName.trimmed();
    if (name.isEmpty())
        return;
    if (isSameName(name, m_myDisplayName)) {
        qCInfo(lcAppModel) << "ignoring a partner name equal to my own";
        return;
    }
    setPartnerDisplayName(name);
    m_env.settings->setValue(partnerNameKey, name);
}

void AppModel::forgetPartnerName()
{
    setPartnerDisplayName(QString());
    m_env.settings->remove(partnerNameKey);
    setPartnerNames(names(mySlot(), m_myDisplayName, QString()));
}

void AppModel::onPartnerNamesChanged(const std::map<PartnerID, QString> &old)
{
    if (old == m_partnerNames)
        return;
    BoardPresence p = m_presence;
    p.names = m_partnerNames;
    setPresence(p);
    refreshFaces();
}

void AppModel::onMyDisplayNameChanged(const QString &old)
{
    const QString name = m_myDisplayName.trimmed();
    m_env.settings->setValue(myNameKey, name);
    if (name.isEmpty() || name == old.trimmed())
        return;
    auto shown = m_partnerNames;
    shown[mySlot()] = name;
    setPartnerNames(shown);
    sayMyName(name);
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
    if (m_contactsAccess == value)
        return;
    m_contactsAccess = value;
    Q_EMIT contactsAccessChanged();
}

void AppModel::refreshFaces()
{
    if (!m_contacts->isAllowed())
        return;
    setContactsAccess(m_contacts->access());
    if (const std::optional<ContactCard::Card> mine = m_contacts->meCard(); mine && m_faceSetter)
        m_faceSetter(faceOf(*mine), mySlot());
    const auto theirs = m_partnerNames.find(partner());
    const QString theirName = theirs == m_partnerNames.end() ? QString() : theirs->second;
    if (const std::optional<ContactCard::Card> card = m_contacts->card(theirName); card && m_faceSetter)
        m_faceSetter(faceOf(*card), partner());
}

void AppModel::notify(const std::vector<BoardItem> &items)
{
    // Partner notifications fill this in: one desktop notification about the partner's new or
    // changed items. Until then nothing is posted.
    Q_UNUSED(items);
}

} // namespace plinket
