#pragma once

// The painted window behind the board as geometry: a two-sashed casement filling the backdrop,
// its glass, glazing bars and fastener, and the panes the backdrop fills, one per person or one
// shared pane when both are in one place; and the flat float lists the frame and curtain shaders
// read. WindowLight is the room light of the two halves and the lamp at one moment. Plain values,
// usable from any thread.
//
// Coordinates are the backdrop's points, origin top-left, y down. Rectangles are kept as built
// (a narrow backdrop gives negative widths) and read through QRectF::normalized(), the way a
// standardised rectangle reads.

#include "design/DesignWindowStyles.h"
#include "widgets/background/RoomLight.h"
#include "widgets/background/WindowLayoutPane.h"
#include "core/sync/BoardPresence.h"

#include <QSizeF>
#include <QTimeZone>

#include <array>
#include <vector>

namespace plinket {

struct WindowLight;

struct WindowLayout {
    using Pane = WindowLayoutPane;
    using Content = WindowLayoutPaneContent;

    // Sent for a row or column the style does not have.
    static constexpr float absent = -1'000'000.0f;

    std::vector<Pane> panes;
    DS::Window::Style style;
    QSizeF size;
    qreal unit = 1;                         // style points per backdrop point: max(0.3, H / 1000)
    std::array<QRectF, 2> sashes;           // left, right
    std::array<QRectF, 2> glass;            // inside the left sash, inside the right sash
    std::vector<qreal> rows;                // y of each horizontal glazing bar
    std::array<std::vector<qreal>, 2> columns; // x of each vertical bar, left glass then right
    qreal bar = 0;                          // a glazing bar's thickness
    qreal fastenerY = 0;                    // the left glass's vertical middle

    WindowLayout(QSizeF size, const BoardPresence &presence, const DS::Window::Style &style);

    // The 43 values of the frame shader.
    std::vector<float> frameUniforms(const WindowLight &light) const;
    // The 18 values of the curtain shader for the curtain of pane position `side` (0 left,
    // 1 right) whose drawing rectangle starts at x = `origin`.
    std::vector<float> curtainUniforms(int side, const WindowLight &light, qreal origin) const;
};

struct WindowLight {
    RoomLight left;  // through the first pane
    RoomLight right; // through the second pane, or the first again when it is the only one
    double lamp = 0;

    // The light at `at`; `localZone` is this computer's zone, which times the lamp when this
    // person's place is unknown.
    WindowLight(const WindowLayout &layout, const BoardPresence &presence, Date at,
                const QTimeZone &localZone = QTimeZone::systemTimeZone());
    WindowLight(RoomLight left, RoomLight right, double lamp) : left(left), right(right), lamp(lamp) {}

    // This light in steps the frame picture barely shows: colours in 1/128, daylight in 1/64 and
    // the lamp in 1/32, together a level or two of a frame pixel. Away from dusk the sun takes
    // several minutes to cross a step, so most minutes keep the frame already rendered.
    WindowLight forFrame() const;

    bool operator==(const WindowLight &) const = default;
};

} // namespace plinket
