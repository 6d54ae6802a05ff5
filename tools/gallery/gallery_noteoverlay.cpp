// The note-editing overlay open over a board area: the note at the writing size with its page
// loaded, the format bar above and the hint below.

#include "Gallery.h"

#include "app/compose/note/ComposerController.h"
#include "app/compose/note/NoteComposerWebView.h"
#include "app/compose/note/NoteEditingOverlay.h"

#include <QWebEnginePage>

#include <QApplication>
#include <QElapsedTimer>
#include <QPainter>
#include <QTextStream>
#include <QWebEngineProfile>

using namespace plinket;

namespace {

const QUuid kNoteId(0x6e6f7465, 0x0002, 0x0003, 3, 4, 5, 6, 7, 8, 9, 10);
const QColor kBoard(0xEE, 0xE7, 0xDA);

void waitFor(const std::function<bool()> &done, int milliseconds)
{
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < milliseconds)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
}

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
    ComposerController controller;
    QWebEngineProfile *profile = NoteComposerWebView::makeProfile(nullptr);
    {
        Area area;
        area.resize(1000, 700);

        NoteEditSession session;
        session.id = kNoteId;
        session.boardCentre = QPointF(640, 300);
        session.rotation = -3;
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
        session.originalDocument = document;

        auto *overlay = new NoteEditingOverlay(session, item, {}, controller, profile, ViewClock::system(), {}, &area);
        overlay->setGeometry(area.rect());
        area.show();
        waitFor([&] { return overlay->isShowingComposer() && controller.isReady(); }, 30000);
        if (!controller.isReady())
            QTextStream(stderr) << "gallery: the composer page did not load; the overlay is drawn without it\n";
        // The page's fade and the motions come to rest, and the page has drawn its text: a script's
        // answer comes after the frames before it.
        waitFor([] { return false; }, 1200);
        if (NoteComposerWebView *page = overlay->composer()) {
            bool answered = false;
            page->page()->runJavaScript(QStringLiteral("document.fonts.ready.then(function () {}); 0"),
                                        [&answered](const QVariant &) { answered = true; });
            waitFor([&answered] { return answered; }, 5000);
            waitFor([] { return false; }, 500);
        }
        // A window grab leaves the engine's surface out: the page goes in from its own grab, under
        // what the overlay draws over it.
        QImage image = area.grab().toImage();
        {
            QPainter painter(&image);
            if (NoteComposerWebView *page = overlay->composer())
                painter.drawPixmap(page->geometry().topLeft(), page->grab());
            overlay->paintCompanions(painter);
        }
        sink.write(QStringLiteral("open"), image);
        delete overlay;
    }
    delete profile;
});

} // namespace
