#pragma once

// QDebug output of a wire value as its JSON text, for readable test failures and logs of
// values that carry no secrets.

#include "core/board/Wire.h"

#include <QDebug>

namespace plinket {

template <typename T>
QDebug debugJson(QDebug d, const char *name, const T &value)
{
    QDebugStateSaver saver(d);
    d.nospace().noquote() << name << '(';
    try {
        d << QString::fromStdString(Wire::dump(value.toJson()));
    } catch (const WireError &e) {
        d << "unwritable: " << e.what();
    }
    d << ')';
    return d;
}

} // namespace plinket
