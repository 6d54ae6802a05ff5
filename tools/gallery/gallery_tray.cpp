// The widget tray, plain and scrolling; its handles idle, hovered, pressed, out, placed and
// refusing; the marker idle and hovered; the four window swatches with one current and one
// hovered; the desktop switch on, off and hovered.

#include "Gallery.h"

#include "app/compose/tray/TrayHandle.h"
#include "app/compose/tray/WidgetTray.h"
#include "app/compose/tray/WindowChoice.h"
#include "design/DesignPaper.h"
#include "design/Glass.h"
#include "widgets/support/AnimatedValue.h"

#include <QPainter>
#include <QPainterPath>

using namespace plinket;

namespace {

// A fixed instant for the clock the tray is built with, so that its pictures don't depend on when
// the gallery is run.
const Date moment(1'760'000'000);

// Cream over the whole area, then a darker band over the lower 45%, so that glass laid on top
// crosses an edge between two tones. In the 46-high switch picture the band starts at 25.3.
void paintGround(QPainter &p, const QSizeF &size)
{
    p.fillRect(QRectF(QPointF(), size), Paper::cream);
    p.fillRect(QRectF(0, size.height() * 0.55, size.width(), size.height() * 0.45), QColor(0xC9, 0xB8, 0xA8));
}

// Parent for the tray: rendering this one widget draws the ground first and the tray, as its
// child, over it.
class Ground final : public QWidget {
protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        paintGround(p, size());
    }
};

// Draws a real tray, with 30 of ground on each side of the given width. Passing the strip's own
// width shows it whole; a smaller width leaves it less room than its contents need.
QImage trayPicture(int width)
{
    // Static because the tray is built on a reference to it: made on the first call, it outlives
    // the tray of each later one.
    static gallery::StillClock clock(moment);
    Ground ground;
    const QSize hint = WidgetTray::stripSize().toSize();
    ground.resize(width + 60, hint.height() + 60);
    // Owned by ground, which deletes it when the function returns.
    auto *tray = new WidgetTray(clock, &ground);
    TrayInputs in;
    in.countdownPlaced = true;
    in.missingRecord = PartnerID::b;
    in.background = BackgroundID::sage;
    tray->setInputs(in);
    // Needs the inputs set first, since the background decides which swatch is current. Each ring
    // is then put straight at its end value, so none is caught partway.
    for (WindowChoice *swatch : tray->swatches())
        swatch->ringValue().setValue(swatch->isCurrent() ? 1 : 0);
    // Capped at the strip's own width, so a wider request gives more ground and not a stretched
    // tray.
    tray->setGeometry(30, 30, std::min(width, hint.width()), hint.height());
    // Set before show(), so the widget goes through showing without a window appearing.
    ground.setAttribute(Qt::WA_DontShowOnScreen);
    ground.show();
    QImage image = gallery::canvas(ground.size());
    ground.render(&image);
    return image;
}

// One handle on a patch of glass.
QImage handlePicture(const HandleLook &look)
{
    const QSizeF cell = TrayHandleGeometry::size();
    const QSizeF size(cell.width() + 40, cell.height() + 30);
    QImage image = gallery::canvas(size);
    QPainter p(&image);
    paintGround(p, size);
    p.setRenderHint(QPainter::Antialiasing);
    DS::paintGlass(p, DS::glassCapsule(QRectF(QPointF(6, 6), size - QSizeF(12, 12))), GlassRole::regular());
    // The handle is painted from the origin, so the origin moves to the cell's corner: 20 and 15
    // are half of the 40 and 30 added to the cell.
    p.translate(20, 15);
    TrayHandleGeometry::paint(p, look);
    return image;
}

// The defaults are the handle at rest, so a caller names just what differs.
HandleLook look(WidgetIcon icon, qreal scale = 1, qreal angle = 0, qreal opacity = 1)
{
    return {icon, WidgetIcons::title(icon), scale, angle, opacity};
}

QImage swatchesPicture()
{
    const QList<DS::Window::Style> &styles = DS::Window::Style::all();
    // Each swatch takes 41, the step of 30 + 11 used below. Four styles give a width of 204, with
    // swatches starting at 24, 65, 106 and 147.
    const QSizeF size(styles.size() * 41 + 40, 60);
    QImage image = gallery::canvas(size);
    QPainter p(&image);
    paintGround(p, size);
    p.setRenderHint(QPainter::Antialiasing);
    DS::paintGlass(p, DS::glassCapsule(QRectF(QPointF(6, 6), size - QSizeF(12, 12))), GlassRole::regular());
    qreal x = 24;
    for (const DS::Window::Style &style : styles) {
        // Sage is current, oak under the pointer.
        const bool current = style.id == u"sage";
        // Matched by id and not by position, so reordering the styles keeps these states on the
        // same swatches.
        const bool hovered = style.id == u"oak";
        WindowChoice::paint(p, style, QPointF(x, 18), hovered ? DS::Shell::swatchHoverScale : 1, current ? 1 : 0);
        x += 30 + 11;
    }
    return image;
}

QImage switchPicture(bool on, bool hovered)
{
    const QSizeF size(80, 46);
    QImage image = gallery::canvas(size);
    QPainter p(&image);
    paintGround(p, size);
    p.setRenderHint(QPainter::Antialiasing);
    DS::paintGlass(p, DS::glassCapsule(QRectF(QPointF(6, 6), size - QSizeF(12, 12))), GlassRole::regular());
    // The switch's position is given as an end value, 1 or 0, so no motion has to be run.
    WallpaperSwitch::paint(p, QRectF(QPointF(24, 14), WallpaperSwitch::trackSize), on ? 1 : 0,
                           hovered ? WallpaperSwitch::hoverScale : 1);
    return image;
}

} // namespace

// The variable is there for its initialiser, which calls add as the program starts.
static const bool tray = gallery::add("widget-tray", [](gallery::Sink &sink) {
    sink.write(QStringLiteral("plain"), trayPicture(WidgetTray::stripSize().toSize().width()));
    sink.write(QStringLiteral("scrolling"), trayPicture(420));
});

static const bool handles = gallery::add("tray-handle", [](gallery::Sink &sink) {
    sink.write(QStringLiteral("idle"), handlePicture(look(WidgetIcon::countdown)));
    sink.write(QStringLiteral("hovered"), handlePicture(look(WidgetIcon::countdown, DS::TrayIcon::hoverScale)));
    sink.write(QStringLiteral("pressed"), handlePicture(look(WidgetIcon::countdown, DS::TrayIcon::pressScale)));
    sink.write(QStringLiteral("out"), handlePicture(look(WidgetIcon::countdown, 1, 0, DS::TrayIcon::outOpacity)));
    sink.write(QStringLiteral("placed"), handlePicture(look(WidgetIcon::pomodoro)));
    sink.write(QStringLiteral("refusing"), handlePicture(look(WidgetIcon::pomodoro, 1, TrayHandle::refusalAngle)));
    sink.write(QStringLiteral("marker-idle"), handlePicture(look(WidgetIcon::draw)));
    // The marker both grows and tilts here, where the hovered countdown handle above just grows.
    sink.write(QStringLiteral("marker-hovered"),
               handlePicture(look(WidgetIcon::draw, DS::TrayIcon::hoverScale, MarkerHandle::hoverAngle)));
});

static const bool swatches = gallery::add("window-swatches", [](gallery::Sink &sink) {
    sink.write(QStringLiteral("sage-current-oak-hovered"), swatchesPicture());
});

static const bool desktopSwitch = gallery::add("desktop-switch", [](gallery::Sink &sink) {
    sink.write(QStringLiteral("on"), switchPicture(true, false));
    sink.write(QStringLiteral("off"), switchPicture(false, false));
    sink.write(QStringLiteral("hovered"), switchPicture(true, true));
});
