/*
 * Logs an operation as not built yet, once for each distinct name while the process runs.
 */
#include "app/shell/NotBuiltYet.h"

#include "app/shell/ShellLog.h"

#include <QSet>

namespace plinket {

void notBuiltYet(const QString &operation)
{
    static QSet<QString> said;
    if (said.contains(operation))
        return;
    said.insert(operation);
    qCInfo(lcShell, "%s: not built yet", qUtf8Printable(operation));
}

} // namespace plinket
