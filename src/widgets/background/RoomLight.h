#pragma once

// The light in the room behind the board: what one window pane lets in (a colour that follows the
// sun's altitude where the pane looks, greyed by that place's cloud and fog, and how much daylight
// it is) and how far the lamp is on where this computer's person is. Pure functions of their
// arguments; usable from any thread.

#include "widgets/background/WindowLayoutPane.h"
#include "core/sync/BoardPresence.h"
#include "core/board/Wire.h"
#include "widgets/support/WindowWeather.h"
#include "core/sync/Here.h"

#include <QDebug>
#include <QTimeZone>

#include <array>
#include <optional>

namespace plinket {

struct RoomLight {
    std::array<float, 3> color{}; // red, green, blue in 0 … 1
    float day = 0;                // 0 at night, 1 by day

    bool operator==(const RoomLight &) const = default;

    struct Key {
        double altitude; // degrees of the sun, descending through the table
        std::array<float, 3> color;
    };
    static const std::array<Key, 7> keys;

    // The warm white of a curtained pane (or of no pane).
    static constexpr std::array<float, 3> curtainColor{0.96f, 0.94f, 0.90f};

    // How far the lamp is on, 0 … 1: from the sun at this computer's person's place, or, without
    // one, from the hour of `at` in `localZone` (day from 07:00 to 18:59).
    static double lamp(const BoardPresence &presence, Date at, const QTimeZone &localZone = QTimeZone::systemTimeZone());
    // The lamp for a sun at `altitude` degrees: 0 from 2° up, 1 from −10° down, eased between.
    static double lampForAltitude(double altitude);

    // Through a pane at `at`: a curtain's (or, without a pane, no window's) warm white, or the
    // light of the place a view looks at.
    static RoomLight through(const WindowLayoutPane *pane, Date at, double lamp);
    // Through a pane that shows `place` at `at`.
    static RoomLight throughView(const Here &place, Date at);
    // Through a curtain (or where there is no pane): the warm white, daylight as the lamp is off.
    static RoomLight throughCurtain(double lamp);
    // The light of a sun at `altitude` degrees under `weather`.
    static RoomLight forSun(double altitude, const WindowWeather &weather);
};

QDebug operator<<(QDebug d, const RoomLight &light);

} // namespace plinket
