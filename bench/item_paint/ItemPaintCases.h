#pragma once

// The cases of bench_item_paint. Each file in bench/item_paint/ registers the item kinds it knows:
//
//     static const bool registered = plinket::bench::registerItemPaintCases([] {
//         std::vector<plinket::bench::ItemPaintCase> cases;
//         ... build the views (kept alive by the lambdas) and push a case per kind ...
//         return cases;
//     });
//
// The makers run after the QApplication exists, in file-name order of registration.

#include <QPainter>
#include <QSizeF>

#include <functional>
#include <string>
#include <vector>

namespace plinket::bench {

struct ItemPaintCase {
    std::string name;  // "note_short", "doodle_max" …: the prefix of its figure lines
    QSizeF size;       // the item's logical size; the floor draws a plain image of this size
    // Paints the item with its top-left corner at the painter's origin; the bench has already set
    // the item transform (tilt 3°, scale 1) and the device pixel ratio of the target image.
    std::function<void(QPainter &)> paint;
    // Changes an input so that the next paint rebuilds whatever the view caches ("cold").
    std::function<void()> invalidate;
    // Optional: advances one step of self-running motion and paints that frame.
    std::function<void(QPainter &)> frame;
    double frameGoalMs = 4.0;  // the frame figure's goal at 2x
};

using ItemPaintCaseMaker = std::function<std::vector<ItemPaintCase>()>;

// Returns true so that a file can register from a static initialiser.
bool registerItemPaintCases(ItemPaintCaseMaker maker);

} // namespace plinket::bench
