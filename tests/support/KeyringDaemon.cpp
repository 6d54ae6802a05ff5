#include "support/KeyringDaemon.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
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
    return bus && bus->isServiceRegistered(QStringLiteral("org.freedesktop.secrets"));
}

QString KeyringDaemon::start(Keyring keyring, const QString &home)
{
    stop();
    const QString path = program();
    if (path.isEmpty())
        return QStringLiteral("gnome-keyring-daemon is not installed (Debian: gnome-keyring)");
    m_process = std::make_unique<QProcess>();
    if (!home.isEmpty()) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("HOME"), home);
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
    return QTest::qWaitFor([] { return !isOnBus(); }, 10000);
}

} // namespace plinket::test
