#include "widgets/board/NoteLifeWords.h"

#include <cmath>

namespace plinket::NoteLifeWords {

QString comesDown(Date at, Date now)
{
    const double remaining = at - now;
    if (!(remaining >= 90))
        return QStringLiteral("coming down\u2026");
    if (remaining < 5400)
        return QStringLiteral("comes down in %1 min").arg(qint64(std::round(remaining / 60)));
    return QStringLiteral("comes down in %1 h").arg(qint64(std::round(remaining / 3600)));
}

} // namespace plinket::NoteLifeWords
