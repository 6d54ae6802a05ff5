// The print-or-sticker choice in each state of its preparation: just shown, the print's preview
// made, the cut-out done (and with the print under the pointer), the cut-out failed.

#include "Gallery.h"

#include "app/compose/pictures/PictureChoice.h"
#include "app/editor/PictureLayer.h"
#include "design/DesignFonts.h"
#include "design/DesignTokens.h"
#include "widgets/support/BoardImageStore.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QImageWriter>
#include <QPainter>
#include <QPainterPath>
#include <QPromise>

#include <qcoro/qcorofuture.h>

using namespace plinket;

namespace {

// Takes the print-or-sticker choice through its preparation and writes a picture at each stop. A
// made-up photograph is encoded as JPEG and given to the choice along with a cutter that answers
// only when told to, so each state can be held for as long as it takes to draw. Between stops the
// event loop is run by hand until a condition holds. Each picture paints a mock board, gives the
// choice a reduced copy of it as backdrop, and paints the choice's look on top.
constexpr QSize windowSize{1080, 720};

// A photograph of our own: an evening sky over a field, and a round orange cat-shaped subject.
QImage photo()
{
    QImage image(900, 600, QImage::Format_RGB32);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient sky(0, 0, 0, 600);
    sky.setColorAt(0, QColor(0x7F, 0xA7, 0xD9));
    // The two stops lie only 0.01 apart, so sky turns to field between y 372 and 378 and reads as
    // a horizon.
    sky.setColorAt(0.62, QColor(0xF2, 0xC6, 0x9E));
    sky.setColorAt(0.63, QColor(0x6E, 0x8B, 0x4E));
    sky.setColorAt(1, QColor(0x4E, 0x66, 0x36));
    p.fillRect(image.rect(), sky);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xE0, 0x7A, 0x2F));
    p.drawEllipse(QRectF(340, 250, 240, 220));
    p.drawEllipse(QRectF(380, 170, 150, 130));
    p.drawPolygon(QPolygonF({QPointF(390, 200), QPointF(400, 130), QPointF(440, 185)}));
    p.drawPolygon(QPolygonF({QPointF(470, 185), QPointF(510, 130), QPointF(520, 200)}));
    return image;
}

// The subject of that photograph cut out with a white rim, as the cutter gives it.
Sticker sticker()
{
    QImage cut(300, 340, QImage::Format_RGBA8888_Premultiplied);
    cut.fill(Qt::transparent);
    QPainterPath subject;
    // With the winding rule the overlapping body, head and ears count as one filled shape;
    // simplified() then merges them, so the stroke below follows only the outer edge and draws no
    // lines inside.
    subject.setFillRule(Qt::WindingFill);
    subject.addEllipse(QRectF(30, 110, 240, 220));
    subject.addEllipse(QRectF(75, 30, 150, 130));
    subject.addPolygon(QPolygonF({QPointF(85, 60), QPointF(95, 10), QPointF(135, 45)}));
    subject.addPolygon(QPolygonF({QPointF(165, 45), QPointF(205, 10), QPointF(215, 60)}));
    subject = subject.simplified();
    QPainter p(&cut);
    p.setRenderHint(QPainter::Antialiasing);
    // Half of the 18 wide stroke falls outside the shape and the fills cover the inner half,
    // leaving a rim of 9. The shape spans y 10 to 330, so with its rim it just fits the height of
    // 340.
    p.strokePath(subject, QPen(Qt::white, 18, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.fillPath(subject, Qt::white);
    p.fillPath(subject, QColor(0xE0, 0x7A, 0x2F));
    // Drawing has to be finished before the image is encoded.
    p.end();
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter(&buffer, "png").write(cut);
    return Sticker{cut, png};
}

// The choice is given encoded bytes rather than an image, so the photograph goes through a JPEG
// writer into memory.
QByteArray photoBytes()
{
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(90);
    writer.write(photo());
    return jpeg;
}

// A cutter whose one cut the gallery finishes when it wants.
class HeldCutter : public StickerCutter {
public:
    // Ignores the bytes and suspends until give() or fail() finishes the promise. A failure is
    // rethrown by the await and leaves through the task.
    QCoro::Task<Sticker> cut(QByteArray) override
    {
        m_promise = std::make_shared<QPromise<Sticker>>();
        m_promise->start();
        // The coroutine keeps its own share of the promise, so it stays alive while awaited even
        // if the member is replaced.
        auto held = m_promise;
        const Sticker result = co_await held->future();
        co_return result;
    }
    // Must be true before give() or fail() is called, as both use the promise without checking
    // that there is one.
    bool asked() const { return m_promise != nullptr; }
    void give(const Sticker &sticker)
    {
        m_promise->addResult(sticker);
        m_promise->finish();
    }
    void fail()
    {
        m_promise->setException(std::make_exception_ptr(Failure{Failure::noSubject}));
        m_promise->finish();
    }

private:
    std::shared_ptr<QPromise<Sticker>> m_promise;
};

// Runs the event loop in short turns until the condition holds or ten seconds have passed. The
// condition is tested once more at the end, so false means that it timed out.
bool waitFor(const std::function<bool()> &done)
{
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return done();
}

// Something of a board under the dimming and the card, so that both show: two squares, and a
// countdown's digits that the card's glass frosts.
QImage picture(PictureChoice &choice)
{
    QImage image = gallery::canvas(QSizeF(windowSize), QColor(0xEF, 0xE6, 0xDA));
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xF7, 0xD9, 0xD9));
    p.drawRect(QRectF(60, 70, 180, 180));
    p.setBrush(QColor(0xD9, 0xE8, 0xF7));
    p.drawRect(QRectF(860, 480, 160, 190));
    p.setBrush(QColor(0xFA, 0xF3, 0xE3));
    p.drawRoundedRect(QRectF(90, 400, 420, 110), 5, 5);
    p.setFont(DS::digits(56));
    p.setPen(DS::ink);
    p.drawText(QRectF(90, 400, 420, 110), Qt::AlignCenter, QStringLiteral("0d 00h 00m 07s"));
    // The glass frosts what lies under it as the layer takes it: at a quarter of a pixel a point.
    const qreal ratio = PictureLayer::backdropRatio;
    // Taken before the choice is painted, so the glass sees only the board. At a quarter, 1080 by
    // 720 becomes 270 by 180, and setting the same ratio on the copy makes it measure 1080 by 720
    // points again.
    QImage under = image.scaled((QSizeF(windowSize) * ratio).toSize(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    under.setDevicePixelRatio(ratio);
    choice.setBackdrop(under, QRectF(QPointF(), QSizeF(windowSize)));
    PictureChoice::paint(p, choice.look(gallery::kScale, true));
    return image;
}

} // namespace

static const bool registered = gallery::add(QStringLiteral("picture-choice"), [](gallery::Sink &sink) {
    BoardImageStore images;
    // Builds a new choice and cutter, lets states draw what it wants, then answers the cut if the
    // choice is still unprepared, so that an early return in states does not leave it waiting. The
    // succeeds flag matters only for that late answer.
    auto render = [&](bool succeeds, const std::function<void(PictureChoice &, HeldCutter &)> &states) {
        auto cutter = std::make_shared<HeldCutter>();
        PictureChoice choice(PendingPicture{QUuid::createUuid(), photoBytes(), QPointF(800, 500)}, {}, cutter, &images);
        // The widget goes through its normal showing without a window appearing on the screen.
        choice.setAttribute(Qt::WA_DontShowOnScreen);
        choice.resize(windowSize);
        choice.show();
        choice.finishMotion();
        states(choice, *cutter);
        if (!waitFor([&] { return cutter->asked(); }))
            return;
        if (!choice.isPrepared()) {
            if (succeeds)
                cutter->give(sticker());
            else
                cutter->fail();
        }
    };
    render(true, [&](PictureChoice &choice, HeldCutter &cutter) {
        // Drawn before the event loop is run here, so no later step of the preparation has been
        // waited for.
        sink.write(QStringLiteral("just-shown"), picture(choice));
        // The request for a cut serves as the sign that the preview stage has been reached; the
        // cutter then holds the choice there.
        if (!waitFor([&] { return cutter.asked(); }))
            return;
        sink.write(QStringLiteral("preview-made"), picture(choice));
        cutter.give(sticker());
        // The result reaches the choice through the event loop, so the wait is needed before
        // motion is finished and the picture drawn.
        waitFor([&] { return choice.isPrepared(); });
        choice.finishMotion();
        sink.write(QStringLiteral("cut-done"), picture(choice));
        choice.pointerEntered(PictureChoice::Option::print);
        choice.finishMotion();
        sink.write(QStringLiteral("cut-done-print-hot"), picture(choice));
        // The pointer goes straight from the print to the sticker, so this also shows the print
        // after it has lost the highlight.
        choice.pointerEntered(PictureChoice::Option::sticker);
        choice.finishMotion();
        sink.write(QStringLiteral("cut-done-sticker-hot"), picture(choice));
    });
    render(false, [&](PictureChoice &choice, HeldCutter &cutter) {
        if (!waitFor([&] { return cutter.asked(); }))
            return;
        cutter.fail();
        waitFor([&] { return choice.isPrepared(); });
        choice.finishMotion();
        sink.write(QStringLiteral("cut-failed"), picture(choice));
    });
});
