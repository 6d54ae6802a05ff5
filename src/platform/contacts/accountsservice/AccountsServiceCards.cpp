/*
 * Gathers one account's name and picture into a single card held in m_card. load() is a coroutine:
 * it asks AccountsService for the user's object, then for that object's properties, turns to local
 * files if either call fails, and has a worker thread read the picture. Each load takes a new
 * generation number and only the newest stores its card and emits ready(), so reloads may overlap.
 */
#include "platform/contacts/accountsservice/AccountsServiceCards.h"

#include "platform/PlatformLog.h"

#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCall>
#include <QDBusVariant>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QtConcurrent>

#include <qcoro/qcorodbus.h>
#include <qcoro/qcorofuture.h>

#include <pwd.h>

namespace plinket {

namespace {
constexpr int busTimeoutMs = 5000;
const QString accountsService = QStringLiteral("org.freedesktop.Accounts");
} // namespace

AccountsServiceCards::AccountsServiceCards(QDBusConnection systemBus, uid_t uid, QString home, QObject *parent)
    : QObject(parent)
    , m_bus(std::move(systemBus))
    , m_uid(uid)
    , m_home(std::move(home))
{
    reload();
}

void AccountsServiceCards::reload()
{
    // The returned task is dropped: a QCoro task starts at once and runs on without being awaited.
    load();
}

std::optional<ContactCard::Card> AccountsServiceCards::meCard() const
{
    // During a reload this is still the previous card.
    return m_card;
}

QCoro::Task<ContactsAccess> AccountsServiceCards::requestAccess()
{
    qCInfo(lcPlatform) << "contacts access granted: true";
    co_return ContactsAccess::authorized;
}

QString AccountsServiceCards::fullNameFromGecos(const QString &gecos)
{
    // "Ann Lee,Room 4,555" gives "Ann Lee"; a field without a comma is taken whole.
    return gecos.section(QLatin1Char(','), 0, 0).trimmed();
}

std::optional<QByteArray> AccountsServiceCards::pictureFrom(const QString &path)
{
    if (path.isEmpty())
        return std::nullopt;
    const QFileInfo info(path);
    if (!info.isFile() || !info.isReadable() || info.size() <= 0 || info.size() > maxPictureBytes)
        return std::nullopt;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    // Read no more than the cap, should the file have grown since.
    QByteArray bytes = file.read(maxPictureBytes + 1);
    // The extra byte asked for above tells a file of exactly the cap, which passes, from a longer
    // one, which is refused.
    if (bytes.isEmpty() || bytes.size() > maxPictureBytes)
        return std::nullopt;
    return bytes;
}

QCoro::Task<void> AccountsServiceCards::load()
{
    // The object can be destroyed while the coroutine is suspended, so self is tested after every
    // co_await before a member is touched.
    QPointer<AccountsServiceCards> self(this);
    const quint64 generation = ++m_generation;
    QString name;
    QString icon;
    bool fromAccounts = false;
    if (m_bus.isConnected()) {
        // Messages, not generated proxies: making a proxy of a well-known name asks the bus for
        // the name's owner and waits for the answer, and nothing here has asked before.
        QDBusMessage find = QDBusMessage::createMethodCall(accountsService, QStringLiteral("/org/freedesktop/Accounts"),
                                                           accountsService, QStringLiteral("FindUserById"));
        // The method's D-Bus signature takes a signed 64-bit integer, so the uid is widened to
        // match it.
        find << qint64(m_uid);
        const QDBusMessage found = co_await m_bus.asyncCall(find, busTimeoutMs);
        if (!self)
            co_return;
        if (found.type() == QDBusMessage::ReplyMessage && !found.arguments().isEmpty()) {
            const QString path = qvariant_cast<QDBusObjectPath>(found.arguments().constFirst()).path();
            QDBusMessage getAll = QDBusMessage::createMethodCall(accountsService, path,
                                                                 QStringLiteral("org.freedesktop.DBus.Properties"),
                                                                 QStringLiteral("GetAll"));
            getAll << QStringLiteral("org.freedesktop.Accounts.User");
            const QDBusMessage properties = co_await m_bus.asyncCall(getAll, busTimeoutMs);
            if (!self)
                co_return;
            if (properties.type() == QDBusMessage::ReplyMessage && !properties.arguments().isEmpty()) {
                const QVariantMap map = qdbus_cast<QVariantMap>(properties.arguments().constFirst());
                name = map.value(QStringLiteral("RealName")).toString().trimmed();
                icon = map.value(QStringLiteral("IconFile")).toString();
                // Set even when both values are empty: the fallback is for a service that did not
                // answer, not for an account with blank fields.
                fromAccounts = true;
            }
        }
    }
    if (!fromAccounts) {
        if (const passwd *entry = ::getpwuid(m_uid))
            name = fullNameFromGecos(QString::fromLocal8Bit(entry->pw_gecos));
        icon = m_home + QStringLiteral("/.face");
    }
    // Named first (core/support/Coroutines.h).
    QFuture<std::optional<QByteArray>> reading = QtConcurrent::run([icon] { return pictureFrom(icon); });
    const std::optional<QByteArray> picture = co_await reading;
    if (!self || generation != m_generation)
        co_return;
    // Either part alone makes a card, so its name may be empty.
    if (name.isEmpty() && !picture) {
        qCInfo(lcPlatform) << "no me card on this computer";
        m_card.reset();
    } else {
        m_card = Card{QStringLiteral("me"), name, picture};
    }
    // Emitted without a card too, so listeners have to check meCard().
    Q_EMIT ready();
}

} // namespace plinket
