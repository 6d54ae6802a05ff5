#pragma once

// Text limits count user-perceived characters (extended grapheme clusters), never bytes or
// UTF-16 code units, so that an emoji with a skin tone or a letter with an accent counts once.

#include <QString>
#include <QStringList>
#include <QStringView>

namespace plinket::TextLimits {

// The user-perceived characters of a text, in order.
QStringList characters(QStringView text);

// The first `count` user-perceived characters of a text (the whole text when it is shorter).
QString firstCharacters(const QString &text, qsizetype count);

} // namespace plinket::TextLimits
