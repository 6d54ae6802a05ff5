#pragma once

// Global shortcuts through the desktop portal ("org.freedesktop.portal.GlobalShortcuts"): one
// session, created on the first add(), to which every definition is bound. Every call is
// asynchronous, through proxies generated from PortalGlobalShortcuts.xml and PortalRequest.xml;
// answers arrive as the Request objects' Response signals. A shortcut counts as
// used on Deactivated, the release, never on Activated.

#include "platform/shortcut/GlobalShortcut.h"

#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QList>
#include <QVariantMap>

#include <memory>

class PortalGlobalShortcuts;
class PortalRequest;
class QDBusPendingCall;

namespace plinket {

class PortalGlobalShortcut final : public GlobalShortcut {
    Q_OBJECT
public:
    static inline const QString service = QStringLiteral("org.freedesktop.portal.Desktop");
    static inline const QString path = QStringLiteral("/org/freedesktop/portal/desktop");
    static inline const QString interface = QStringLiteral("org.freedesktop.portal.GlobalShortcuts");

    explicit PortalGlobalShortcut(const QDBusConnection &bus, QObject *parent = nullptr);
    ~PortalGlobalShortcut() override;

    bool isAvailable() const override { return !m_failed; }
    QString backendName() const override { return QStringLiteral("portal"); }
    void add(const Definition &shortcut) override;

    // The portal's text for a combination: "CTRL+ALT+n" (modifiers, then the key, lower case).
    static QString trigger(QKeyCombination keys);
    // The session, once the portal has made it; empty before.
    QString sessionHandle() const { return m_session; }

Q_SIGNALS:
    // The portal answered BindShortcuts (with success or not); for tests and the log.
    void bound(bool ok);

private Q_SLOTS:
    void onSessionResponse(uint response, const QVariantMap &results);
    void onBindResponse(uint response, const QVariantMap &results);
    void onDeactivated(const QDBusMessage &message);

private:
    using ResponseSlot = void (PortalGlobalShortcut::*)(uint, const QVariantMap &);
    using PendingRequest = std::unique_ptr<PortalRequest> PortalGlobalShortcut::*;

    void createSession();
    void bindPending();
    // Puts a fresh handle token into the options of the call about to be made and listens, with
    // `slot`, to the Response of the Request that call will make.
    std::unique_ptr<PortalRequest> expectResponse(QVariantMap &options, ResponseSlot slot);
    // A call that fails stops the listening to its Request (still held in `pending`) and the backend.
    void watch(const QString &method, const QDBusPendingCall &call, PendingRequest pending);
    // Stops listening to an answered Request.
    void forget(std::unique_ptr<PortalRequest> &request);
    void fail(const QString &why);

    QDBusConnection m_bus;
    std::unique_ptr<PortalGlobalShortcuts> m_portal;
    QList<Definition> m_definitions;
    QList<Definition> m_unbound;
    QString m_session;
    std::unique_ptr<PortalRequest> m_sessionRequest;
    std::unique_ptr<PortalRequest> m_bindRequest;
    bool m_creating = false;
    bool m_failed = false;
    bool m_binding = false;
};

} // namespace plinket
