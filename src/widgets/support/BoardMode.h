#pragma once

// Where the board is shown: behind the desktop icons (no input, the canvas fills the screen) or
// in the editing window (gestures and menus, the whole canvas fits the window).

#include "core/board/EnumText.h"
#include "core/board/VirtualCanvas.h"

#include <QRectF>

namespace plinket {

enum class BoardMode { desktop, editor };

template <> struct EnumText<BoardMode> {
    static constexpr std::array<std::pair<BoardMode, const char *>, 2> cases{{
        {BoardMode::desktop, "desktop"}, {BoardMode::editor, "editor"}}};
};

inline size_t qHash(BoardMode m, size_t seed = 0) noexcept { return ::qHash(int(m), seed); }

// The one fitting of the canvas the board view uses in this mode: fill on the desktop, fit in
// the editor.
CanvasTransform transform(BoardMode mode, const QRectF &viewRect);

} // namespace plinket
