#include "app/services/NotBuiltYet.h"

#include <QLoggingCategory>
#include <QSet>

namespace plinket {

// The shell's category: the person reads these beside the shell's other lines.
Q_LOGGING_CATEGORY(lcNotBuilt, "com.vellumworks.plinket.app")

void notBuiltYet(const QString &operation)
{
    static QSet<QString> said;
    if (said.contains(operation))
        return;
    said.insert(operation);
    qCInfo(lcNotBuilt, "%s: not built yet", qUtf8Printable(operation));
}

} // namespace plinket
