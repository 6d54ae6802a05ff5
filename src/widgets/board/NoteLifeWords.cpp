/*
 * Turns the seconds between two times into a rounded phrase, in minutes or hours.
 */
#include "widgets/board/NoteLifeWords.h"

#include <QCoreApplication>
#include <cmath>

namespace plinket::NoteLifeWords {

QString comesDown(Date at, Date now)
{
    const double remaining = at - now;
    // Negated so that a NaN difference also ends here.
    if (!(remaining >= 90))
        return QCoreApplication::translate("NoteLifeWords", "coming down\u2026");
    if (remaining < 5400)
        return QCoreApplication::translate("NoteLifeWords", "comes down in %1 min")
            .arg(qint64(std::round(remaining / 60)));
    // Starts at 5400 s, which is 1.5 h and reads as 2 h.
    return QCoreApplication::translate("NoteLifeWords", "comes down in %1 h").arg(qint64(std::round(remaining / 3600)));
}

} // namespace plinket::NoteLifeWords
