#pragma once

// The context menu of an item in the editor: keep a note up or let it come down, wipe off the ink
// drawn on the item, and take the item down. Its icons are small drawings of our own.

#include "widgets/support/BoardCallbacks.h"
#include "core/board/BoardItem.h"

#include <QIcon>
#include <QString>

#include <vector>

class QMenu;

namespace plinket {

namespace ItemMenu {

enum class Symbol { heart, clock, eraser, trash };

struct Entry {
    bool separator = false;
    QString title;
    Symbol symbol = Symbol::trash;
    std::function<void()> action;
};

// The entries top to bottom, a separator included as an entry.
std::vector<Entry> entries(const BoardItem &item, bool hasInk, const BoardCallbacks &callbacks);

// The entries as a menu's actions, appended to `menu`.
void fill(QMenu &menu, const BoardItem &item, bool hasInk, const BoardCallbacks &callbacks);

QIcon icon(Symbol symbol);

} // namespace ItemMenu

} // namespace plinket
