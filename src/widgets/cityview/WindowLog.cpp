/*
 * Defines the category lcWindow, whose name serves to filter its messages.
 */
#include "widgets/cityview/WindowLog.h"

Q_LOGGING_CATEGORY(lcWindow, "com.vellumworks.plinket.window")
