// The window swatches and the desktop switch: the ring's colour and opacity, the click that reports
// then breathes, the hit area, the switch's knob and track for on and off, the click that asks for
// the opposite, and what assistive tools are told.

#include "TrayEvents.h"

#include "app/compose/tray/WindowChoice.h"
#include "design/DesignTokens.h"
#include "fakes/widgets/FakeViewClock.h"
#include "widgets/support/AnimatedValue.h"

#include <QAccessible>
#include <QPainter>
#include <QSignalSpy>
#include <QTest>

using namespace plinket;
using namespace plinket::test;

namespace {

// Image pixels per point. The painters are scaled by it and at() multiplies by it, so the tests
// can name positions in points: (25, 7) reads pixel (100, 28).
constexpr qreal zoom = 4;

// An unknown id gives the house style and no failure, so a misspelt id in a data row would end up
// testing the house style.
const DS::Window::Style &styleById(const QString &id)
{
    for (const DS::Window::Style &s : DS::Window::Style::all())
        if (s.id == id)
            return s;
    return DS::Window::Style::house();
}

// The swatch with its top-left at (10, 10), drawn at four pixels a point.
QImage swatchImage(const DS::Window::Style &style, qreal ringOpacity)
{
    // 50 by 44 points is 200 by 176 pixels. The 10 points before the swatch leave room for the
    // ring, whose line runs 3 points outside it.
    QImage image(QSize(50, 44) * zoom, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels. Without this fill the alpha of 0 expected where no ring
    // is drawn could not be relied on.
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.scale(zoom, zoom);
    WindowChoice::paint(p, style, QPointF(10, 10), 1, ringOpacity);
    return image;
}

// Takes a position in points and rounds to the nearest pixel. pixelColor() undoes the
// premultiplication, so the result compares directly with a plain QColor.
QColor at(const QImage &image, QPointF point)
{
    return image.pixelColor((point * zoom).toPoint());
}

// The tolerance is inclusive and applies to each channel separately. Alpha counts too, so a pixel
// of the right hue that is half transparent does not match an opaque colour.
bool near(const QColor &a, const QColor &b, int tolerance)
{
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance
           && std::abs(a.blue() - b.blue()) <= tolerance && std::abs(a.alpha() - b.alpha()) <= tolerance;
}

// Paints the switch at rest, with 1 for on and 0 for off as its position, so no animation has to
// run. The track fills the whole image, 32 by 18 points.
QImage switchImage(bool on)
{
    QImage image(QSize(32, 18) * zoom, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.scale(zoom, zoom);
    WallpaperSwitch::paint(p, QRectF(QPointF(), WallpaperSwitch::trackSize), on ? 1 : 0, 1);
    return image;
}

} // namespace

// Each test builds its own widget, and each WindowChoice gets its own fake clock, so no state
// passes between tests or rows. Where something animates, the checks read target(), the value it
// is heading for, so no frames need to run.
class TestWindowChoice : public QObject {
    Q_OBJECT
private slots:
    void ringColour_data();
    void ringColour();
    void ringFollowsCurrent();
    void clickReportsThenBreathes();
    void secondClickWithinTheBreath();
    void hitArea_data();
    void hitArea();
    void hoverScale();
    void swatchAccessibility();
    void switchLook_data();
    void switchLook();
    void switchAsksForTheOpposite();
    void switchHover();
    void switchAccessibility();
    void blockerTakesPresses();
};

// The expected colours are written out as literals and not taken from the tokens, so a change to a
// style's ring colour fails here until the row is changed too.
void TestWindowChoice::ringColour_data()
{
    QTest::addColumn<QString>("style");
    QTest::addColumn<QColor>("expected");
    QTest::newRow("cream") << "cream" << QColor(0x9E, 0x91, 0x80);
    QTest::newRow("sage") << "sage" << QColor(0x5C, 0x65, 0x54);
    QTest::newRow("oak") << "oak" << QColor(0x65, 0x44, 0x2B);
    QTest::newRow("blush") << "blush" << QColor(0x93, 0x74, 0x6F);
}

void TestWindowChoice::ringColour()
{
    QFETCH(QString, style);
    QFETCH(QColor, expected);
    // First the computed colour, then the painted one below. The tolerance of 1 leaves room for
    // rounding to 8-bit channels.
    QVERIFY(near(WindowChoice::ringColor(styleById(style)), expected, 1));
    // Read from the picture: the middle of the ring's top side, 3 points above the swatch.
    const QImage image = swatchImage(styleById(style), 1);
    const QColor top = at(image, {25, 7});
    QVERIFY2(near(top, expected, 1), qPrintable(top.name(QColor::HexArgb)));
    const QColor left = at(image, {7, 22});
    QVERIFY2(near(left, expected, 1), qPrintable(left.name(QColor::HexArgb)));
    // Without the ring, nothing there; the ring leaves the swatch's edge as it was.
    const QImage bare = swatchImage(styleById(style), 0);
    QCOMPARE(at(bare, {25, 7}).alpha(), 0);
    // (25, 9.5) is pixel row 38, half a point above the swatch's top at 10 and inside the ring's
    // line at 7. Equal colours with and without the ring show that its stroke does not spread
    // inwards to there.
    QCOMPARE(at(image, {25, 9.5}), at(bare, {25, 9.5}));
}

// The value starts at 0 with nothing to fade out. Afterwards the target alone is checked, since
// the value may still be on its way.
void TestWindowChoice::ringFollowsCurrent()
{
    FakeViewClock clock;
    WindowChoice choice(DS::Window::Style::sage(), clock);
    QCOMPARE(choice.ringValue().value(), 0.0);
    choice.setCurrent(true);
    QCOMPARE(choice.ringValue().target(), 1.0);
    choice.setCurrent(false);
    QCOMPARE(choice.ringValue().target(), 0.0);
}

void TestWindowChoice::clickReportsThenBreathes()
{
    FakeViewClock clock;
    WindowChoice choice(DS::Window::Style::oak(), clock);
    QList<bool> breathingAtAction;
    // Records the breathing state at the moment of the call. The single false compared below
    // therefore proves two things: the action ran once, and it ran before the breath began.
    choice.action = [&] { breathingAtAction << choice.isBreathing(); };
    click(&choice, choice.swatchRect().center());
    QCOMPARE(breathingAtAction, QList<bool>{false});
    QVERIFY(choice.isBreathing());
    QCOMPARE(choice.scaleValue().target(), WindowChoice::breatheScale);
    // The breath is still on at 0.17 and over at 0.17 + 0.02 = 0.19, so its end is pinned between
    // those two without waiting in real time.
    clock.advance(0.17);
    QVERIFY(choice.isBreathing());
    clock.advance(0.02);
    QVERIFY(!choice.isBreathing());
    QCOMPARE(choice.scaleValue().target(), 1.0);
}

void TestWindowChoice::secondClickWithinTheBreath()
{
    FakeViewClock clock;
    WindowChoice choice(DS::Window::Style::blush(), clock);
    int actions = 0;
    choice.action = [&] { ++actions; };
    click(&choice, choice.swatchRect().center());
    clock.advance(0.1);
    click(&choice, choice.swatchRect().center());
    QCOMPARE(actions, 2);
    // The second click neither cancels the first click's pending end nor reuses it, so two are
    // waiting. The first is due by 0.19, the second by 0.1 + 0.19 = 0.29, and the advance to 0.3
    // runs both.
    QCOMPARE(clock.pendingCount(), 2);
    clock.advance(0.2);
    QCOMPARE(clock.pendingCount(), 0);
    QVERIFY(!choice.isBreathing());
}

// An offset of -3 falls on the ring's line, which is drawn but takes no clicks. (0.3, 0.3) is
// inside the swatch's bounding rectangle yet outside its curve, so a plain rectangle test would
// fail that row.
void TestWindowChoice::hitArea_data()
{
    QTest::addColumn<QPointF>("offset"); // from the swatch's top-left
    QTest::addColumn<bool>("hits");
    QTest::newRow("centre") << QPointF(15, 12) << true;
    QTest::newRow("just inside the left edge") << QPointF(0.5, 12) << true;
    QTest::newRow("in the ring's band, left") << QPointF(-3, 12) << false;
    QTest::newRow("in the ring's band, above") << QPointF(15, -3) << false;
    QTest::newRow("the rounded corner's outside") << QPointF(0.3, 0.3) << false;
}

void TestWindowChoice::hitArea()
{
    QFETCH(QPointF, offset);
    QFETCH(bool, hits);
    FakeViewClock clock;
    WindowChoice choice(DS::Window::Style::cream(), clock);
    // Made current so that the ring belongs to the swatch during the click; its band must be
    // excluded even then.
    choice.setCurrent(true);
    int actions = 0;
    choice.action = [&] { ++actions; };
    click(&choice, choice.swatchRect().topLeft() + offset);
    QCOMPARE(actions, hits ? 1 : 0);
}

void TestWindowChoice::hoverScale()
{
    FakeViewClock clock;
    WindowChoice choice(DS::Window::Style::cream(), clock);
    QList<bool> hovers;
    // isHovering() must already hold the new state when the callback runs. A failed QCOMPARE
    // returns from the lambda alone, before the append, so the list checked at the end comes up
    // short as well.
    choice.onHover = [&](bool on) {
        QCOMPARE(choice.isHovering(), on);
        hovers << on;
    };
    moveTo(&choice, choice.swatchRect().center());
    QCOMPARE(choice.scaleValue().target(), 1.12);
    // Off the swatch's shape, still over the widget: no longer hovering.
    moveTo(&choice, QPointF(1, 1));
    QCOMPARE(choice.scaleValue().target(), 1.0);
    // Comes back onto the swatch so that leave() has a hover to end. The four entries below show
    // one report for each change and no repeats.
    moveTo(&choice, choice.swatchRect().center());
    leave(&choice);
    QCOMPARE(hovers, (QList<bool>{true, false, true, false}));
}

void TestWindowChoice::swatchAccessibility()
{
    FakeViewClock clock;
    WindowChoice choice(DS::Window::Style::oak(), clock);
    int actions = 0;
    choice.action = [&] { ++actions; };
    QAccessibleInterface *a = QAccessible::queryAccessibleInterface(&choice);
    QVERIFY(a);
    QCOMPARE(a->role(), QAccessible::Button);
    QCOMPARE(a->text(QAccessible::Name), QStringLiteral("honey oak"));
    QVERIFY(!a->state().selected);
    // The interface was fetched before this change and is not fetched again: it has to read the
    // widget's present state, not a copy from when it was made.
    choice.setCurrent(true);
    QVERIFY(a->state().selected);
    // Pressing through the accessibility interface must run the same action as a mouse click, with
    // no pointer event involved.
    a->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    QCOMPARE(actions, 1);
}

void TestWindowChoice::switchLook_data()
{
    QTest::addColumn<bool>("on");
    QTest::newRow("on") << true;
    QTest::newRow("off") << false;
}

void TestWindowChoice::switchLook()
{
    QFETCH(bool, on);
    const QImage image = switchImage(on);
    // The knob, 2 points in from the trailing end when on, the leading end when off.
    const QPointF knob(on ? 32 - 2 - 7 : 2 + 7, 9);
    // The knob's centre is 2 points of inset plus a radius of 7 from its end: x = 23 when on, 9
    // when off. The other point is where it would sit in the opposite state, so it shows bare
    // track.
    const QPointF other(on ? 2 + 7 : 32 - 2 - 7, 9);
    QVERIFY(near(at(image, knob), Qt::white, 2));
    // At 0.16 opacity the alpha is about 41 of 255, so a premultiplied channel has about 41 steps
    // of roughly 6 levels each. Reading back can be off by about 3, hence the wider tolerance for
    // off.
    const QColor track = on ? DS::withOpacity(DS::thread, 0.9) : DS::withOpacity(DS::ink, 0.16);
    const QColor read = at(image, other);
    // Faint colours lose a little to premultiplication.
    QVERIFY2(near(read, track, on ? 2 : 4), qPrintable(read.name(QColor::HexArgb)));
    // Just outside the knob on the track's side: the track, not white.
    QVERIFY(!near(at(image, knob + QPointF(on ? -8.5 : 8.5, 0)), Qt::white, 20));
}

void TestWindowChoice::switchAsksForTheOpposite()
{
    WallpaperSwitch s;
    // The switch is in no layout and not shown, so it needs its size set by hand before the centre
    // of rect() can lie on it.
    s.resize(s.sizeHint());
    QSignalSpy asked(&s, &WallpaperSwitch::toggled);
    click(&s, QPointF(s.rect().center()));
    QCOMPARE(asked.size(), 1);
    // takeFirst() empties the spy as it reads, so the checks further down see new requests and not
    // this one.
    QCOMPARE(asked.takeFirst().at(0).toBool(), true);
    // The switch shows what its owner sets, not what it asked for.
    QVERIFY(!s.isOn());
    s.setOn(true);
    QCOMPARE(s.onValue().target(), 1.0);
    click(&s, QPointF(s.rect().center()));
    QCOMPARE(asked.takeFirst().at(0).toBool(), false);
    // A press released off the switch asks nothing.
    press(&s, QPointF(s.rect().center()));
    release(&s, QPointF(200, 200));
    QCOMPARE(asked.size(), 0);
}

void TestWindowChoice::switchHover()
{
    WallpaperSwitch s;
    QList<bool> hovers;
    s.onHover = [&](bool on) {
        QCOMPARE(s.isHovering(), on);
        hovers << on;
    };
    enter(&s);
    QCOMPARE(s.scaleValue().target(), WallpaperSwitch::hoverScale);
    leave(&s);
    QCOMPARE(s.scaleValue().target(), 1.0);
    QCOMPARE(hovers, (QList<bool>{true, false}));
}

void TestWindowChoice::switchAccessibility()
{
    WallpaperSwitch s;
    QSignalSpy asked(&s, &WallpaperSwitch::toggled);
    QAccessibleInterface *a = QAccessible::queryAccessibleInterface(&s);
    QVERIFY(a);
    QCOMPARE(a->text(QAccessible::Name), QStringLiteral("show the board on my desktop"));
    QCOMPARE(a->text(QAccessible::Value), QStringLiteral("off"));
    // The name stays fixed and the value carries the state. The press then asks for false because
    // the switch is on, the same rule as for a click.
    s.setOn(true);
    QCOMPARE(a->text(QAccessible::Value), QStringLiteral("on"));
    a->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    QCOMPARE(asked.size(), 1);
    QCOMPARE(asked.first().at(0).toBool(), false);
}

void TestWindowChoice::blockerTakesPresses()
{
    // A press on the ground between controls stops there, with its moves and release.
    QWidget parent;
    // Qt passes a mouse event that a widget ignores on to its parent, where this filter would
    // count it. A count of 0 therefore means the blocker accepted the press, the move and the
    // release.
    struct Recorder : QObject {
        int seen = 0;
        bool eventFilter(QObject *, QEvent *e) override
        {
            if (e->type() == QEvent::MouseButtonPress || e->type() == QEvent::MouseMove
                || e->type() == QEvent::MouseButtonRelease)
                ++seen;
            return false;
        }
    } recorder;
    parent.installEventFilter(&recorder);
    // Declared after its parent, so it is destroyed first and takes itself out of the parent's
    // children. The other way round, the parent would delete an object that lives on the stack.
    WindowDragBlocker blocker(&parent);
    blocker.resize(100, 40);
    press(&blocker, {10, 10});
    moveTo(&blocker, {60, 10});
    release(&blocker, {60, 10});
    QCOMPARE(recorder.seen, 0);
}

QTEST_MAIN(TestWindowChoice)
#include "tst_window_choice.moc"
