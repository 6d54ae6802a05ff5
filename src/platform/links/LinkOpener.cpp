#include "platform/links/LinkOpener.h"

#include "platform/PlatformLog.h"

#include <QDesktopServices>
#include <QProcess>
#include <QStandardPaths>
#include <QTimer>

#include <memory>
#include <utility>

namespace plinket {

LinkOpener::LinkOpener(QString program, int patienceMs) : m_program(std::move(program)), m_patienceMs(patienceMs) {}

void LinkOpener::open(const QUrl &url, Answer answer) const
{
    const QString program = m_program.isEmpty() ? QStandardPaths::findExecutable(QStringLiteral("xdg-open")) : m_program;
    if (program.isEmpty()) {
        answer(QDesktopServices::openUrl(url));
        return;
    }
    // Not parented to whoever asked: a mail program that xdg-open keeps in the foreground outlives
    // the asker, and is never killed with it. The process deletes itself when it ends.
    auto *process = new QProcess;
    auto pending = std::make_shared<Answer>(std::move(answer));
    const auto tell = [pending](bool opened) {
        if (const Answer once = std::exchange(*pending, {}))
            once(opened);
    };
    // The link itself stays out of the log: an invite's carries its key.
    const QByteArray scheme = url.scheme().toUtf8();
    process->setProgram(program);
    process->setArguments({QString::fromUtf8(url.toEncoded())});
    process->setStandardInputFile(QProcess::nullDevice());
    // Nothing reads its output, so a chatty program in the foreground cannot fill a pipe and stall.
    process->setStandardOutputFile(QProcess::nullDevice());
    process->setStandardErrorFile(QProcess::nullDevice());
    QObject::connect(process, &QProcess::finished, process, [process, pending, tell, scheme](int code, QProcess::ExitStatus status) {
        const bool opened = status == QProcess::NormalExit && code == 0;
        if (!opened && *pending)
            qCWarning(lcPlatform, "links: %s could not open the %s link (exit %d)",
                      qPrintable(process->program()), scheme.constData(), status == QProcess::NormalExit ? code : -1);
        tell(opened);
        process->deleteLater();
    });
    QObject::connect(process, &QProcess::errorOccurred, process, [process, tell](QProcess::ProcessError error) {
        if (error != QProcess::FailedToStart)
            return; // a crash ends in finished as well
        qCWarning(lcPlatform, "links: %s did not start", qPrintable(process->program()));
        tell(false);
        process->deleteLater();
    });
    QTimer::singleShot(m_patienceMs, process, [tell] { tell(true); });
    process->start();
}

} // namespace plinket
