#pragma once

// The whole board view as a person sees it, for the gallery's board pictures: a BoardView over
// the painted window, drawn once its city views, panes and frame are ready at the picture's scale.

#include "core/board/Board.h"
#include "core/sync/BoardPresence.h"
#include "widgets/support/BoardMode.h"

#include <QImage>
#include <QSize>

namespace plinket {
class BoardImageStore;
class CityViewStore;
class ViewClock;
class ScreenSleepSource;
} // namespace plinket

namespace plinket::gallery {

struct BoardShot {
    Board board;
    BoardPresence presence;
    BoardMode mode = BoardMode::editor;
    QSize size;
    ViewClock *clock = nullptr;
    ScreenSleepSource *sleep = nullptr;
    CityViewStore *cityViews = nullptr;
    BoardImageStore *images = nullptr; // none: the view's own fallback
};

QImage boardPicture(const BoardShot &shot);

// The lived-in board of the realistic pictures, at `at`; the presence of its two people (Paris and
// New York, by day or by night there); the store that holds its photographs.
Board realBoard(Date at);
BoardPresence realPresence(Date at, bool parisDay, bool newYorkDay);
BoardImageStore &realImages();

} // namespace plinket::gallery
