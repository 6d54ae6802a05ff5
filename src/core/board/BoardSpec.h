/*
 * Gathers the numbers that the rest of the board code measures against, with the functions that
 * apply them. BoardLogic tests each upsert against the rotation, scale, byte and item limits, and
 * each batch against its own cap. Changing one of these changes which operations are accepted, so
 * computers sharing a board need the same values.
 */
#pragma once

// The board's geometry and limits: canvas, item sizes, print and sticker sizing, rotation and
// scale limits, and the caps on items, batches, item JSON, ink and media.

#include "core/board/Vocabulary.h"

#include <QRectF>
#include <QSizeF>

#include <cstdint>
#include <optional>

namespace plinket::BoardSpec {

inline const QSizeF canvasSize{1600, 1000};
inline const QRectF canvasRect{0, 0, 1600, 1000};
// size(ItemKind) repeats this and other item sizes as literals, so a change here has to be made
// there too.
inline const QSizeF noteSize{280, 280};
inline constexpr double printArea = 105000;
// Width over height, so below 1 is upright; used when a photo has no aspect.
inline constexpr double defaultPrintAspect = 0.8;
inline constexpr double stickerArea = 42000;
inline const QSizeF countdownChipSize{300, 88};
inline const QSizeF musicDiskSize{220, 220};
inline const QSizeF locationWindowSize{300, 300};
inline const QSizeF locationFrameSize{274, 196};
inline const QSizeF timezonesCardSize{380, 180};
inline const QSizeF calendarPageSize{236, 216};
inline const QSizeF pomodoroCardSize{236, 150};
// Applies to both directions: −15 and 15 are themselves valid.
inline constexpr double maxRotationDegrees = 15;
inline constexpr double seededTiltDegrees = 4;
inline constexpr double rotationSnapDegrees = 2;
inline constexpr double minItemScale = 0.5;
inline constexpr double maxItemScale = 2.0;
inline constexpr double itemScaleSnap = 0.04;
inline constexpr double noteLifespan = 86400;
inline constexpr std::int64_t maxLiveItems = 60;
// A batch of exactly this many is applied; one more and none of it is.
inline constexpr std::int64_t maxOpsPerBatch = 100;
inline constexpr std::int64_t maxItemJSONBytes = 32768;
inline constexpr std::int64_t maxStrokesPerDoodle = 400;
inline constexpr std::int64_t maxPointsPerStroke = 2000;
inline constexpr double maxDoodleSide = 2000;
inline constexpr std::int64_t doodleBudgetBytes = 24576;
inline constexpr std::int64_t maxMediaBytes = 2097152;
inline constexpr double diskDegreesPerSecond = 30;
inline constexpr double breathingPeriodSeconds = 90;
inline constexpr double threadDrawSeconds = 2.5;

bool isValidRotation(double degrees);
bool isValidScale(double scale);
double clampRotation(double degrees);
double clampScale(double scale);
double settleScale(double scale);
bool canResize(ItemKind kind);
QSizeF size(ItemKind kind);
QSizeF printSize(std::optional<double> aspect);
QSizeF stickerSize(double aspect);

} // namespace plinket::BoardSpec
