// The note-editing overlay open over a board area: the note at the writing size with its page
// loaded, the format bar above and the hint below.

#include "Gallery.h"
#include "GalleryComposer.h"

#include "app/compose/note/NoteComposerPage.h"

#include <QPainter>

using namespace plinket;

namespace {

const QUuid kNoteId(0x6e6f7465, 0x0002, 0x0003, 3, 4, 5, 6, 7, 8, 9, 10);
const QColor kBoard(0xEE, 0xE7, 0xDA);

// A board-coloured area with a few soft marks, so the scrim shows.
class Area final : public QWidget {
protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), kBoard);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0xF6, 0xD7, 0x8B));
        painter.drawRoundedRect(QRectF(90, 420, 150, 150), 3, 3);
        painter.setBrush(QColor(0xBF, 0xDB, 0xC2));
        painter.drawRoundedRect(QRectF(780, 90, 160, 120), 3, 3);
    }
};

const bool registered = gallery::add("noteoverlay", [](gallery::Sink &sink) {
    // Declared outside the inner block so that the pages, the area and the overlay are all gone
    // before it is destroyed.
    ComposerController controller;
    {
        NoteComposerPages pages;
        Area area;
        area.resize(1000, 700);

        NoteEditSession session;
        session.id = kNoteId;
        session.boardCentre = QPointF(640, 300);
        session.rotation = -3;
        // Both scales are equal, so the note is written at the size it has on the board.
        session.boardScale = 0.6;
        session.writingScale = 0.6;
        session.originalPaper = QStringLiteral("butter");

        BoardItem item;
        item.id = kNoteId;
        item.center = QPointF(1060, 500);
        const PMNode document = PMNode::doc(
            {PMNode::paragraph({PMNode::textNode(QStringLiteral("pick up "), std::nullopt),
                                PMNode::textNode(QStringLiteral("the cake"), std::vector{PMMark::bold()})}),
             PMNode::paragraph({PMNode::textNode(QStringLiteral("and "), std::nullopt),
                                PMNode::textNode(QStringLiteral("candles"),
                                                 std::vector{PMMark::textColor(QStringLiteral("#c94a66"))})})});
        item.payload = NotePayload{document, QStringLiteral("butter"), QStringLiteral("pin1"), Date(1'800'086'400)};
        // The session's original document and paper match the item's payload, so the overlay opens
        // on a note with no changes yet.
        session.originalDocument = document;

        auto *overlay = new NoteEditingOverlay(session, item, {}, controller, &pages, ViewClock::system(), {}, &area);
        overlay->setGeometry(area.rect());
        area.show();
        // The page loads asynchronously, so the wait has to come after the area is shown and
        // before anything is rendered.
        gallery::waitForComposer(*overlay, controller);
        QImage image = gallery::canvas(QSizeF(area.size()));
        area.render(&image);
        {
            // The composer's content is painted over the rendered widgets, moved by the overlay's
            // position. The block ends the painter before the image is handed to the sink.
            QPainter painter(&image);
            gallery::drawComposer(painter, *overlay, QPointF(overlay->pos()));
        }
        sink.write(QStringLiteral("open"), image);
        // Deleted by hand while the area, the pages and the controller it was given still exist.
        delete overlay;
    }
});

} // namespace
