#pragma once

// The words of a note's remaining life, shown under a hovered note that will come down.

#include "core/board/Wire.h" // Date

#include <QString>

namespace plinket::NoteLifeWords {

// "coming down…" under 90 s (or past), "comes down in N min" under 90 min, else "comes down in
// N h"; N rounded to the nearest whole number, halves away from zero.
QString comesDown(Date at, Date now);

} // namespace plinket::NoteLifeWords
