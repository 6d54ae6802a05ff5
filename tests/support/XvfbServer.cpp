/*
 * Starts Xvfb as a child process, waits up to about 10 s for its display number and exports that
 * as DISPLAY for this process. stop() ends the server but leaves DISPLAY as it was set.
 */
#include "support/XvfbServer.h"

#include <QElapsedTimer>
#include <QStandardPaths>

namespace plinket::test {

QString XvfbServer::start(const QString &screen)
{
    const QString path = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
    if (path.isEmpty())
        return QStringLiteral("Xvfb is not installed");
    m_process = std::make_unique<QProcess>();
    // -displayfd: the server picks a free display and writes its number once it is ready.
    m_process->start(path, {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"), QStringLiteral("0"),
                            screen, QStringLiteral("-nolisten"), QStringLiteral("tcp")});
    QByteArray number;
    QElapsedTimer clock;
    clock.start();
    // Output may come in pieces, so it is collected until the newline; an exited server ends the
    // loop early.
    while (!number.contains('\n') && clock.elapsed() < 10000 && m_process->state() != QProcess::NotRunning) {
        m_process->waitForReadyRead(200);
        number += m_process->readAllStandardOutput();
    }
    if (!number.contains('\n'))
        return QStringLiteral("Xvfb did not start: ") + QString::fromLocal8Bit(m_process->readAllStandardError());
    // "99" and a newline become ":99".
    qputenv("DISPLAY", ":" + number.trimmed());
    return {};
}

void XvfbServer::stop()
{
    // Lets the destructor call stop() again after an explicit stop, or without any start.
    if (!m_process)
        return;
    m_process->terminate();
    if (!m_process->waitForFinished(3000))
        m_process->kill();
    m_process->waitForFinished(1000);
    m_process.reset();
}

} // namespace plinket::test
