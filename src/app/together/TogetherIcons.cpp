/*
 * Maps each action to a fixed name in the symbol set and fetches it through Symbols::icon(), so
 * callers ask by meaning and a picture is changed here alone.
 */
#include "app/together/TogetherIcons.h"

#include "widgets/support/Symbols.h"

namespace plinket::TogetherIcons {

QIcon send() { return Symbols::icon(QStringLiteral("send")); }
QIcon copy() { return Symbols::icon(QStringLiteral("copy")); }
QIcon check() { return Symbols::icon(QStringLiteral("check")); }
QIcon paste() { return Symbols::icon(QStringLiteral("clipboard-paste")); }
QIcon window() { return Symbols::icon(QStringLiteral("app-window")); }
QIcon music() { return Symbols::icon(QStringLiteral("music")); }
QIcon person() { return Symbols::icon(QStringLiteral("circle-user")); }
QIcon bell() { return Symbols::icon(QStringLiteral("bell")); }
QIcon close() { return Symbols::icon(QStringLiteral("x")); }
// The string is the symbol set's name and need not resemble the function's; only the string
// decides the picture.
QIcon desktop() { return Symbols::icon(QStringLiteral("wallpaper")); }
QIcon leave() { return Symbols::icon(QStringLiteral("log-out")); }
QIcon computerOff() { return Symbols::icon(QStringLiteral("monitor-off")); }
QIcon renew() { return Symbols::icon(QStringLiteral("refresh-cw")); }

} // namespace plinket::TogetherIcons
