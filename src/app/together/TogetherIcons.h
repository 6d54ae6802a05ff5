#pragma once

// The pairing pieces' and the board page's symbols by what they mean (send, copy, check, paste, the
// permission rows', close, desktop and the footer's), taken from the symbol set; the buttons
// tint them as their labels.

#include <QIcon>

namespace plinket::TogetherIcons {

QIcon send();
QIcon copy();
QIcon check();
QIcon paste();
QIcon window();
QIcon music();
QIcon person();
QIcon bell();
QIcon close();
QIcon desktop();
// Out of a door: disconnecting this computer.
QIcon leave();
// A computer struck through: letting the partner's computers go.
QIcon computerOff();
// Two arrows round a circle: a new link.
QIcon renew();

} // namespace plinket::TogetherIcons
