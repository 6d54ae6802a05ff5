#pragma once

// The one rule for the switch that puts the board behind the desktop icons: the stored Boolean,
// and on when there is none (a missing key, or a value of another kind).

#include <QString>

namespace plinket {

class SettingsReader;

namespace DesktopSwitch {

inline const QString key = QStringLiteral("showsBoardOnDesktop");

bool isOn(const SettingsReader &settings);

} // namespace DesktopSwitch
} // namespace plinket
