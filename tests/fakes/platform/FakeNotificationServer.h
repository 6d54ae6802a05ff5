#pragma once

// A notification server on a test's bus, as far as the app asks it: who it is, what it can do,
// and the notifications it was sent, as they came.

#include <QDBusConnection>
#include <QObject>
#include <QStringList>
#include <QVariantMap>

#include <vector>

namespace plinket::test {

class FakeNotificationServer : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    // Registers the object and takes the name on the bus.
    explicit FakeNotificationServer(QDBusConnection bus)
        : m_bus(std::move(bus))
    {
        m_bus.registerObject(QStringLiteral("/org/freedesktop/Notifications"), this, QDBusConnection::ExportAllSlots);
        m_bus.registerService(QStringLiteral("org.freedesktop.Notifications"));
    }

    int asked = 0;
    // What GetCapabilities answers, and how often it was called.
    QStringList capabilities{QStringLiteral("body")};
    int capabilitiesAsked = 0;

    struct Call {
        QString appName;
        uint replacesId = 0;
        QString appIcon;
        QString summary;
        QString body;
        QStringList actions;
        QVariantMap hints;
        int expireTimeout = 0;
    };
    std::vector<Call> notified;

public Q_SLOTS:
    QString GetServerInformation(QString &vendor, QString &version, QString &specVersion)
    {
        ++asked;
        vendor = QStringLiteral("test");
        version = QStringLiteral("1");
        specVersion = QStringLiteral("1.2");
        return QStringLiteral("fake-notifications");
    }

    QStringList GetCapabilities()
    {
        ++capabilitiesAsked;
        return capabilities;
    }

    uint Notify(const QString &appName, uint replacesId, const QString &appIcon, const QString &summary,
                const QString &body, const QStringList &actions, const QVariantMap &hints, int expireTimeout)
    {
        notified.push_back({appName, replacesId, appIcon, summary, body, actions, hints, expireTimeout});
        return uint(notified.size());
    }

private:
    QDBusConnection m_bus;
};

} // namespace plinket::test
