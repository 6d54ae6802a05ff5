#pragma once

// This installation's identifier, which the room sees with every connection and pairing request.

#include <QSettings>
#include <QString>

namespace plinket::DeviceIdentity {

inline constexpr const char *settingsKey = "deviceId";

// The string stored under "deviceId" when it is exactly 36 user-perceived characters long (its
// content is not examined); otherwise a new lower-case UUID, which is stored there first. The
// settings are the caller's, so that each app model (or test) keeps its own.
QString id(QSettings &settings);

} // namespace plinket::DeviceIdentity
