/*
 * Keeps this computer's and the partner's name in the settings, and the map of names shown by slot
 * in memory. That map starts empty and changes through setShown(), which announces real changes.
 * remember() just stores the partner's name; showing it is left to the caller.
 */
#include "app/model/DisplayNames.h"

#include <QLoggingCategory>
#include <QSettings>

namespace plinket {

Q_DECLARE_LOGGING_CATEGORY(lcAppModel)

namespace {
const QString myNameKey = QStringLiteral("myDisplayName");
const QString partnerNameKey = QStringLiteral("partnerDisplayName");
} // namespace

DisplayNames::DisplayNames(QSettings &settings, QObject *parent)
    : QObject(parent)
    , m_settings(settings)
    , m_mine(settings.value(myNameKey).toString())
    , m_partners(settings.value(partnerNameKey).toString())
{
}

bool DisplayNames::isSameName(const QString &a, const QString &b)
{
    return a.trimmed().compare(b.trimmed(), Qt::CaseInsensitive) == 0;
}

std::map<PartnerID, QString> DisplayNames::names(PartnerID me, const QString &mine, const QString &theirs)
{
    std::map<PartnerID, QString> result;
    const QString myName = mine.trimmed();
    const QString theirName = theirs.trimmed();
    if (!myName.isEmpty())
        result[me] = myName;
    // If both sides are called "Ann" and "ann ", only `me` gets an entry, so the same name does
    // not stand in both slots.
    if (!theirName.isEmpty() && !isSameName(theirName, myName))
        result[other(me)] = theirName;
    return result;
}

bool DisplayNames::setMine(const QString &value, PartnerID me)
{
    const QString old = m_mine;
    // The member keeps the text as given, spaces included, while the settings get it trimmed.
    // Going from "Ann" to "Ann " therefore emits mineChanged() but returns false, as there is
    // nothing new for the room.
    if (m_mine != value) {
        m_mine = value;
        Q_EMIT mineChanged();
    }
    const QString name = m_mine.trimmed();
    m_settings.setValue(myNameKey, name);
    if (name.isEmpty() || name == old.trimmed())
        return false;
    // Starting from a copy keeps the partner's entry as it is shown.
    auto shown = m_shown;
    shown[me] = name;
    setShown(shown);
    return true;
}

void DisplayNames::remember(const QString &partnerName)
{
    const QString name = partnerName.trimmed();
    if (name.isEmpty())
        return;
    if (isSameName(name, m_mine)) {
        qCInfo(lcAppModel) << "ignoring a partner name equal to my own";
        return;
    }
    m_partners = name;
    m_settings.setValue(partnerNameKey, name);
}

void DisplayNames::forgetPartner(PartnerID me)
{
    m_partners.clear();
    m_settings.remove(partnerNameKey);
    setShown(names(me, m_mine, QString()));
}

void DisplayNames::setShown(const std::map<PartnerID, QString> &value)
{
    if (m_shown == value)
        return;
    m_shown = value;
    Q_EMIT shownChanged();
}

} // namespace plinket
