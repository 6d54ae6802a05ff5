/*
 * Runs gnome-keyring-daemon as a child process and judges it by the bus: starting ends once the
 * Secret Service name is registered, stopping once it is gone. A session builds on that in a fixed
 * order: runtime folder, environment variables, private bus, its address, then an unlocked daemon.
 * Each step relies on the ones before it, and the first that fails returns its reason as text.
 */
#include "support/KeyringDaemon.h"

#include "support/PrivateBus.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTest>

namespace plinket::test {

QString KeyringDaemon::program()
{
    return QStandardPaths::findExecutable(QStringLiteral("gnome-keyring-daemon"));
}

bool KeyringDaemon::isOnBus()
{
    QDBusConnectionInterface *bus = QDBusConnection::sessionBus().interface();
    // Without a session bus connection the interface is null and this reads as false, so a wait
    // for the name to leave ends at once.
    return bus && bus->isServiceRegistered(QStringLiteral("org.freedesktop.secrets"));
}

QString KeyringDaemon::start(Keyring keyring, const QString &home)
{
    // A daemon from an earlier call has to give up the name first, or the wait below could be met
    // by the old one.
    stop();
    const QString path = program();
    if (path.isEmpty())
        return QStringLiteral("gnome-keyring-daemon is not installed (Debian: gnome-keyring)");
    m_process = std::make_unique<QProcess>();
    if (!home.isEmpty()) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("HOME"), home);
        // Set along with HOME, because an inherited XDG_DATA_HOME would otherwise take precedence
        // over the new home.
        environment.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/.local/share"));
        m_process->setProcessEnvironment(environment);
    }
    QStringList arguments { QStringLiteral("--foreground"), QStringLiteral("--components=secrets") };
    if (keyring == Keyring::unlocked)
        arguments.append(QStringLiteral("--unlock"));
    m_process->start(path, arguments);
    if (!m_process->waitForStarted(10000))
        return QStringLiteral("gnome-keyring-daemon did not start: ") + m_process->errorString();
    if (keyring == Keyring::unlocked)
        m_process->write("a test password\n");
    // End of input marks the password as complete; a locked start gets it with nothing written.
    m_process->closeWriteChannel();
    if (!QTest::qWaitFor(isOnBus, 10000))
        return QStringLiteral("gnome-keyring-daemon did not take the Secret Service's name");
    return {};
}

bool KeyringDaemon::stop()
{
    if (!m_process)
        return true;
    m_process->terminate();
    if (!m_process->waitForFinished(5000)) {
        m_process->kill();
        m_process->waitForFinished(5000);
    }
    m_process.reset();
    // The result speaks for the name alone: a daemon that had to be killed still gives true once
    // the name is gone.
    return QTest::qWaitFor([] { return !isOnBus(); }, 10000);
}

KeyringSession::KeyringSession() = default;

KeyringSession::~KeyringSession()
{
    m_keyring.stop();
}

KeyringSession::Started KeyringSession::start(const QString &home)
{
    // Checked before the environment is touched, so a missing daemon leaves this process as it
    // was.
    if (KeyringDaemon::program().isEmpty())
        return { Outcome::missing, QStringLiteral("gnome-keyring-daemon is not installed (Debian: gnome-keyring)") };
    const QString runtime = home + QStringLiteral("/run");
    if (!QDir().mkpath(runtime) ||
        !QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner))
        return { Outcome::failed, QStringLiteral("cannot make the runtime folder ") + runtime };
    // Set before the bus starts, so that the bus's environment (and the daemon's) has them too.
    qputenv("HOME", home.toUtf8());
    qputenv("XDG_RUNTIME_DIR", runtime.toUtf8());
    qputenv("XDG_DATA_HOME", (home + QStringLiteral("/.local/share")).toUtf8());
    qputenv("XDG_CONFIG_HOME", (home + QStringLiteral("/.config")).toUtf8());
    qputenv("XDG_CACHE_HOME", (home + QStringLiteral("/.cache")).toUtf8());
    m_bus = std::make_unique<PrivateBus>();
    if (!m_bus->isRunning())
        return { Outcome::missing, m_bus->failure() };
    qputenv("DBUS_SESSION_BUS_ADDRESS", m_bus->address().toUtf8());
    if (QString failure = m_keyring.start(KeyringDaemon::Keyring::unlocked); !failure.isEmpty())
        return { Outcome::failed, failure };
    return { Outcome::ready, {} };
}

} // namespace plinket::test
