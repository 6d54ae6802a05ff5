// The editor's small views: the trash well absent, present and near; the tray caption with a hint
// and without; the countdown popover; and the well and caption as widgets, drawn past their edges.

#include "Gallery.h"

#include "app/editor/CountdownPopover.h"
#include "app/editor/TrayCaption.h"
#include "app/editor/TrashWell.h"
#include "app/editor/TrayHands.h"
#include "design/DesignPaper.h"

#include <QDateTime>
#include <QPainter>

using namespace plinket;

namespace {

// A board-like ground, with a darker band to show the glass against.
void paintGround(QPainter &p, const QSizeF &size)
{
    p.fillRect(QRectF(QPointF(), size), Paper::cream);
    p.fillRect(QRectF(0, size.height() * 0.55, size.width(), size.height() * 0.45), QColor(0xC9, 0xB8, 0xA8));
}

QImage wellPicture(bool present, bool near)
{
    const QSizeF size(140, 140);
    QImage image = gallery::canvas(size);
    QPainter p(&image);
    paintGround(p, size);
    QRectF well(QPointF(), QSizeF(56, 56));
    well.moveCenter(QPointF(70, 70));
    TrashWell::paint(p, well, TrashWell::restingLook(present, near));
    return image;
}

QImage captionPicture(const std::optional<QString> &label)
{
    const QString text = label.value_or(QStringLiteral(" "));
    const QSizeF capsule = TrayCaption::capsuleSize(text);
    const QSizeF size(capsule.width() + 80, capsule.height() + 70);
    QImage image = gallery::canvas(size);
    QPainter p(&image);
    paintGround(p, size);
    TrayCaption::paint(p, {text, QRectF(QPointF(40, 25), capsule), label ? 1.0 : 0.0, label ? 1.0 : 0.92});
    return image;
}

// A ground with the widgets on it, as the footer and the shell hold them: the shadow reaches past
// each widget's own rectangle.
class Ground final : public QWidget {
protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        paintGround(p, size());
    }
};

QImage widgetsPicture()
{
    TrayHands hands;
    hands.setLabel(QStringLiteral("already pinned"));
    Ground ground;
    ground.resize(420, 170);
    auto *well = new TrashWell(&ground);
    well->move(20, 45);
    well->setPresent(true);
    well->setNear(true);
    for (AnimatedValue *value : {&well->presence(), &well->nearness()})
        value->animation().setCurrentTime(value->animation().duration());
    auto *caption = new TrayCaption(hands, &ground);
    caption->setGeometry(QRect(QPoint(160, 30), caption->sizeHint()));
    QImage image = gallery::canvas(ground.size());
    ground.render(&image);
    return image;
}

} // namespace

static const bool widgets = gallery::add("editor-parts", [](gallery::Sink &sink) {
    sink.write(QStringLiteral("widgets"), widgetsPicture());
});

static const bool well = gallery::add("trash-well", [](gallery::Sink &sink) {
    sink.write(QStringLiteral("absent"), wellPicture(false, false));
    sink.write(QStringLiteral("present"), wellPicture(true, false));
    sink.write(QStringLiteral("near"), wellPicture(true, true));
});

static const bool caption = gallery::add("tray-caption", [](gallery::Sink &sink) {
    sink.write(QStringLiteral("hint"), captionPicture(QStringLiteral("click, or drag it onto the window")));
    sink.write(QStringLiteral("none"), captionPicture(std::nullopt));
});

static const bool popover = gallery::add("countdown-popover", [](gallery::Sink &sink) {
    const Date target = Wire::date(QDateTime(QDate(2026, 2, 14), QTime(19, 30)).toMSecsSinceEpoch());
    const auto picture = [&](const QString &label) {
        CountdownPopover view(label, target);
        view.adjustSize();
        QImage image = gallery::canvas(view.size(), Qt::white);
        view.render(&image);
        return image;
    };
    sink.write(QStringLiteral("label"), picture(QStringLiteral("until we meet again")));
    sink.write(QStringLiteral("empty"), picture(QString()));
});
