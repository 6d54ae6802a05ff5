#pragma once

// The program's composition root: the one place that chooses and makes the desktop's backends,
// for the model (its environment) and for the shell (AppShell::System::standard, defined beside
// these). Tests hand in their fakes through the same two values; the gallery and the benches fill
// what they do not fake from here.

#include "app/model/AppModelEnvironment.h"

class QNetworkAccessManager;
class QSettings;

namespace plinket::Backends {

// The program's model environment: the standard folder, the given settings and network, the
// Secret Service, Qt's WebSocket, the boot-time clock, the address book of the system bus and
// the desktop's services (addDesktopServices).
AppModelEnvironment modelEnvironment(QSettings *settings, QNetworkAccessManager *network);

// Fills every service of `env` left empty with the desktop's own: the MPRIS players of the
// session bus, GeoClue and Qt's position source with the place namer, the notification server,
// the settings pages, the autostart entry and the browser; an empty address book stays empty
// (NullContactCards). The settings, the network and the sleeper must be set.
void addDesktopServices(AppModelEnvironment &env);

} // namespace plinket::Backends
