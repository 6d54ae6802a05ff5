#pragma once

// The small line icons of the pairing pieces (send, copy, check, paste), drawn here in one colour;
// the glass buttons tint them as their labels.

#include <QIcon>

namespace plinket::TogetherIcons {

QIcon send();
QIcon copy();
QIcon check();
QIcon paste();

} // namespace plinket::TogetherIcons
