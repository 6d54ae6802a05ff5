/*
 * Starts Xvfb as a child process and learns from its standard output which display it took. The
 * constructor blocks until that number is complete; on failure the display stays empty and the
 * reason is kept instead. The destructor ends the process.
 */
#include "support/PrivateXServer.h"

#include <QDeadlineTimer>
#include <QStandardPaths>

namespace plinket::test {

PrivateXServer::PrivateXServer(const QString &screen)
{
    const QString program = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
    if (program.isEmpty()) {
        m_failure = QStringLiteral("Xvfb is not installed");
        return;
    }
    // -displayfd: the server picks a free display and prints its number once it accepts clients.
    m_server.start(program, {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                             QStringLiteral("0"), screen, QStringLiteral("-nolisten"), QStringLiteral("tcp")});
    if (!m_server.waitForStarted(10000)) {
        m_failure = QStringLiteral("Xvfb did not start: ") + m_server.errorString();
        return;
    }
    QByteArray number;
    const QDeadlineTimer deadline(10000);
    // Only the newline proves the number complete: "9" may be the start of "99". The short waits
    // let the loop notice a server that has exited, or the 10 s deadline, within about 200 ms.
    while (!number.contains('\n') && !deadline.hasExpired() && m_server.state() != QProcess::NotRunning) {
        m_server.waitForReadyRead(200);
        number += m_server.readAllStandardOutput();
    }
    if (!number.contains('\n')) {
        m_failure = QStringLiteral("Xvfb did not start: ") + QString::fromLocal8Bit(m_server.readAllStandardError());
        return;
    }
    m_display = QStringLiteral(":") + QString::fromLatin1(number.trimmed());
}

PrivateXServer::~PrivateXServer()
{
    if (m_server.state() != QProcess::NotRunning) {
        m_server.terminate();
        // A server that ignores the polite request for 5 s is killed.
        if (!m_server.waitForFinished(5000)) {
            m_server.kill();
            m_server.waitForFinished(5000);
        }
    }
}

} // namespace plinket::test
