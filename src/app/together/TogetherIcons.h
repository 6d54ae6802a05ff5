#pragma once

// The pairing pieces' symbols by what they mean (send, copy, check, paste and the permission rows'),
// taken from the symbol set; the glass buttons tint them as their labels.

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
