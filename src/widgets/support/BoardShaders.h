#pragma once

// Whether the application's paper grain may run, and the stable grain seed of a text.

#include <QString>

namespace plinket::BoardShaders {

// True when the application's library holds "paperGrain"; looked up once per process.
bool hasLibrary();

// A process-wide switch that turns paper grain off; initially on. Main thread.
bool grainEnabled();
void setGrainEnabled(bool enabled);

// FNV-1a 64 over the text's UTF-8 bytes, low 12 bits: a number in 0…4095 ("" → 805).
double seed(const QString &text);

} // namespace plinket::BoardShaders
