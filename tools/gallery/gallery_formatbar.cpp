// The format bar over a note being written: plain, with marks and a colour, kept, with a colour
// none of the dots stands for, on every paper, and the live widget with a hovered dot and tape.

#include "Gallery.h"

#include "app/compose/note/FormatBar.h"
#include "app/compose/note/NoteControls.h"
#include "design/DesignPaper.h"
#include "widgets/support/AnimatedValue.h"

#include <QPainter>

using namespace plinket;

namespace {

const QColor kBoard(0xEE, 0xE7, 0xDA);
// Room for the glass's shadow round the bar.
constexpr qreal kMargin = 28;

// The bar over the top edge of a note of its paper, as the overlay shows it.
void paintScene(QPainter &p, QPointF topLeft, const FormatBar::Look &look)
{
    const QSizeF bar = FormatBar::layout(look.kept).size;
    const QRectF note(topLeft.x() + bar.width() / 2 - 130, topLeft.y() + bar.height() + 12, 260, 40);
    p.fillRect(note, Paper::color(look.paper));
    FormatBar::paint(p, topLeft, look);
}

QImage barImage(const FormatBar::Look &look)
{
    const QSizeF bar = FormatBar::layout(look.kept).size;
    QImage image = gallery::canvas(bar + QSizeF(2 * kMargin, 2 * kMargin + 30), kBoard);
    QPainter p(&image);
    paintScene(p, QPointF(kMargin, kMargin), look);
    return image;
}

FormatBar::Look look(const QString &paper, bool kept, std::optional<QString> colour = std::nullopt,
                     std::initializer_list<QString> marks = {})
{
    FormatBar::Look l;
    l.paper = paper;
    l.kept = kept;
    l.marks.color = std::move(colour);
    for (const QString &m : marks) {
        l.marks.bold |= m == u"bold";
        l.marks.italic |= m == u"italic";
        l.marks.underline |= m == u"underline";
        l.marks.strike |= m == u"strike";
    }
    return l;
}

QImage papersImage()
{
    const QSizeF bar = FormatBar::layout(false).size;
    const qreal row = bar.height() + 30 + kMargin;
    QImage image = gallery::canvas(QSizeF(bar.width() + 2 * kMargin, kMargin + row * qreal(Paper::ids.size())), kBoard);
    QPainter p(&image);
    for (std::size_t i = 0; i < Paper::ids.size(); ++i)
        paintScene(p, QPointF(kMargin, kMargin + row * qreal(i)), look(Paper::ids[i], i % 2 == 1));
    return image;
}

// The widget itself, settled, with the third dot and the tape choice under the pointer.
QImage widgetImage()
{
    QWidget ground;
    ground.setAutoFillBackground(true);
    QPalette palette = ground.palette();
    palette.setColor(QPalette::Window, kBoard);
    ground.setPalette(palette);
    auto *bar = new FormatBar(&ground);
    ActiveMarks marks;
    marks.italic = true;
    marks.color = QStringLiteral("#c9781f");
    bar->setMarks(marks);
    bar->setPaper(QStringLiteral("sky"));
    bar->setKept(true);
    bar->move(int(kMargin), int(kMargin));
    ground.resize(bar->width() + int(2 * kMargin), bar->height() + int(2 * kMargin));
    for (MarkToggle *t : bar->toggles()) {
        t->onValue().setValue(t->isOn() ? 1 : 0);
        t->fillValue().setValue(MarkToggle::fillOpacity(t->isOn(), false));
    }
    for (InkDot *d : bar->dots())
        d->ringValue().setValue(d->isOn() ? 1 : 0);
    bar->dots()[2]->scaleValue().setValue(InkDot::hoverScale);
    bar->paperStack()->shuffleValue().setValue(1);
    bar->tapeChoice()->keptValue().setValue(1);
    bar->tapeChoice()->fillValue().setValue(0.05);
    ground.setAttribute(Qt::WA_DontShowOnScreen);
    ground.show();
    QImage image = gallery::canvas(ground.size());
    ground.render(&image);
    return image;
}

const bool registered = gallery::add(QStringLiteral("formatbar"), [](gallery::Sink &sink) {
    sink.write(QStringLiteral("plain"), barImage(look(QStringLiteral("blush"), false)));
    sink.write(QStringLiteral("marks-colour"),
               barImage(look(QStringLiteral("sage"), false, QStringLiteral("#c94a66"), {"bold", "strike"})));
    sink.write(QStringLiteral("kept"),
               barImage(look(QStringLiteral("oat"), true, QStringLiteral("#2f6f9b"), {"italic", "underline"})));
    sink.write(QStringLiteral("foreign-colour"), barImage(look(QStringLiteral("lilac"), false, QStringLiteral("#C94A66"))));
    sink.write(QStringLiteral("papers"), papersImage());
    sink.write(QStringLiteral("widget"), widgetImage());
});

} // namespace
