#pragma once

// Time zones named by text that comes from elsewhere (a partner's place, the room's calendar).
// Qt builds a zone by opening the file of that name under the zone database folder, so a name
// such as "../../../some/fifo" would open, and possibly block on, any file of the machine: only a
// name of the zone database's own shape reaches QTimeZone here.

#include <QString>
#include <QTimeZone>

#include <optional>

namespace plinket {

// True for a name of the shape the zone database uses: at most 64 characters of ASCII letters,
// digits, ".", "_", "+" and "-" in components separated by single "/", none empty and none
// starting with "." or "-" ("Europe/Berlin", "Etc/GMT+5", "America/Port-au-Prince", "UTC").
bool isZoneNameShaped(const QString &name);

// The zone of that name, or nothing when the name is not shaped like one or names no zone.
// Never the system zone for an empty name.
std::optional<QTimeZone> zoneNamed(const QString &name);

} // namespace plinket
