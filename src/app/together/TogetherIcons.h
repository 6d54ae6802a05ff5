#pragma once

// The small line icons of the pairing pieces (send, copy, check, paste and the permission rows'), drawn here in one colour;
// the glass buttons tint them as their labels.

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

} // namespace plinket::TogetherIcons
