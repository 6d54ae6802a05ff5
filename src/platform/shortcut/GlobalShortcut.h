#pragma once

// A system-wide keyboard shortcut: a named combination that reaches the app while another
// program has the keyboard. Backends: the desktop portal's GlobalShortcuts (Wayland sessions),
// a key grab on the X11 root window, and a null backend where neither works. Main thread.
//
// add() returns at once; the backend registers asynchronously and logs a failure (for example a
// combination another program holds) once, and the app goes on without it. released() is
// emitted on the main thread, once per press, when the combination's key goes up.

#include <QDBusConnection>
#include <QKeyCombination>
#include <QObject>
#include <QString>

#include <memory>

namespace plinket {

class GlobalShortcut : public QObject {
    Q_OBJECT
public:
    struct Definition {
        QString id;          // for example "quickNote"
        QString description; // what the desktop may show the person
        QKeyCombination keys;
    };

    using QObject::QObject;
    ~GlobalShortcut() override = default;

    // False for the null backend, and while no backend has been chosen yet.
    virtual bool isAvailable() const = 0;
    // "portal", "x11" or "none", for the log.
    virtual QString backendName() const = 0;
    virtual void add(const Definition &shortcut) = 0;

    // The backend for this session, chosen once (asynchronously where the portal must be asked)
    // and logged. Definitions added before the choice are handed to the chosen backend.
    static std::unique_ptr<GlobalShortcut> create(const QDBusConnection &sessionBus);

Q_SIGNALS:
    void released(const QString &id);
};

// No shortcut: where the session offers no way to see keys typed into other programs.
class NullGlobalShortcut final : public GlobalShortcut {
    Q_OBJECT
public:
    using GlobalShortcut::GlobalShortcut;
    bool isAvailable() const override { return false; }
    QString backendName() const override { return QStringLiteral("none"); }
    void add(const Definition &) override { }
};

namespace ShortcutChoice {

enum class Backend { portal, x11, none };

struct Session {
    // XDG_SESSION_TYPE is "wayland" or WAYLAND_DISPLAY is set.
    bool wayland = false;
    // The portal answered for its GlobalShortcuts interface.
    bool portalOffersShortcuts = false;
    // QGuiApplication::platformName().
    QString platform;
};

// The portal on a Wayland session that offers it (an X11 grab under XWayland sees no keys typed
// into Wayland windows), else the X11 grab on xcb, else none.
Backend choose(const Session &session);
QString name(Backend backend);
// Whether this process runs in a Wayland session, from the environment.
bool isWaylandSession();

} // namespace ShortcutChoice

} // namespace plinket
