// The send control: what it shows for each count and waiting state, the stamp's beats on the view
// clock, the shake and the pulse, clicks and its screen-reader face, and its drawing.

#include "app/editor/SendSeal.h"

#include "app/editor/EditorFooter.h"

#include "design/DesignColor.h"
#include "design/DesignFonts.h"
#include "design/DesignMotion.h"
#include "design/DesignTokens.h"
#include "design/ImageProbe.h"
#include "fakes/widgets/FakeViewClock.h"

#include <QAccessible>
#include <QAccessibleInterface>
#include <QSignalSpy>
#include <QTest>

using namespace plinket;
using namespace plinket::test;

namespace {

void settle(AnimatedValue &value)
{
    if (value.isMoving())
        value.animation().setCurrentTime(value.animation().duration());
}

void settle(SendSeal &seal)
{
    for (AnimatedValue *v : {&seal.showing(), &seal.stampScale(), &seal.tilt(), &seal.pulse(), &seal.shake(),
                             &seal.badgePop()})
        settle(*v);
}

// A seal on a fake clock whose action writes what it saw into a log.
struct Fixture {
    FakeViewClock clock;
    SendSeal seal{clock};
    QStringList log;

    Fixture()
    {
        seal.setAction([this] {
            log << QStringLiteral("action at %1, pressed %2").arg(clock.now().seconds - start()).arg(int(seal.isPressed()));
        });
    }
    static double start() { return FakeViewClock().now().seconds; }
    double elapsed() const { return clock.now().seconds - start(); }
};

QImage painted(const SendSeal::Look &look)
{
    const QSizeF size = SendSeal::capsuleSize();
    const qreal m = 20;
    return paintedImage(
        (size + QSizeF(2 * m, 2 * m)).toSize(),
        [&](QPainter &p) { SendSeal::paint(p, QRectF(QPointF(m, m), size), look); }, 2);
}

QColor at(const QImage &image, QPointF logical, qreal margin = 20)
{
    return image.pixelColor(((logical + QPointF(margin, margin)) * 2).toPoint());
}

} // namespace

class TestSendSeal : public QObject {
    Q_OBJECT
private slots:
    void states_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<bool>("queued");
        QTest::addColumn<bool>("shown");
        QTest::addColumn<QString>("badge"); // "" none, "clock", or the count as shown
        QTest::addColumn<bool>("wide"); // the badge grows past 17 to hold the number
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("tooltip");
        QTest::newRow("nothing staged") << 0 << false << false << "" << false << "0 things" << "send 0 changes";
        QTest::newRow("one, singular") << 1 << false << true << "1" << false << "one thing" << "send 1 change";
        QTest::newRow("twelve, plural") << 12 << false << true << "12" << false << "12 things" << "send 12 changes";
        QTest::newRow("a thousand widens the badge") << 1000 << false << true << "1000" << true << "1000 things"
                                                     << "send 1000 changes";
        QTest::newRow("queued shows the clock, not the count")
            << 3 << true << true << "clock" << false << "3 things" << "send 3 changes";
        QTest::newRow("queued with nothing staged stays hidden")
            << 0 << true << false << "clock" << false << "0 things" << "send 0 changes";
    }
    void states()
    {
        QFETCH(int, count);
        QFETCH(bool, queued);
        QFETCH(bool, shown);
        QFETCH(QString, badge);
        QFETCH(bool, wide);
        QFETCH(QString, value);
        QFETCH(QString, tooltip);

        Fixture f;
        f.seal.setCount(count);
        f.seal.setQueued(queued);
        settle(f.seal);

        // Shown: whole and taking clicks; hidden: shrunk, transparent, out of the hit area.
        const SendSeal::Look look = f.seal.look();
        QCOMPARE(look.opacity, shown ? 1.0 : 0.0);
        QCOMPARE(look.scale, shown ? 1.0 : 0.6);
        QCOMPARE(f.seal.isHidden(), !shown);
        QCOMPARE(f.seal.testAttribute(Qt::WA_TransparentForMouseEvents), !shown);

        const std::optional<SendSeal::Badge> b = SendSeal::badgeFor(count, queued);
        QCOMPARE(b.has_value(), !badge.isEmpty());
        QCOMPARE(look.badge, b);
        if (b) {
            QCOMPARE(b->kind == SendSeal::Badge::Kind::clock ? QStringLiteral("clock") : b->text(), badge);
            const QSizeF size = SendSeal::badgeSize(*b);
            if (wide)
                QVERIFY2(size.width() > 17, qPrintable(QString::number(size.width())));
            else
                QCOMPARE(size.width(), 17.0);
            QCOMPARE(size.height(), 17.0);
            // Its top-trailing corner sits 6 right of and 5 above the seal's.
            const QRectF seal(0, 0, 40, 40);
            const QRectF r = SendSeal::badgeRect(seal, *b);
            QCOMPARE(r.topRight(), QPointF(46, -5));
            QCOMPARE(look.badgePop, 1.0);
        }

        QCOMPARE(f.seal.accessibleValue(), value);
        QCOMPARE(f.seal.toolTip(), tooltip);
        QAccessibleInterface *face = QAccessible::queryAccessibleInterface(&f.seal);
        QVERIFY(face);
        QCOMPARE(face->role(), QAccessible::Button);
        QCOMPARE(face->text(QAccessible::Name), QStringLiteral("send"));
        QCOMPARE(face->text(QAccessible::Value), value);
        QCOMPARE(bool(face->state().invisible), !shown);

        // The picture agrees: nothing at all while hidden; the badge's own fill at its leading end.
        const QImage image = painted(SendSeal::restingLook(count, queued));
        if (!shown) {
            QVERIFY(inkBounds(image).isEmpty());
        } else {
            const QRectF r = SendSeal::badgeRect(SendSeal::sealRect(QRectF(QPointF(), SendSeal::capsuleSize())), *b);
            // Inside the badge's leading end, above where its digits or clock hands are drawn.
            const QColor fill = at(image, QPointF(r.left() + 3.5, r.top() + 3.5));
            QVERIFY2(std::abs(fill.red() - fill.green()) < 20 && std::abs(fill.green() - fill.blue()) < 20,
                     qPrintable(fill.name()));
            if (badge == QLatin1String("clock"))
                QVERIFY2(fill.green() > 90 && fill.green() < 150, qPrintable(fill.name()));
            else
                QVERIFY2(fill.green() < 90, qPrintable(fill.name()));
        }
    }

    // The count reads as one number inside its badge: its digits stand as close as the face sets
    // them ("12", not "1 2"), and keep clear of the badge's rounded ends however many there are.
    void countSitsInsideItsBadge_data()
    {
        QTest::addColumn<int>("count");
        QTest::newRow("7") << 7;
        QTest::newRow("12") << 12;
        QTest::newRow("99") << 99;
        QTest::newRow("1000") << 1000;
    }
    void countSitsInsideItsBadge()
    {
        QFETCH(int, count);
        const SendSeal::Look look = SendSeal::restingLook(count, false);
        QVERIFY(look.badge);
        const QRectF badge = SendSeal::badgeRect(SendSeal::sealRect(QRectF(QPointF(), SendSeal::capsuleSize())), *look.badge);
        const QImage image = painted(look);
        // Columns of the badge (half points) holding the white of a digit within its middle band,
        // away from the white rim at its ends.
        std::vector<bool> ink;
        const qreal step = 0.5;
        for (qreal x = badge.left() + 2; x < badge.right() - 2; x += step) {
            bool any = false;
            for (qreal y = badge.center().y() - 3.5; y <= badge.center().y() + 3.5; y += step)
                any = any || at(image, QPointF(x, y)).green() > 170;
            ink.push_back(any);
        }
        const auto first = std::find(ink.begin(), ink.end(), true);
        QVERIFY(first != ink.end());
        const qreal leading = 2 + (first - ink.begin()) * step;
        const qreal trailing = 2 + (ink.rend() - std::find(ink.rbegin(), ink.rend(), true)) * step;
        const qreal clearTrailing = badge.width() - trailing;
        QVERIFY2(leading >= 3.5 && clearTrailing >= 3.5,
                 qPrintable(QStringLiteral("digits %1 and %2 from the ends of a badge %3 wide")
                                .arg(leading).arg(clearTrailing).arg(badge.width())));
        // The widest gap inside the number.
        qreal gap = 0, run = 0;
        for (auto it = first; it != ink.end(); ++it) {
            if (*it) {
                gap = std::max(gap, run);
                run = 0;
            } else {
                run += step;
            }
        }
        QVERIFY2(gap <= 1.5, qPrintable(QStringLiteral("%1 points between two digits").arg(gap)));
    }

    // The stamp from a press at 0: the action first, pressed until 0.09 s, stamping until 0.25 s.
    void stampTimeline_data()
    {
        QTest::addColumn<double>("at");
        QTest::addColumn<bool>("pressed");
        QTest::addColumn<bool>("stamping");
        QTest::addColumn<int>("pulses");
        QTest::addColumn<qreal>("scaleTarget");
        QTest::addColumn<qreal>("tiltTarget");
        QTest::newRow("at the press") << 0.0 << true << false << 0 << 0.92 << 0.0;
        QTest::newRow("just before 0.09") << 0.089 << true << false << 0 << 0.92 << 0.0;
        QTest::newRow("at 0.09") << 0.09 << false << true << 1 << 1.12 << 2.0;
        QTest::newRow("just before 0.25") << 0.249 << false << true << 1 << 1.12 << 2.0;
        QTest::newRow("at 0.25") << 0.25 << false << false << 1 << 1.0 << 0.0;
        QTest::newRow("long after") << 3.0 << false << false << 1 << 1.0 << 0.0;
    }
    void stampTimeline()
    {
        QFETCH(double, at);
        QFETCH(bool, pressed);
        QFETCH(bool, stamping);
        QFETCH(int, pulses);
        QFETCH(qreal, scaleTarget);
        QFETCH(qreal, tiltTarget);

        Fixture f;
        f.seal.setCount(4);
        f.seal.send();
        QCOMPARE(f.log, QStringList{QStringLiteral("action at 0, pressed 0")});
        f.clock.advance(at);
        QCOMPARE(f.seal.isPressed(), pressed);
        QCOMPARE(f.seal.isStamping(), stamping);
        QCOMPARE(f.seal.pulseTrigger(), pulses);
        QCOMPARE(f.seal.stampScale().target(), scaleTarget);
        QCOMPARE(f.seal.tilt().target(), tiltTarget);
        // Each beat is kept until it has run; none is left behind.
        QCOMPARE(f.clock.pendingCount(), at < 0.25 ? 1 : 0);
        QCOMPARE(f.log.size(), 1);
    }

    // The beats move on their own springs, and the ring restarts from nothing at each pulse.
    void motions()
    {
        Fixture f;
        f.seal.setCount(1);
        f.seal.send();
        QVERIFY(f.seal.stampScale().isMoving());
        QCOMPARE(f.seal.stampScale().animation().duration(), DS::Animation::of(DS::Spring{0.22, 0.55}).durationMs());
        f.clock.advance(0.09);
        QCOMPARE(f.seal.stampScale().animation().duration(), DS::Animation::of(DS::Spring{0.28, 0.5}).durationMs());
        QCOMPARE(f.seal.tilt().animation().duration(), DS::Animation::of(DS::Spring{0.28, 0.5}).durationMs());
        QCOMPARE(f.seal.pulse().value(), 0.0);
        QVERIFY(f.seal.pulse().isMoving());
        QCOMPARE(f.seal.pulse().animation().duration(), 550);
        QCOMPARE(f.seal.pulse().target(), 1.0);
        f.clock.advance(0.16);
        settle(f.seal);
        const SendSeal::Look look = f.seal.look();
        QCOMPARE(look.pulse, 1.0);
        QCOMPARE(look.scale, 1.0);
        QCOMPARE(look.rotation, 0.0);
        // Mid-stamp the whole control is larger and turned.
        f.seal.send();
        f.clock.advance(0.09);
        f.seal.stampScale().animation().setCurrentTime(f.seal.stampScale().animation().duration());
        f.seal.tilt().animation().setCurrentTime(f.seal.tilt().animation().duration());
        QCOMPARE(f.seal.look().scale, DS::Wax::stampScale);
        QCOMPARE(f.seal.look().rotation, DS::Wax::stampRotation);
    }

    void pressesDuringTheStamp_data()
    {
        QTest::addColumn<bool>("actionEmptiesTheDraft");
        QTest::addColumn<int>("actions");
        QTest::newRow("still staged: sends again") << false << 2;
        QTest::newRow("the first send emptied the draft") << true << 1;
    }
    void pressesDuringTheStamp()
    {
        QFETCH(bool, actionEmptiesTheDraft);
        QFETCH(int, actions);
        Fixture f;
        int calls = 0;
        f.seal.setAction([&] {
            ++calls;
            if (actionEmptiesTheDraft)
                f.seal.setCount(0);
        });
        f.seal.setCount(3);
        f.seal.send();
        f.clock.advance(0.12); // stamping
        QVERIFY(f.seal.isStamping());
        f.seal.send();
        QCOMPARE(calls, actions);
        // Overlapping stamps both run out; the seal ends at rest.
        f.clock.advance(1);
        QVERIFY(!f.seal.isPressed());
        QVERIFY(!f.seal.isStamping());
        QCOMPARE(f.clock.pendingCount(), 0);
    }

    void nothingStagedSendsNothing()
    {
        Fixture f;
        f.seal.send();
        QVERIFY(f.log.isEmpty());
        QVERIFY(!f.seal.isPressed());
        QCOMPARE(f.clock.pendingCount(), 0);
        // Also after a count came and went.
        f.seal.setCount(2);
        f.seal.setCount(0);
        f.seal.send();
        QVERIFY(f.log.isEmpty());
        QAccessibleInterface *face = QAccessible::queryAccessibleInterface(&f.seal);
        face->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        QVERIFY(f.log.isEmpty());
    }

    // The footer's place shows what it is given; the seal stays hidden until something is staged,
    // and sits at the trailing end of its slot.
    void inTheFootersPlace()
    {
        FakeViewClock clock;
        EditorFooter footer;
        footer.placeRow(QRect(0, 0, 700, EditorFooter::rowHeight));
        auto *seal = new SendSeal(clock);
        footer.setSeal(seal);
        QVERIFY(seal->isHidden());
        seal->setCount(1);
        QVERIFY(!seal->isHidden());
        QCOMPARE(seal->geometry().right(), footer.row().right());
        QCOMPARE(seal->size(), SendSeal::capsuleSize().toSize());
        QVERIFY(SendSeal::capsuleSize().width() <= EditorFooter::sealSlot);
        seal->setCount(0);
        settle(*seal);
        QVERIFY(seal->isHidden());
    }

    void clicksAndTheAccessiblePress()
    {
        Fixture f;
        f.seal.setCount(2);
        settle(f.seal);
        // A click in the capsule sends; one on its cut-away corner does not.
        QTest::mouseClick(&f.seal, Qt::LeftButton, {}, f.seal.rect().center());
        QCOMPARE(f.log.size(), 1);
        QTest::mouseClick(&f.seal, Qt::LeftButton, {}, QPoint(1, 1));
        QCOMPARE(f.log.size(), 1);
        QAccessibleInterface *face = QAccessible::queryAccessibleInterface(&f.seal);
        QVERIFY(face->actionInterface());
        QCOMPARE(face->actionInterface()->actionNames(), QStringList{QAccessibleActionInterface::pressAction()});
        face->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        QCOMPARE(f.log.size(), 2);
    }

    // Each step is a new value of queued; the shake plays only on the turn to true.
    void shakes_data()
    {
        QTest::addColumn<QList<bool>>("steps");
        QTest::addColumn<int>("shakes");
        QTest::addColumn<bool>("shaking"); // after the last step
        QTest::newRow("turning true") << QList<bool>{true} << 1 << true;
        QTest::newRow("turning back to false") << QList<bool>{true, false} << 1 << false;
        QTest::newRow("true again") << QList<bool>{true, false, true} << 2 << true;
        QTest::newRow("the same value twice") << QList<bool>{true, true} << 1 << false;
        QTest::newRow("staying false") << QList<bool>{false} << 0 << false;
    }
    void shakes()
    {
        QFETCH(QList<bool>, steps);
        QFETCH(int, shakes);
        QFETCH(bool, shaking);
        Fixture f;
        f.seal.setCount(1);
        settle(f.seal);
        for (bool queued : steps) {
            settle(f.seal);
            f.seal.setQueued(queued);
        }
        QCOMPARE(f.seal.shakeTrigger(), shakes);
        QCOMPARE(f.seal.shake().isMoving(), shaking);
        if (shaking) {
            // It swings across and comes back to rest.
            f.seal.shake().animation().setCurrentTime(f.seal.shake().animation().duration() / 12);
            QVERIFY(std::abs(f.seal.look().shakeOffset) > 1);
            settle(f.seal);
        }
        QCOMPARE(f.seal.look().shakeOffset, 0.0);
    }

    // Each step is a new count; the pulse plays when it falls from 1 or more to exactly 0.
    void pulses_data()
    {
        QTest::addColumn<QList<int>>("counts");
        QTest::addColumn<int>("pulses");
        QTest::newRow("five to none") << QList<int>{5, 0} << 1;
        QTest::newRow("one to none") << QList<int>{1, 0} << 1;
        QTest::newRow("none to two") << QList<int>{2} << 0;
        QTest::newRow("two to one") << QList<int>{2, 1} << 0;
        QTest::newRow("emptied twice") << QList<int>{5, 0, 2, 0} << 2;
    }
    void pulses()
    {
        QFETCH(QList<int>, counts);
        QFETCH(int, pulses);
        Fixture f;
        for (int count : counts) {
            settle(f.seal);
            f.seal.setCount(count);
        }
        QCOMPARE(f.seal.pulseTrigger(), pulses);
        const bool ringing = counts.last() == 0 && pulses > 0;
        QCOMPARE(f.seal.pulse().isMoving(), ringing);
        if (ringing) {
            QCOMPARE(f.seal.pulse().value(), 0.0);
            // Leaving: the control shrinks and fades on the chrome's pop, then hides.
            QCOMPARE(f.seal.showing().target(), 0.0);
            QCOMPARE(f.seal.showing().animation().duration(), DS::Motion::chromePop.durationMs());
            QVERIFY(!f.seal.isHidden());
            settle(f.seal);
            QVERIFY(f.seal.isHidden());
        }
    }

    // Coming back from nothing: shown at once, growing in, the count badge popping in.
    void comingBack()
    {
        Fixture f;
        f.seal.setCount(2);
        QVERIFY(!f.seal.isHidden());
        QVERIFY(!f.seal.testAttribute(Qt::WA_TransparentForMouseEvents));
        QCOMPARE(f.seal.showing().target(), 1.0);
        QCOMPARE(f.seal.badgePop().value(), 0.0);
        QCOMPARE(f.seal.badgePop().target(), 1.0);
        // Going from the count to the clock pops the new badge in afresh.
        settle(f.seal);
        f.seal.setQueued(true);
        QCOMPARE(f.seal.badgePop().value(), 0.0);
        QCOMPARE(f.seal.look().badge->kind, SendSeal::Badge::Kind::clock);
        // The count badge stays drawn while it pops out.
        Fixture g;
        g.seal.setCount(3);
        settle(g.seal);
        g.seal.setCount(0);
        QCOMPARE(g.seal.look().badge, SendSeal::badgeFor(3, false));
        QCOMPARE(g.seal.badgePop().target(), 0.0);
    }

    void ring_data()
    {
        QTest::addColumn<qreal>("phase");
        QTest::addColumn<qreal>("scale");
        QTest::addColumn<qreal>("opacity");
        QTest::newRow("at rest before any pulse") << 0.0 << 0.6 << 0.0;
        QTest::newRow("just started") << 0.01 << 0.609 << 0.693;
        QTest::newRow("half way") << 0.5 << 1.05 << 0.35;
        QTest::newRow("done") << 1.0 << 1.5 << 0.0;
    }
    void ring()
    {
        QFETCH(qreal, phase);
        QFETCH(qreal, scale);
        QFETCH(qreal, opacity);
        QVERIFY(qFuzzyCompare(SendSeal::pulseScale(phase), scale));
        QVERIFY(qFuzzyCompare(1 + SendSeal::pulseOpacity(phase), 1 + opacity));
        // Drawn: the ring shows outside the seal's disc only while it plays.
        const QRectF seal(30, 30, 40, 40);
        const QImage image = paintedImage(QSize(100, 100), [&](QPainter &p) { SendSeal::paintSeal(p, seal, phase); }, 2);
        const QColor ring = image.pixelColor(QPoint(50, 50 - int(20 * scale)) * 2);
        if (opacity > 0 && scale > 1.02)
            QVERIFY2(ring.alpha() > 20, qPrintable(QString::number(ring.alpha())));
        else if (scale > 1.02)
            QCOMPARE(ring.alpha(), 0);
    }

    // The heart in its darkened thread colour, lit by the highlight that covers all but its top rim.
    void sealColours()
    {
        const QRectF seal(30, 30, 40, 40);
        const QImage image = paintedImage(QSize(100, 100), [&](QPainter &p) { SendSeal::paintSeal(p, seal, 0); }, 2);
        const QColor heart = DS::mixPerceptual(DS::thread, Qt::black, 0.32);
        const QColor lit = image.pixelColor(QPoint(100, 102));
        const int glow = qRound(0.3 * 255);
        QVERIFY2(std::abs(lit.red() - std::min(255, heart.red() + glow)) <= 3, qPrintable(lit.name()));
        QVERIFY2(std::abs(lit.green() - std::min(255, heart.green() + glow)) <= 3, qPrintable(lit.name()));
        QVERIFY2(std::abs(lit.blue() - std::min(255, heart.blue() + glow)) <= 3, qPrintable(lit.name()));
        // The disc is lighter toward its lit upper left than toward its lower right.
        const QColor upper = image.pixelColor(QPoint(30 + 10, 30 + 9) * 2);
        const QColor lower = image.pixelColor(QPoint(30 + 32, 30 + 32) * 2);
        QVERIFY2(upper.lightness() > lower.lightness() + 20, qPrintable(upper.name() + lower.name()));
        QVERIFY(upper.red() > upper.green() + 40);
    }
};

QTEST_MAIN(TestSendSeal)
#include "tst_send_seal.moc"
