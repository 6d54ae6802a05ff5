#pragma once

// A Secret Service for tests: gnome-keyring-daemon (its secrets component only) on the session bus
// this process is set to (DBUS_SESSION_BUS_ADDRESS, set before Qt's session bus is first used),
// owning "org.freedesktop.secrets" before anything asks for it, so that no call of a test makes the
// bus start a second, locked daemon.

#include <QProcess>
#include <QString>

#include <memory>

namespace plinket::test {

class PrivateBus;

class KeyringDaemon {
public:
    enum class Keyring { locked, unlocked };

    KeyringDaemon() = default;
    ~KeyringDaemon() { stop(); }
    KeyringDaemon(const KeyringDaemon &) = delete;
    KeyringDaemon &operator=(const KeyringDaemon &) = delete;

    // The daemon's path; empty when it is not installed (Debian: gnome-keyring).
    static QString program();
    // Whether a Secret Service owns its name on the session bus now.
    static bool isOnBus();

    // Starts the daemon and waits until it owns the Secret Service's name. `unlocked` creates (or
    // opens) the login keyring with a password on its standard input; `home`, when given, is the
    // daemon's HOME (its keyrings under home/.local/share/keyrings), else it inherits this
    // process's. Empty on success, else why not.
    QString start(Keyring keyring, const QString &home = {});
    // Ends the daemon; true once its name has left the bus (or none was running).
    bool stop();

private:
    std::unique_ptr<QProcess> m_process;
};

// A fresh desktop session for the secret store: HOME, the XDG folders and a runtime folder only its
// owner enters, all in a folder of the test's, then a private session bus and an unlocked keyring on
// it. start() points this process's environment at them before anything has used the session bus
// (libsecret and Qt keep the first bus they meet), so the programs it starts inherit them too.
class KeyringSession {
public:
    enum class Outcome { ready, missing, failed };
    struct Started {
        Outcome outcome = Outcome::failed;
        // Why not, for QSKIP (missing) or the failure's message.
        QString why;
    };

    KeyringSession();
    ~KeyringSession();
    KeyringSession(const KeyringSession &) = delete;
    KeyringSession &operator=(const KeyringSession &) = delete;

    Started start(const QString &home);
    // The keyring, to stop and start again (locked, or in another home).
    KeyringDaemon &keyring() { return m_keyring; }

private:
    std::unique_ptr<PrivateBus> m_bus;
    KeyringDaemon m_keyring;
};

} // namespace plinket::test
