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

// Whether a user-perceived character (one element of characters()) is numeric: its first code
// point has a Unicode numeric type (decimal, digit or numeric), so numerals of other scripts
// count as well.
bool isNumericCharacter(QStringView character);

} // namespace plinket::TextLimits
