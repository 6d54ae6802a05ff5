#pragma once

// For an operation the app calls whose feature has not been built: says so in the log, once per
// operation and process, and does nothing else.

#include <QString>

namespace plinket {

void notBuiltYet(const QString &operation);

} // namespace plinket
