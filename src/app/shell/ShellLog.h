#pragma once

// The shell's log category ("com.vellumworks.plinket.app").

#include <QLoggingCategory>

namespace plinket {
Q_DECLARE_LOGGING_CATEGORY(lcShell)
}
