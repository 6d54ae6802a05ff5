/*
 * Holds the single definition behind the header's declaration of lcPlatform.
 */
#include "platform/PlatformLog.h"

namespace plinket {
Q_LOGGING_CATEGORY(lcPlatform, "com.vellumworks.plinket.app")
}
