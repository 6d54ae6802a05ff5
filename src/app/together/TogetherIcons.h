#pragma once

// The small line icons of the pairing pieces (send, copy, check, paste, the permission rows', and the
// board page's close, desktop and footer icons), drawn here in one colour; the buttons tint them as
// their labels.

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
