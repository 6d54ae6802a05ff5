#include "widgets/background/WindowLens.h"

#include <QHashFunctions>

namespace plinket {

size_t qHash(const WindowLens &lens, size_t seed) noexcept
{
    // −0 + 0 is +0, so both zeros feed the same bits.
    return qHashMulti(seed, lens.focus + 0.0, lens.warmth + 0.0, lens.fade + 0.0, lens.halation + 0.0);
}

QDebug operator<<(QDebug d, const WindowLens &lens)
{
    QDebugStateSaver saver(d);
    d.nospace() << "WindowLens(" << lens.focus << ", " << lens.warmth << ", " << lens.fade << ", " << lens.halation << ')';
    return d;
}

} // namespace plinket
