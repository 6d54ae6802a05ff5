// The ghost of what is carried from the tray: the item it stands for, its size and opacity in each
// state, its tilt, its drawing in the layer, and the held shadow only while it is grown.

#include "app/editor/GhostLayer.h"
#include "app/editor/TrayHands.h"
#include "core/board/BoardSpec.h"
#include "core/board/Placement.h"
#include "design/DesignMotion.h"
#include "fakes/widgets/FakeViewClock.h"
#include "support/BoardSamples.h"

#include <QTest>

using namespace plinket;
using namespace plinket::test;

namespace {

using Kind = TrayPayload::Kind;

TrayHands::Ghost ghostOf(TrayPayload payload)
{
    TrayHands::Ghost g;
    g.payload = payload;
    g.id = uuidNumber(42);
    g.home = QRectF(100, 20, 40, 40);
    g.location = QPointF(400, 300);
    g.overBoard = true;
    return g;
}

void finish(AnimatedValue &value)
{
    value.setValue(value.target());
}

// A ghost layer of 800 × 500 on a fake clock, over a board at half scale.
struct Layer {
    FakeViewClock clock;
    TrayHands hands;
    GhostLayer layer{hands};

    Layer()
    {
        BoardEnvironment environment;
        environment.clock = &clock;
        layer.setEnvironment(environment);
        layer.setBoardScale(0.5);
        layer.resize(800, 500);
    }
    QImage picture()
    {
        QImage picture(layer.size(), QImage::Format_ARGB32_Premultiplied);
        picture.fill(Qt::transparent);
        layer.render(&picture);
        return picture;
    }
};

} // namespace


class TestGhostView : public QObject {
    Q_OBJECT
private slots:
    void content_data();
    void content();
    void looks_data();
    void looks();
    void tiltOnlyWhileGrown();
    void drawnInTheLayer();
    void heldShadowOnlyWhileGrown_data();
    void heldShadowOnlyWhileGrown();
};

void TestGhostView::content_data()
{
    QTest::addColumn<TrayPayload>("payload");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QSizeF>("frame");
    QTest::newRow("note") << TrayPayload::of(Kind::note) << int(ItemKind::note) << QSizeF(280, 280);
    QTest::newRow("photo") << TrayPayload::of(Kind::photo) << int(ItemKind::photo) << BoardSpec::printSize(std::nullopt);
    QTest::newRow("countdown") << TrayPayload::of(Kind::countdown) << int(ItemKind::countdown) << QSizeF(300, 88);
    QTest::newRow("clocks") << TrayPayload::of(Kind::timezones) << int(ItemKind::timezones) << QSizeF(380, 180);
    QTest::newRow("day page") << TrayPayload::of(Kind::calendar) << int(ItemKind::calendar) << QSizeF(236, 216);
    QTest::newRow("block card") << TrayPayload::of(Kind::pomodoro) << int(ItemKind::pomodoro) << QSizeF(236, 150);
    QTest::newRow("their record") << TrayPayload::record(PartnerID::b) << int(ItemKind::nowPlayingSlot) << QSizeF(220, 220);
}

void TestGhostView::content()
{
    QFETCH(TrayPayload, payload);
    QFETCH(int, kind);
    QFETCH(QSizeF, frame);
    const TrayHands::Ghost ghost = ghostOf(payload);
    const Date now(1'700'000'000);
    const BoardItem item = GhostLayer::contentItem(ghost, now);
    QCOMPARE(int(item.kind()), kind);
    QCOMPARE(item.id, ghost.id);
    // Framed at the kind's base size, never at what its view draws past it.
    QCOMPARE(payload.size(), frame);
    if (const PhotoPayload *photo = item.payload.photo()) {
        QCOMPARE(photo->mediaId, ghost.id); // no picture stands behind it
        QVERIFY(photo->caption.isEmpty());
    }
    if (const CountdownPayload *countdown = item.payload.countdown()) {
        QCOMPARE(countdown->targetDate, Date(now.seconds + 2'592'000));
        QCOMPARE(countdown->label, QStringLiteral("until we meet again"));
    }
    if (const NotePayload *note = item.payload.note()) {
        QCOMPARE(note->paper, QStringLiteral("blush"));
        QCOMPARE(note->pin, QStringLiteral("pin1"));
        QCOMPARE(note->expiresAt, Date(now.seconds + 86400));
    }
    if (const NowPlayingSlotPayload *record = item.payload.nowPlayingSlot())
        QVERIFY(record->slot == PartnerID::b);
}

void TestGhostView::looks_data()
{
    QTest::addColumn<qreal>("boardScale");
    QTest::addColumn<qreal>("grown");
    QTest::addColumn<bool>("overBoard");
    QTest::addColumn<bool>("goingHome");
    QTest::addColumn<qreal>("scale");
    QTest::addColumn<qreal>("opacity");
    // A countdown (300 × 88) from a 40 × 40 icon: the icon fits 40 / (s × 300).
    QTest::newRow("before layout") << 0.0 << 1.0 << true << false << 0.0 << 1.0;
    QTest::newRow("at the icon") << 0.5 << 0.0 << true << false << 0.5 * (40.0 / 150) << 1.0;
    QTest::newRow("grown over the board") << 0.5 << 1.0 << true << false << 0.5 * 1.035 << 1.0;
    QTest::newRow("grown off the board") << 0.5 << 1.0 << false << false << 0.5 * 1.035 * 0.9 << 0.82;
    QTest::newRow("home again") << 0.5 << 0.0 << true << true << 0.5 * (40.0 / 150) << 0.0;
}

void TestGhostView::looks()
{
    QFETCH(qreal, boardScale);
    QFETCH(qreal, grown);
    QFETCH(bool, overBoard);
    QFETCH(bool, goingHome);
    QFETCH(qreal, scale);
    QFETCH(qreal, opacity);
    TrayHands::Ghost ghost = ghostOf(TrayPayload::of(Kind::countdown));
    ghost.overBoard = overBoard;
    ghost.goingHome = goingHome;
    const GhostLayer::Look look = GhostLayer::look(ghost, boardScale, grown, overBoard ? 1 : 0);
    QVERIFY2(qAbs(look.scale - scale) < 1e-9, qPrintable(QString::number(look.scale)));
    QVERIFY2(qAbs(look.opacity - opacity) < 1e-9, qPrintable(QString::number(look.opacity)));
    QCOMPARE(look.position, ghost.location);
    // No board yet: the drawing scale falls back to 0.2 instead of dividing by zero.
    QCOMPARE(GhostLayer::drawingScale(ghost, 0), 0.2);
}

void TestGhostView::tiltOnlyWhileGrown()
{
    TrayHands::Ghost ghost = ghostOf(TrayPayload::of(Kind::note));
    const double tilt = BoardLogic::seededTilt(ghost.id);
    QVERIFY(tilt != 0);
    QCOMPARE(GhostLayer::look(ghost, 0.5, 1, 1).rotation, tilt);
    QCOMPARE(GhostLayer::look(ghost, 0.5, 1, 1).held, 1.0);
    QCOMPARE(GhostLayer::look(ghost, 0.5, 0, 1).rotation, 0.0);
    QCOMPARE(GhostLayer::look(ghost, 0.5, 0, 1).held, 0.0);
    ghost.goingHome = true;
    QCOMPARE(GhostLayer::look(ghost, 0.5, 0.5, 1).held, 0.0);
}

void TestGhostView::drawnInTheLayer()
{
    Layer l;
    GhostLayer &layer = l.layer;
    TrayHands &hands = l.hands;
    QVERIFY(!layer.currentLook());
    QVERIFY(layer.bounds().isEmpty());

    // A clicked icon's ghost: it swells with the flight's spring from its icon.
    TrayHands::Ghost ghost = ghostOf(TrayPayload::of(Kind::countdown));
    ghost.spot = QPointF(800, 500);
    hands.setGhost(ghost);
    QVERIFY(!layer.content().isNull());
    QCOMPARE(layer.grown().target(), 1.0);
    finish(layer.grown());
    QCOMPARE(layer.currentLook()->scale, 0.5 * 1.035);

    // The flight moves it on its spring; the drawn place follows.
    hands.modifyGhost([](TrayHands::Ghost &g) { g.location = QPointF(600, 400); });
    QCOMPARE(layer.x().target(), 600.0);
    finish(layer.x());
    finish(layer.y());
    QCOMPARE(layer.currentLook()->position, QPointF(600, 400));

    const QImage picture = l.picture();
    // The card's paper at its centre, nothing far from it.
    QVERIFY(qAlpha(picture.pixel(600, 400)) > 200);
    QCOMPARE(qAlpha(picture.pixel(100, 450)), 0);
    QVERIFY(layer.bounds().contains(QPoint(600, 400)));

    // Going home: it shrinks and fades to nothing, then is gone.
    hands.modifyGhost([](TrayHands::Ghost &g) {
        g.goingHome = true;
        g.location = g.home.center();
    });
    QCOMPARE(layer.grown().target(), 0.0);
    finish(layer.grown());
    QCOMPARE(layer.currentLook()->opacity, 0.0);
    hands.setGhost(std::nullopt);
    QVERIFY(!layer.currentLook());
}

// Drawn in the layer: the held shadow falls well below the card while it is grown, and nowhere
// at the icon's size or on the way home, where the card keeps only the shadow of an item at rest.
void TestGhostView::heldShadowOnlyWhileGrown_data()
{
    QTest::addColumn<qreal>("grown");
    QTest::addColumn<bool>("overBoard");
    QTest::addColumn<bool>("goingHome");
    QTest::addColumn<bool>("shadow");
    QTest::newRow("grown over the board") << 1.0 << true << false << true;
    QTest::newRow("grown off the board") << 1.0 << false << false << true;
    QTest::newRow("at the icon") << 0.0 << true << false << false;
    QTest::newRow("setting off home") << 1.0 << true << true << false;
    QTest::newRow("half way home") << 0.5 << true << true << false;
}

void TestGhostView::heldShadowOnlyWhileGrown()
{
    QFETCH(qreal, grown);
    QFETCH(bool, overBoard);
    QFETCH(bool, goingHome);
    QFETCH(bool, shadow);
    Layer l;
    GhostLayer &layer = l.layer;
    TrayHands &hands = l.hands;
    TrayHands::Ghost ghost = ghostOf(TrayPayload::of(Kind::countdown));
    ghost.overBoard = overBoard;
    hands.setGhost(ghost);
    if (goingHome)
        hands.modifyGhost([](TrayHands::Ghost &g) { g.goingHome = true; });
    // Held where the test says, whatever the springs would do next.
    layer.grown().setValue(grown);
    layer.over().setValue(overBoard ? 1 : 0);
    layer.x().setValue(400);
    layer.y().setValue(250);
    const GhostLayer::Look look = *layer.currentLook();

    const QImage picture = l.picture();
    QTransform t;
    t.translate(look.position.x(), look.position.y());
    t.rotate(look.rotation);
    t.scale(look.scale, look.scale);
    // The countdown is 300 × 88: its middle, and a point 20 canvas points under its lower edge,
    // past any shadow of an item at rest.
    const QPoint middle = t.map(QPointF(0, 0)).toPoint();
    const QPoint below = t.map(QPointF(0, 44 + 20)).toPoint();
    if (look.opacity > 0.5)
        QVERIFY2(qAlpha(picture.pixel(middle)) > 200, qPrintable(QString::number(qAlpha(picture.pixel(middle)))));
    const int under = qAlpha(picture.pixel(below));
    QVERIFY2(shadow ? under > 6 : under == 0, qPrintable(QString::number(under)));
}

QTEST_MAIN(TestGhostView)
#include "tst_ghost_view.moc"
