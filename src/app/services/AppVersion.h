#pragma once

// The program's version as a person reads it: "plinket 0.1.0 (14)", from the application's
// version and the build number the program was built with (the PLINKET_BUILD_NUMBER build
// setting, "1" unless the build says otherwise).

#include <QString>
#include <QVariantMap>

#include <optional>

namespace plinket::AppVersion {

inline const QString shortVersionKey = QStringLiteral("shortVersion");
inline const QString buildKey = QStringLiteral("build");

// This program's values: the application's version and the build number, both as text.
QVariantMap info();
// "plinket " + the short version + " (" + the build number + ")". A value that is missing or is
// not text reads "0.0" (short version) or "1" (build); no values at all read both.
QString text(const std::optional<QVariantMap> &info);

} // namespace plinket::AppVersion
