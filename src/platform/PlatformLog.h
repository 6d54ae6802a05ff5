#pragma once

// The platform backends' log category: the app's own ("com.vellumworks.plinket.app"), so that a
// backend's choice and its failures read in the same place as before they moved here.

#include <QLoggingCategory>

namespace plinket {
Q_DECLARE_LOGGING_CATEGORY(lcPlatform)
}
