#pragma once

// The tray's heart: an outline while this computer's room link is not open (whatever the
// partner's state), filled while it is open and the partner is online, its left half filled while
// it is open and the partner is away. Drawn from the app's own SVG hearts.

#include <QIcon>
#include <QImage>

namespace plinket {

namespace MenuBarLabel {

enum class Heart { outline, filled, leftHalf };

Heart heart(bool isPartnerOnline, bool isConnected);
// The heart's SVG text.
QByteArray svg(Heart heart);
// The heart drawn at `scale` (1: filling the square; a bounce goes above and below) into a
// transparent square image of `side` pixels.
QImage image(Heart heart, int side, double scale = 1.0);
QIcon icon(Heart heart, double scale = 1.0);

// The bounce's frames: the scale of each, shown 1/bounceFramesPerSecond apart; the last is 1.
const QList<double> &bounceScales();
inline constexpr int bounceFramesPerSecond = 24;

} // namespace MenuBarLabel
} // namespace plinket
