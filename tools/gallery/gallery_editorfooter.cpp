// The editor footer's send control (one, twelve and a thousand staged, waiting in the outbox,
// pressed, stamping with its ring) and the presence pill's lines with the partner's face.

#include "Gallery.h"

#include "app/editor/PresencePill.h"
#include "app/editor/SendSeal.h"
#include "design/DesignPaper.h"

#include <QLinearGradient>
#include <QPainter>

#include <functional>

using namespace plinket;

namespace {

// Room on each side of a capsule: picture() adds it twice to the size and once to the position,
// which keeps the capsule centred.
constexpr qreal margin = 40;

// The window's surface round the board, with the board's edge below, to show the glass against.
void paintGround(QPainter &p, const QSizeF &size)
{
    p.fillRect(QRectF(QPointF(), size), Paper::cream);
    // The darker band starts at 0.6 of the height so that it crosses the capsule. A capsule 40
    // high gives a picture 120 high: the band starts at 72, within the capsule's 40 to 80, and the
    // glass is seen over both colours. This holds for capsules more than 20 high.
    p.fillRect(QRectF(0, size.height() * 0.6, size.width(), size.height() * 0.4), QColor(0xC9, 0xB8, 0xA8));
}

// A capsule of `size` drawn by `paint` on the ground, with room round it for the shadows.
QImage picture(const QSizeF &capsule, const std::function<void(QPainter &, const QRectF &)> &paint)
{
    const QSizeF size(capsule.width() + 2 * margin, capsule.height() + 2 * margin);
    // No colour is passed, since paintGround() covers the whole picture before the capsule is
    // drawn over it.
    QImage image = gallery::canvas(size);
    QPainter p(&image);
    paintGround(p, size);
    paint(p, QRectF(QPointF(margin, margin), capsule));
    return image;
}

QImage sealPicture(const SendSeal::Look &look)
{
    // The capsule's size does not depend on the look, so all the seal's pictures have the same
    // measure and can be laid over one another.
    return picture(SendSeal::capsuleSize(), [&](QPainter &p, const QRectF &r) { SendSeal::paint(p, r, look); });
}

QImage pillPicture(const PresencePill::Look &look)
{
    // Here the size does depend on the look, so the same look is both measured and painted, and
    // the pictures differ in width with their lines.
    return picture(PresencePill::capsuleSize(look),
                   [&](QPainter &p, const QRectF &r) { PresencePill::paint(p, r, look); });
}

// A stand-in photograph: a warm sky over a darker ground.
QImage facePhoto()
{
    // A new QImage holds uninitialised pixels; the opaque gradient over the whole rectangle is
    // what gives each of them a value.
    QImage photo(120, 120, QImage::Format_ARGB32_Premultiplied);
    QPainter p(&photo);
    QLinearGradient sky(0, 0, 0, 120);
    sky.setColorAt(0, QColor(0xF2, 0xB2, 0x7A));
    sky.setColorAt(1, QColor(0x6A, 0x4E, 0x7C));
    p.fillRect(photo.rect(), sky);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x3B, 0x2E, 0x2A));
    p.drawEllipse(QRectF(35, 30, 50, 50));
    // This ellipse runs from y 85 to 155 on an image 120 high, so only its upper half is seen, as
    // shoulders under the round head.
    p.drawEllipse(QRectF(15, 85, 90, 70));
    return photo;
}

// Fields not set here, such as previousLine and change, keep their defaults, so a pill made this
// way shows one settled line.
PresencePill::Look pillLook(const QString &line, PersonFace face, qreal faceOpacity = 1)
{
    PresencePill::Look look;
    look.line = line;
    look.face = std::move(face);
    look.faceOpacity = faceOpacity;
    return look;
}

} // namespace

// This stands outside the unnamed namespace, so `static` is what keeps the name local to the file.
static const bool seal = gallery::add("send-seal", [](gallery::Sink &sink) {
    // The arguments are how many items are staged and whether they wait in the outbox. The counts
    // 1, 12 and 1000 try the badge with one, two and four digits.
    sink.write(QStringLiteral("one"), sealPicture(SendSeal::restingLook(1, false)));
    sink.write(QStringLiteral("twelve"), sealPicture(SendSeal::restingLook(12, false)));
    sink.write(QStringLiteral("thousand"), sealPicture(SendSeal::restingLook(1000, false)));
    sink.write(QStringLiteral("queued"), sealPicture(SendSeal::restingLook(3, true)));
    // Starts from the resting look and changes the scale alone, so the press is the only
    // difference from rest.
    SendSeal::Look pressed = SendSeal::restingLook(2, false);
    pressed.scale = 0.92;
    sink.write(QStringLiteral("pressed"), sealPicture(pressed));
    // A moment of the stamp set by hand, with no animation running: slightly enlarged, turned by
    // 2, the ring just past half way.
    SendSeal::Look stamping = SendSeal::restingLook(2, false);
    stamping.scale = 1.12;
    stamping.rotation = 2;
    stamping.pulse = 0.55;
    sink.write(QStringLiteral("stamping"), sealPicture(stamping));
    SendSeal::Look leaving = SendSeal::restingLook(0, false);
    leaving.opacity = 0.5;
    leaving.scale = 0.8;
    // The look starts from nothing staged, but the badge is made for a count of 2, so that it can
    // be drawn half way through its own motion while the seal fades and shrinks.
    leaving.badge = SendSeal::badgeFor(2, false);
    leaving.badgePop = 0.5;
    leaving.pulse = 0.5;
    sink.write(QStringLiteral("leaving"), sealPicture(leaving));
});

static const bool pill = gallery::add("presence-pill", [](gallery::Sink &sink) {
    // The arguments are not in PersonFace's order: the image comes last here so that it can be
    // left out, which gives a face without a photo.
    const auto face = [](const QString &name, bool here, bool presence, std::optional<QImage> image = std::nullopt) {
        return PersonFace{name, std::move(image), here, PresencePill::faceSize, presence};
    };
    sink.write(QStringLiteral("refused"), pillPicture(pillLook(QStringLiteral("this computer is off the board \u00B7 come back"),
                                                               face(QStringLiteral("Bo"), false, false))));
    sink.write(QStringLiteral("joined"),
               pillPicture(pillLook(QStringLiteral("you're with Bo \u2665"), face(QStringLiteral("Bo"), true, true))));
    sink.write(QStringLiteral("rejoined"), pillPicture(pillLook(QStringLiteral("back on the board with Bo \u2665"),
                                                                face(QStringLiteral("Bo"), true, true, facePhoto()))));
    sink.write(QStringLiteral("already"), pillPicture(pillLook(QStringLiteral("you're already together \u2665"),
                                                               face(QStringLiteral("Bo"), true, true))));
    sink.write(QStringLiteral("reconnecting"),
               pillPicture(pillLook(QStringLiteral("reconnecting\u2026"), face(QStringLiteral("Bo"), false, true))));
    // As with "refused", both flags are false; the other pills pass presence as true. This one
    // alone also changes the face's opacity.
    sink.write(QStringLiteral("bring-them-over"),
               pillPicture(pillLook(QStringLiteral("bring them over"), face(QStringLiteral("your person"), false, false),
                                    PresencePill::unpairedFaceOpacity)));
    sink.write(QStringLiteral("queued"), pillPicture(pillLook(QStringLiteral("sends as soon as you're online"),
                                                              face(QStringLiteral("Bo"), true, true))));
    sink.write(QStringLiteral("here"),
               pillPicture(pillLook(QStringLiteral("Bo's here"), face(QStringLiteral("Bo"), true, true))));
    sink.write(QStringLiteral("away"),
               pillPicture(pillLook(QStringLiteral("Bo's away"), face(QStringLiteral("Bo"), false, true))));
    // The same line and flags as "here", so the photo is the only difference.
    sink.write(QStringLiteral("here-photo"), pillPicture(pillLook(QStringLiteral("Bo's here"),
                                                                  face(QStringLiteral("Bo"), true, true, facePhoto()))));
    sink.write(QStringLiteral("away-unnamed"), pillPicture(pillLook(QStringLiteral("your person's away"),
                                                                    face(QStringLiteral("your person"), false, true))));
    // Half way from the "reconnecting" line to the "here" line. The face already has the flags of
    // the new state; only the text is between the two.
    PresencePill::Look changing = pillLook(QStringLiteral("Bo's here"), face(QStringLiteral("Bo"), true, true));
    changing.previousLine = QStringLiteral("reconnecting\u2026");
    changing.change = 0.5;
    sink.write(QStringLiteral("changing"), pillPicture(changing));
});
