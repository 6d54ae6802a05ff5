#pragma once

// The sync client's log lines ("<level>: <text>"), gathered into the list syncLogLines() points
// at while the handler is installed (other categories go on to the handler it replaced), and
// the lines that hold a piece of text.

#include <QString>
#include <QStringList>
#include <QtGlobal>

namespace plinket::test {

inline QStringList *&syncLogLines()
{
    static QStringList *lines = nullptr;
    return lines;
}

inline QtMessageHandler &handlerBeforeSyncLog()
{
    static QtMessageHandler previous = nullptr;
    return previous;
}

inline void captureSyncLog(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    if (syncLogLines() && context.category && qstrcmp(context.category, "com.vellumworks.plinket.sync") == 0) {
        static const char *const levels[] = {"debug", "warning", "critical", "fatal", "info"};
        syncLogLines()->append(QStringLiteral("%1: %2").arg(QLatin1String(levels[type]), text));
        return;
    }
    if (handlerBeforeSyncLog())
        handlerBeforeSyncLog()(type, context, text);
}

inline void installSyncLogCapture() { handlerBeforeSyncLog() = qInstallMessageHandler(captureSyncLog); }
inline void removeSyncLogCapture() { qInstallMessageHandler(handlerBeforeSyncLog()); }

inline QStringList filtered(const QStringList &lines, const QString &part)
{
    QStringList out;
    for (const QString &line : lines) {
        if (line.contains(part))
            out.append(line);
    }
    return out;
}

} // namespace plinket::test
