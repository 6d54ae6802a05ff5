#include "platform/shortcut/GlobalShortcut.h"

#include "platform/PlatformLog.h"
#include "platform/shortcut/portal/PortalGlobalShortcut.h"
#include "platform/shortcut/x11/X11GlobalShortcut.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QGuiApplication>

namespace plinket {

// The portal is preferred, but a Wayland session without it still gets the X11 grab if Qt runs on
// "xcb". With platform "wayland" and no portal the result is none.
ShortcutChoice::Backend ShortcutChoice::choose(const Session &session)
{
    if (session.wayland && session.portalOffersShortcuts)
        return Backend::portal;
    if (session.platform == QLatin1String("xcb"))
        return Backend::x11;
    return Backend::none;
}

QString ShortcutChoice::name(Backend backend)
{
    switch (backend) {
    case Backend::portal:
        return QStringLiteral("portal");
    case Backend::x11:
        return QStringLiteral("x11");
    case Backend::none:
        break;
    }
    return QStringLiteral("none");
}

// Either variable is enough; a WAYLAND_DISPLAY that is set but empty does not count.
bool ShortcutChoice::isWaylandSession()
{
    return qEnvironmentVariable("XDG_SESSION_TYPE") == QLatin1String("wayland") ||
        !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
}

namespace {

// Stands for the backend until the session has been looked at: keeps the definitions, then
// hands them to the chosen backend and passes its releases on.
class ChosenGlobalShortcut final : public GlobalShortcut {
public:
    explicit ChosenGlobalShortcut(const QDBusConnection &bus)
        : m_bus(bus)
    {
    }

    // To be called once, after construction. Settles before returning when there is nothing to
    // ask, otherwise when the portal's reply or the five-second timeout arrives.
    void start()
    {
        ShortcutChoice::Session session;
        session.wayland = ShortcutChoice::isWaylandSession();
        session.platform = QGuiApplication::platformName();
        // Outside Wayland choose() ignores the portal, and without a bus it cannot be asked, so
        // the offer stays false and no call is made.
        if (!session.wayland || !m_bus.isConnected()) {
            settle(session);
            return;
        }
        // Whether the portal offers the interface: its version property answers. A message, not a
        // generated proxy: making a proxy of a well-known name asks the bus for its owner and waits.
        QDBusMessage get = QDBusMessage::createMethodCall(PortalGlobalShortcut::service, PortalGlobalShortcut::path,
                                                          QStringLiteral("org.freedesktop.DBus.Properties"),
                                                          QStringLiteral("Get"));
        get.setArguments({PortalGlobalShortcut::interface, QStringLiteral("version")});
        auto *watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(get, 5000), this);
        // The session is captured by value because start() has returned by then, and the lambda is
        // mutable so that it can fill in the answer. With "this" as context, the handler does not
        // run once the object is destroyed.
        connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher, session]() mutable {
            watcher->deleteLater();
            // The version number itself is not read; a reply that is not an error is enough.
            session.portalOffersShortcuts = !watcher->isError();
            settle(session);
        });
    }

    bool isAvailable() const override { return m_backend && m_backend->isAvailable(); }
    QString backendName() const override { return m_backend ? m_backend->backendName() : QStringLiteral("none"); }
    // Before the choice the definition is only stored, so the caller need not wait for a backend.
    void add(const Definition &shortcut) override
    {
        if (m_backend)
            m_backend->add(shortcut);
        else
            m_waiting << shortcut;
    }

private:
    // Runs once and always leaves m_backend set, so that add() stops queuing.
    void settle(const ShortcutChoice::Session &session)
    {
        const ShortcutChoice::Backend choice = ShortcutChoice::choose(session);
        switch (choice) {
        case ShortcutChoice::Backend::portal:
            m_backend = std::make_unique<PortalGlobalShortcut>(m_bus);
            break;
        case ShortcutChoice::Backend::x11:
            m_backend = X11GlobalShortcut::forApplication();
            break;
        case ShortcutChoice::Backend::none:
            break;
        }
        // Covers the choice of none and also an empty pointer from forApplication().
        if (!m_backend)
            m_backend = std::make_unique<NullGlobalShortcut>();
        qCInfo(lcPlatform, "global shortcuts through: %s", qUtf8Printable(m_backend->backendName()));
        // Connected before the definitions are handed over, so no release can be missed; the
        // signal is passed on with its id unchanged.
        connect(m_backend.get(), &GlobalShortcut::released, this, &GlobalShortcut::released);
        for (const Definition &shortcut : std::as_const(m_waiting))
            m_backend->add(shortcut);
        m_waiting.clear();
    }

    QDBusConnection m_bus;
    // Empty until settle(); the accessors above answer as the null backend does in the meantime.
    std::unique_ptr<GlobalShortcut> m_backend;
    QList<Definition> m_waiting;
};

} // namespace

std::unique_ptr<GlobalShortcut> GlobalShortcut::create(const QDBusConnection &sessionBus)
{
    auto chosen = std::make_unique<ChosenGlobalShortcut>(sessionBus);
    chosen->start();
    return chosen;
}

} // namespace plinket
