// A full board lives and dies, and the views made afterwards still work. Every spring the board's
// layers start (arrival, lift, settling) used to reach Qt as a spline of 48 segments, which Qt 6.4
// stores in room for ten: each one wrote past its memory, and a later widget (a glass button
// pressed after the board was gone) crashed on the damaged heap. The sanitizer build catches it.

#include "../../bench/BenchBoards.h"

#include "widgets/board/BoardView.h"
#include "widgets/board/ItemLayer.h"
#include "widgets/support/GlassButton.h"

#include "design/DesignMotion.h"
#include "fakes/widgets/FakeViewClock.h"

#include <QPainter>
#include <QTest>

Q_DECLARE_METATYPE(plinket::DS::Animation)

using namespace plinket;

namespace {

BoardPresence presence()
{
    BoardPresence out;
    out.me = PartnerID::a;
    out.names = {{PartnerID::a, QStringLiteral("ada")}, {PartnerID::b, QStringLiteral("bo")}};
    out.online = {PartnerID::a, PartnerID::b};
    return out;
}

// Draws the full board once in `mode` and lets the view go, as the gallery does.
QImage fullBoard(BoardMode mode, QSize size)
{
    test::FakeViewClock clock;
    BoardView view;
    view.setAttribute(Qt::WA_DontShowOnScreen);
    BoardEnvironment environment;
    environment.clock = &clock;
    environment.ambientEnabled = false;
    environment.timeZone = QTimeZone::utc();
    view.setEnvironment(environment);
    view.resize(size);
    view.show();
    Board full = bench::maximalBoard();
    full.threadTiedAt.reset();
    BoardDecoration decoration;
    // Arrivals and a landing start the layers' springs as well as their resting motions.
    const QList<QUuid> ids = [&] {
        QList<QUuid> out;
        for (const BoardItem &item : full.itemsByZ())
            out << item.id;
        return out;
    }();
    for (int i = 0; i < ids.size(); i += 7)
        decoration.arriving << ids[i];
    view.setInputs(full, presence(), mode, decoration, BoardCallbacks::inert(), QStringLiteral("couple"));
    for (const QUuid &id : view.drawOrder())
        view.layer(id)->finishMotion();
    QImage image(size * 2, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(2);
    image.fill(Qt::white);
    QPainter painter(&image);
    view.paintBoard(painter);
    painter.end();
    return image;
}

} // namespace

class TestBoardViewTeardown : public QObject {
    Q_OBJECT
private slots:
    void viewsAfterAFullBoardStillWork()
    {
        const QImage editor = fullBoard(BoardMode::editor, QSize(1000, 625));
        QVERIFY(!editor.isNull());
        // What crashed: buttons hovered and pressed afterwards, each starting its own spring.
        for (bool pressed : {false, true, false}) {
            GlassButton button(QStringLiteral("start a board"), GlassButton::Weight::primary);
            button.resize(button.sizeHint());
            button.setHovering(true);
            button.setDown(pressed);
            QEvent poke(QEvent::UpdateRequest);
            QCoreApplication::sendEvent(&button, &poke);
            QCOMPARE(button.scale().target(), button.targetScale());
        }
    }

    // The cause, checked directly: no motion of the board reaches Qt as a spline longer than Qt
    // 6.4 holds.
    void everyMotionFitsQt_data()
    {
        QTest::addColumn<DS::Animation>("motion");
        QTest::newRow("arrival") << DS::Motion::arrival;
        QTest::newRow("lift") << DS::Motion::lift;
        QTest::newRow("tick") << DS::Motion::tick;
        QTest::newRow("hover") << DS::Motion::hover;
        QTest::newRow("noteFall") << DS::Motion::noteFall;
        QTest::newRow("button press") << DS::Animation::of(DS::Spring{0.22, 0.6});
        QTest::newRow("another spring") << DS::Animation::of(DS::Spring{0.45, 0.8});
    }

    void everyMotionFitsQt()
    {
        QFETCH(DS::Animation, motion);
        const QEasingCurve curve = motion.easingCurve();
        if (curve.type() == QEasingCurve::BezierSpline)
            QVERIFY(curve.toCubicSpline().size() <= 3 * DS::Spring::maxSplineSegments);
        else
            QCOMPARE(curve.type(), QEasingCurve::Custom);
    }
};

QTEST_MAIN(TestBoardViewTeardown)
#include "tst_boardview_teardown.moc"
