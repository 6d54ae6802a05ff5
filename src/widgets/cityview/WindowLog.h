#pragma once

// The log of the window behind the board and its city views.

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcWindow)
