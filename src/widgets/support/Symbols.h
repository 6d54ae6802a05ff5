#pragma once

// The line symbols the views draw (send, copy, check, paste, the permission rows', the board
// page's), from the symbol set compiled into the widgets. Each is its shape in black on
// transparent; the views tint it.

#include <QIcon>
#include <QString>

namespace plinket::Symbols {

// The symbol of that name ("send", "chevron-left", …); a null icon for a name the bundle lacks.
QIcon icon(const QString &name);

} // namespace plinket::Symbols
