// The pieces of the pairing screens: faces and the badge of the two of you, the code boxes and the
// join panel, the person chooser, bringing them over, the permission rows.

#include "Gallery.h"
#include "GalleryModel.h"

#include "app/together/BringThemOver.h"
#include "app/together/ChoosePerson.h"
#include "app/together/CodeBoxes.h"
#include "app/together/JoinPanel.h"
#include "app/together/PermissionRows.h"
#include "app/together/PersonFace.h"
#include "app/together/TogetherIcons.h"
#include "app/together/TogetherBadge.h"
#include "design/DesignTokens.h"
#include "widgets/support/AnimatedValue.h"

#include <QPainter>
#include <QWidget>

#include <algorithm>

using namespace plinket;

namespace {

// A stand-in photo: a warm background and a dark head and shoulders.
QImage photo()
{
    QImage image(120, 160, QImage::Format_ARGB32_Premultiplied);
    image.fill(QColor(0xE8, 0xB8, 0x8A));
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x3B, 0x2E, 0x2A));
    p.drawEllipse(QRectF(35, 40, 50, 50));
    p.drawEllipse(QRectF(15, 95, 90, 70));
    return image;
}

// Drawn on the board's paper so that the white ring and the shadow show.
QImage facePicture(const PersonFace &face)
{
    const qreal m = PersonFace::outsideMargin(face.size) + 4;
    QImage image = gallery::canvas(QSizeF(face.size + 2 * m, face.size + 2 * m), QColor(0xF4, 0xEE, 0xE6));
    QPainter p(&image);
    face.paint(p, QRectF(m, m, face.size, face.size));
    return image;
}

QImage badgePicture(const TogetherBadge::Look &look)
{
    const QSizeF content = TogetherBadge::contentSize(look.mine.size);
    const qreal m = PersonFace::outsideMargin(look.mine.size) + 4;
    QImage image = gallery::canvas(content + QSizeF(2 * m, 2 * m), QColor(0xF4, 0xEE, 0xE6));
    QPainter p(&image);
    TogetherBadge::paint(p, QRectF(QPointF(m, m), content), look);
    return image;
}

// A widget drawn whole on the board page's cream, at the gallery's scale, every motion of it
// (a card sliding in, a dot easing) where it ends; `margin` of cream round it.
QImage widgetPicture(QWidget &widget, QSize size, int margin = 0)
{
    widget.setAttribute(Qt::WA_DontShowOnScreen);
    widget.resize(size);
    widget.show();
    QCoreApplication::processEvents();
    for (AnimatedValue *value : widget.findChildren<AnimatedValue *>())
        value->setValue(value->target());
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
    QImage image = gallery::canvas(QSizeF(size + QSize(2 * margin, 2 * margin)), QColor(0xF4, 0xEE, 0xE6));
    QPainter p(&image);
    widget.render(&p, QPoint(margin, margin), QRegion(), QWidget::DrawChildren);
    return image;
}

QImage boxesPicture(const CodeBoxes::Look &look)
{
    const QSizeF row = CodeBoxes::rowSize();
    QImage image = gallery::canvas(row + QSizeF(24, 24), QColor(0xF4, 0xEE, 0xE6));
    QPainter p(&image);
    CodeBoxes::paint(p, QRectF(QPointF(12, 12), row), look);
    return image;
}

} // namespace

static const bool boxes = gallery::add("code-boxes", [](gallery::Sink &sink) {
    CodeBoxes::Look look;
    look.focused = true;
    sink.write(QStringLiteral("empty"), boxesPicture(look));
    look.digits = QStringList{QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3")};
    sink.write(QStringLiteral("three"), boxesPicture(look));
    look.digits << QStringLiteral("4") << QStringLiteral("5") << QStringLiteral("6");
    sink.write(QStringLiteral("full"), boxesPicture(look));
    look.focused = false;
    look.opacity = CodeBoxes::workingOpacity;
    sink.write(QStringLiteral("working"), boxesPicture(look));
});

static const bool panel = gallery::add("join-panel", [](gallery::Sink &sink) {
    gallery::UnpairedModel unpaired;
    AppModel &model = *unpaired.model;
    JoinPanel panel(model, QStringLiteral("type the six digits they read you, or paste their link"));
    const QSize size(360, 200);
    model.setPairing(PairingPhase::idle());
    sink.write(QStringLiteral("idle"), widgetPicture(panel, size));
    model.setPairing(PairingPhase::working());
    panel.boxes()->opacity().setValue(CodeBoxes::workingOpacity);
    sink.write(QStringLiteral("working"), widgetPicture(panel, size));
    model.setPairing(PairingPhase::failed(QStringLiteral("that code didn't work — it may have run out. ask them for a new one?")));
    panel.boxes()->opacity().setValue(1);
    sink.write(QStringLiteral("failed"), widgetPicture(panel, size));
});

static const bool chooser = gallery::add("choose-person", [](gallery::Sink &sink) {
    const PairingClient::People people{{{PartnerID::a, QStringLiteral("Ada")}, {PartnerID::b, QString()}}, PartnerID::b};
    ChoosePerson choose(people, {}, {});
    sink.write(QStringLiteral("suggested-b"), widgetPicture(choose, QSize(440, 220)));
});

static const bool bring = gallery::add("bring-them-over", [](gallery::Sink &sink) {
    gallery::UnpairedModel unpaired;
    AppModel &model = *unpaired.model;
    gallery::StillClock clock(Date(1'750'000'000));
    const QSize size(420, 150);
    {
        BringThemOver waiting(model, clock, false);
        sink.write(QStringLiteral("waiting"), widgetPicture(waiting, size));
    }
    model.setBoardLink(BoardLink{QStringLiteral("c0ffee"), QStringLiteral("ada~abcdefabcdefabcd"),
                                 QStringLiteral("https://plinket.example/for/ada?i=ada~abcdefabcdefabcd")});
    BringThemOver link(model, clock, false);
    sink.write(QStringLiteral("link"), widgetPicture(link, size));
    link.copy();
    sink.write(QStringLiteral("copied"), widgetPicture(link, size));
    // "send" where nothing opens mail: the message copied, and the line under the buttons saying so;
    // at the panel's own height, as the pages lay it out.
    const auto noMail = [](const QUrl &, std::function<void(bool)> answer) { answer(false); };
    BringThemOver unsent(model, clock, false);
    unsent.setOpener(noMail);
    unsent.share();
    sink.write(QStringLiteral("no-mail"), widgetPicture(unsent, QSize(420, unsent.heightForWidth(420)), 12));
    BringThemOver compact(model, clock, true);
    sink.write(QStringLiteral("compact"), widgetPicture(compact, size));
    BringThemOver compactUnsent(model, clock, true);
    compactUnsent.setOpener(noMail);
    compactUnsent.share();
    sink.write(QStringLiteral("compact-no-mail"), widgetPicture(compactUnsent, QSize(420, compactUnsent.heightForWidth(420)), 12));
    compact.openCode();
    // No code and none being made (here: no board to make one for, as when one timed out or was
    // used): the card offers "new code", with room round its rounded corners.
    sink.write(QStringLiteral("code-none"), widgetPicture(compact, QSize(420, 190), 12));
});

static const bool permissions = gallery::add("permission-rows", [](gallery::Sink &sink) {
    gallery::UnpairedModel unpaired;
    PermissionRows rows(*unpaired.model, true);
    // At the board page's width, with its corners clear of the picture's edges; and given more
    // height than it needs, which stays under the rows.
    sink.write(QStringLiteral("as-found"), widgetPicture(rows, QSize(456, rows.heightForWidth(456)), 16));
    sink.write(QStringLiteral("room-to-spare"), widgetPicture(rows, QSize(456, rows.heightForWidth(456) + 80), 16));
    const std::pair<PermissionState, QString> states[] = {{PermissionState::ask, QStringLiteral("ask")},
                                                          {PermissionState::on, QStringLiteral("on")},
                                                          {PermissionState::denied, QStringLiteral("denied")}};
    for (const auto &[state, name] : states) {
        PermissionRow row(TogetherIcons::music(), QStringLiteral("share what you're playing"),
                          QStringLiteral("your record spins on their desk while spotify or your music player plays"));
        row.setState(state);
        // As tall as its words need at that width, as the rows' layout gives it.
        sink.write(QStringLiteral("row-") + name, widgetPicture(row, QSize(460, std::max(row.minimumHeight(), row.heightForWidth(460)))));
    }
    // Refused where this desktop has no settings page to open: a note in place of the button.
    PermissionRow refused(TogetherIcons::bell(), QStringLiteral("when they pin something"),
                          QStringLiteral("a quiet note from them, like a text"));
    refused.hasPane = false;
    refused.setNoPaneNote(QStringLiteral("no notification service is running here"));
    refused.setState(PermissionState::denied);
    sink.write(QStringLiteral("row-denied-no-page"), widgetPicture(refused, QSize(460, std::max(refused.minimumHeight(), refused.heightForWidth(460)))));
    // The strip as it shows under a shared window.
    rows.strip()->show();
    rows.blockOption()->setSelected(true);
    rows.neighbourhoodOption()->setSelected(false);
    sink.write(QStringLiteral("strip"), widgetPicture(*rows.strip(), QSize(460, 30)));
});

static const bool faces = gallery::add("person-face", [](gallery::Sink &sink) {
    for (const qreal size : {20.0, 28.0, 54.0, 58.0}) {
        const QString at = QString::number(int(size));
        sink.write(QStringLiteral("letter-here-") + at, facePicture(PersonFace{QStringLiteral("Bo"), std::nullopt, true, size, true}));
        sink.write(QStringLiteral("photo-away-") + at, facePicture(PersonFace{QStringLiteral("Bo"), photo(), false, size, true}));
    }
    sink.write(QStringLiteral("heart-no-dot-28"), facePicture(PersonFace{QStringLiteral("your person"), std::nullopt, false, 28, false}));
    sink.write(QStringLiteral("accent-58"), facePicture(PersonFace{QStringLiteral("\u00C9lise"), std::nullopt, false, 58, false}));
});

static const bool badge = gallery::add("together-badge", [](gallery::Sink &sink) {
    for (const qreal size : {28.0, 54.0}) {
        const QString at = QString::number(int(size));
        TogetherBadge::Look paired;
        paired.mine = PersonFace{QStringLiteral("Ada"), std::nullopt, false, size, false};
        paired.partner = PersonFace{QStringLiteral("Bo"), photo(), true, size, true};
        sink.write(QStringLiteral("paired-here-") + at, badgePicture(paired));
        paired.partner.isHere = false;
        paired.partner.image.reset();
        sink.write(QStringLiteral("paired-away-") + at, badgePicture(paired));
        TogetherBadge::Look unpaired;
        unpaired.mine = PersonFace{QStringLiteral("Ada"), photo(), false, size, false};
        unpaired.partner = PersonFace{QStringLiteral("your person"), std::nullopt, false, size, false};
        unpaired.partnerOpacity = TogetherBadge::unpairedOpacity;
        sink.write(QStringLiteral("unpaired-") + at, badgePicture(unpaired));
    }
});
