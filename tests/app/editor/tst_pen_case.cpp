// The pen case: caps, nibs, the eraser and done change the pen; hovering writes its hint and
// leaving clears it; the dots show the pen's ink; Escape presses done.

#include "app/editor/PenCase.h"
#include "design/DesignInk.h"

#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

using namespace plinket;

namespace {

// Members are built in this order: the view takes the pen and callbacks that write `done` and
// `hint`, so it stands last and is destroyed first. The hint starts as "before" so that an empty
// one can only come from the view's callback.
struct Case {
    PenHands pen;
    int done = 0;
    std::optional<QString> hint = QStringLiteral("before");
    PenCase view{pen, [this] { ++done; }, [this](std::optional<QString> h) { hint = std::move(h); }};

    Case()
    {
        pen.setTool(PenHands::Tool::marker);
        view.setAttribute(Qt::WA_DontShowOnScreen);
        view.resize(view.sizeHint());
        view.show();
    }
    QImage picture()
    {
        QImage image(view.size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::white);
        QPainter p(&image);
        view.paint(p);
        return image;
    }
};

} // namespace

// Each slot builds its own Case, so no pen state or hint passes from one test to the next.
class TestPenCase : public QObject {
    Q_OBJECT
private slots:
    void controlsChangeThePen_data();
    void controlsChangeThePen();
    void theCapInHandChangesNothing();
    void hoverHints();
    void theDotsShowTheInk();
    void aCapLiftsWithoutAnInvalidOpacity();
    void escapePressesDone();
};

void TestPenCase::controlsChangeThePen_data()
{
    QTest::addColumn<QString>("control");
    QTest::addColumn<int>("tool"); // 0 marker, 1 eraser
    QTest::addColumn<QString>("ink");
    QTest::addColumn<double>("nib");
    // Only the part named by the control may differ from the fixture's pen: a cap changes the ink
    // and leaves the nib at 6, a nib leaves the ink at thread.
    QTest::newRow("a cap") << "cap:sky" << 0 << "sky" << 6.0;
    QTest::newRow("a nib") << "nib:11" << 0 << "thread" << 11.0;
    QTest::newRow("the eraser keeps ink and nib") << "eraser" << 1 << "thread" << 6.0;
}

void TestPenCase::controlsChangeThePen()
{
    QFETCH(QString, control);
    QFETCH(int, tool);
    QFETCH(QString, ink);
    QFETCH(double, nib);
    Case c;
    // From the eraser, a cap or a nib takes the marker up again.
    if (control != u"eraser")
        c.pen.setTool(PenHands::Tool::eraser);
    // The control is a prefix and an argument: "nib:11" loses its first four characters and looks
    // up the nib of 11.0. Text with neither prefix means the eraser.
    QAbstractButton *button = control.startsWith(u"cap:") ? c.view.cap(control.mid(4))
                              : control.startsWith(u"nib:") ? c.view.nib(control.mid(4).toDouble())
                                                           : c.view.eraser();
    QVERIFY(button);
    button->click();
    QVERIFY(c.pen.tool() == (tool ? PenHands::Tool::eraser : PenHands::Tool::marker));
    QCOMPARE(c.pen.ink(), ink);
    QCOMPARE(c.pen.nib(), nib);
    c.view.done()->click();
    QCOMPARE(c.done, 1);
}

void TestPenCase::theCapInHandChangesNothing()
{
    Case c;
    // The spies start after the fixture has put the marker in hand, so that change is not counted.
    QSignalSpy tool(&c.pen, &PenHands::toolChanged);
    QSignalSpy ink(&c.pen, &PenHands::inkChanged);
    c.view.cap(QStringLiteral("thread"))->click();
    QCOMPARE(tool.count(), 0);
    QCOMPARE(ink.count(), 0);
}

void TestPenCase::hoverHints()
{
    Case c;
    QEvent enter(QEvent::Enter), leave(QEvent::Leave);
    // sendEvent delivers at once, so each hint can be compared on the next line without a wait.
    QCoreApplication::sendEvent(c.view.cap(QStringLiteral("sun")), &enter);
    QCOMPARE(c.hint, QStringLiteral("marigold"));
    QCoreApplication::sendEvent(c.view.cap(QStringLiteral("sun")), &leave);
    QCOMPARE(c.hint, std::nullopt); // cleared, not put back
    QCoreApplication::sendEvent(c.view.eraser(), &enter);
    QCOMPARE(c.hint, QStringLiteral("the eraser — rub a line out"));
    QCoreApplication::sendEvent(c.view.done(), &enter);
    QCOMPARE(c.hint, QStringLiteral("put the marker down  ·  esc"));
    QCOMPARE(c.view.cap(QStringLiteral("chalk"))->accessibleName(), QStringLiteral("chalk white marker"));
    QCOMPARE(c.view.nib(3)->accessibleName(), QStringLiteral("fine nib"));
}

void TestPenCase::theDotsShowTheInk()
{
    Case c;
    c.pen.setInk(QStringLiteral("sky"));
    const QImage picture = c.picture();
    const QColor sky = DS::Ink::color(QStringLiteral("sky"));
    for (double width : {3.0, 6.0, 11.0}) {
        // geometry() is in the parent's coordinates and the picture in the view's, so the centre
        // finds the dot only while the nibs are placed directly in the view.
        const QPoint centre = c.view.nib(width)->geometry().center();
        const QColor got = picture.pixelColor(centre);
        QVERIFY2(qAbs(got.red() - sky.red()) < 12 && qAbs(got.green() - sky.green()) < 12 && qAbs(got.blue() - sky.blue()) < 12,
                 qPrintable(got.name()));
    }
}

// The ring of a cap taken up fades in on the lift's spring, which bounces a little past its end:
// every picture on the way is drawn with an opacity Qt takes, so it says nothing.
void TestPenCase::aCapLiftsWithoutAnInvalidOpacity()
{
    Case c;
    QTest::failOnWarning(QRegularExpression(QStringLiteral("QColor::setAlphaF")));
    QAbstractButton *sky = c.view.cap(QStringLiteral("sky"));
    sky->click();
    AnimatedValue *lift = nullptr;
    // The button may hold several animated values; after the click the moving one is the lift.
    for (AnimatedValue *value : sky->findChildren<AnimatedValue *>())
        if (value->isMoving())
            lift = value;
    QVERIFY(lift);
    QVariantAnimation &spring = lift->animation();
    qreal highest = 0;
    // Setting the time by hand plays the spring in steps of 4 ms without waiting, and drawing at
    // each step makes a bad opacity warn, which fails the test.
    for (int t = 0; t <= spring.duration(); t += 4) {
        spring.setCurrentTime(t);
        highest = std::max(highest, lift->value());
        c.picture();
    }
    QVERIFY2(highest > 1, "the lift no longer overshoots: this test shows nothing");
}

void TestPenCase::escapePressesDone()
{
    Case c;
    c.view.setAttribute(Qt::WA_DontShowOnScreen, false);
    // The fixture has already shown the view with the off-screen attribute, which counts when a
    // window is shown; hiding and showing again puts up a real window that can become active, as a
    // shortcut needs.
    c.view.hide();
    c.view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&c.view));
    c.view.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&c.view));
    QTest::keyClick(&c.view, Qt::Key_Escape);
    // A shortcut clicks its button a moment later.
    QTRY_COMPARE(c.done, 1);
}

QTEST_MAIN(TestPenCase)
#include "tst_pen_case.moc"
