/*
 * Decides what an item's context menu offers and turns that into Qt actions. entries() builds the
 * list from the item's payload, its kind and whether it has ink; fill() walks that list and adds a
 * separator, or an action with a picture from icon(), for each entry. Building the menu changes
 * nothing on the board: an action only holds a callback with the item's id, run when it is
 * triggered.
 */
#include "widgets/board/ItemMenu.h"

#include "design/DesignTokens.h"

#include <QCoreApplication>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace plinket::ItemMenu {

std::vector<Entry> entries(const BoardItem &item, bool hasInk, const BoardCallbacks &callbacks)
{
    std::vector<Entry> list;
    // The closures hold copies of the id and the callbacks, not references to `item` or
    // `callbacks`, so they can run after this function has returned and both are gone.
    const QUuid id = item.id;
    if (const auto *note = std::get_if<NotePayload>(&item.payload)) {
        if (note->expiresAt)
            list.push_back({false, QCoreApplication::translate("ItemMenu", "keep it up"), Symbol::heart,
                            [callbacks, id] { callbacks.onKeep(id, true); }});
        else
            list.push_back({false, QCoreApplication::translate("ItemMenu", "let it come down tomorrow"), Symbol::clock,
                            [callbacks, id] { callbacks.onKeep(id, false); }});
        // Parts the keep entry from the removal below. A delete entry is always added after it, so
        // the separator never ends the list.
        list.push_back({true, {}, Symbol::trash, {}});
    }
    if (hasInk)
        list.push_back({false, QCoreApplication::translate("ItemMenu", "wipe off the drawing"), Symbol::eraser,
                        [callbacks, id] { callbacks.onWipeInk(id); }});
    if (item.kind() == ItemKind::doodle)
        list.push_back({false, QCoreApplication::translate("ItemMenu", "wipe it off"), Symbol::eraser,
                        [callbacks, id] { callbacks.onDelete(id); }});
    else
        list.push_back({false, QCoreApplication::translate("ItemMenu", "unpin"), Symbol::trash,
                        [callbacks, id] { callbacks.onDelete(id); }});
    return list;
}

void fill(QMenu &menu, const BoardItem &item, bool hasInk, const BoardCallbacks &callbacks)
{
    for (const Entry &entry : entries(item, hasInk, callbacks)) {
        if (entry.separator) {
            menu.addSeparator();
            continue;
        }
        QAction *action = menu.addAction(icon(entry.symbol), entry.title);
        // The list is gone once the loop ends, so the connection takes its own copy of the action;
        // `menu` as the context ends the connection with the menu.
        QObject::connect(action, &QAction::triggered, &menu, [run = entry.action] { run(); });
    }
}

QIcon icon(Symbol symbol)
{
    QIcon result;
    // Drawn at 16 and 32 device pixels, for ratios 1 and 2. With the ratio set on the pixmap, the
    // same coordinates in a 16 by 16 square serve both.
    for (const qreal dpr : {1.0, 2.0}) {
        QPixmap pixmap(QSize(16, 16) * dpr);
        pixmap.setDevicePixelRatio(dpr);
        pixmap.fill(Qt::transparent);
        QPainter p(&pixmap);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(DS::ink, 1.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(Qt::NoBrush);
        switch (symbol) {
        case Symbol::heart: {
            QPainterPath heart;
            heart.moveTo(8, 13.5);
            heart.cubicTo(1, 9, 2, 3, 5.2, 3);
            heart.cubicTo(6.8, 3, 7.6, 4, 8, 5);
            heart.cubicTo(8.4, 4, 9.2, 3, 10.8, 3);
            heart.cubicTo(14, 3, 15, 9, 8, 13.5);
            p.drawPath(heart);
            break;
        }
        case Symbol::clock:
            p.drawEllipse(QPointF(8, 8), 6, 6);
            p.drawLine(QPointF(8, 8), QPointF(8, 4.5));
            p.drawLine(QPointF(8, 8), QPointF(10.5, 9.5));
            break;
        case Symbol::eraser: {
            // Save and restore confine the tilt to the eraser, so the line under it stays level.
            p.save();
            p.translate(8, 8);
            p.rotate(-40);
            p.drawRoundedRect(QRectF(-6, -3, 12, 6), 1.2, 1.2);
            p.drawLine(QPointF(-1, -3), QPointF(-1, 3));
            p.restore();
            p.drawLine(QPointF(3, 14), QPointF(14, 14));
            break;
        }
        case Symbol::trash:
            p.drawLine(QPointF(3, 4.5), QPointF(13, 4.5));
            p.drawLine(QPointF(6.5, 4.5), QPointF(6.5, 2.5));
            p.drawLine(QPointF(6.5, 2.5), QPointF(9.5, 2.5));
            p.drawLine(QPointF(9.5, 2.5), QPointF(9.5, 4.5));
            p.drawRoundedRect(QRectF(4.3, 4.5, 7.4, 9.5), 1.2, 1.2);
            p.drawLine(QPointF(6.8, 7), QPointF(6.8, 11.5));
            p.drawLine(QPointF(9.2, 7), QPointF(9.2, 11.5));
            break;
        }
        p.end();
        result.addPixmap(pixmap);
    }
    return result;
}

} // namespace plinket::ItemMenu
