// A clock change reaches every time-showing view in every scene the app shows, once each, also
// when two views show the same scene, and nothing else.

#include "app/shell/ClockChanges.h"

#include "widgets/items/TimedItem.h"
#include "fakes/platform/FakeClockEvents.h"

#include <QGraphicsRectItem>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QTest>

using namespace plinket;

namespace {
// Two scenes with items are shown through three views and a third scene has no view; the fake
// clock events are then fired and each item's clockGeneration() is read as the number of changes
// it heard. The item class overrides the pure drawing and tick hooks with empty bodies, so the
// count comes from TimedItem itself.
class Clockface final : public TimedItem {
public:
    using TimedItem::TimedItem;
    QRectF boundingRect() const override { return {0, 0, 10, 10}; }
    void paint(QPainter *, const QStyleOptionGraphicsItem *, QWidget *) override { }

protected:
    void tick(Date) override { }
};
} // namespace

class TestClockChanges : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void everyTimedItemHearsOnce()
    {
        QGraphicsScene editor;
        QGraphicsScene desktop;
        auto *onEditor = new Clockface(BoardEnvironment{});
        auto *nested = new Clockface(BoardEnvironment{}, onEditor);
        auto *onDesktop = new Clockface(BoardEnvironment{});
        editor.addItem(onEditor);
        editor.addRect(0, 0, 5, 5);
        desktop.addItem(onDesktop);
        QGraphicsScene unseen;
        auto *offScreen = new Clockface(BoardEnvironment{});
        unseen.addItem(offScreen);
        // The editor scene gets two views: if it were visited once per view, onEditor and its
        // child would stand at 2 after the first change, not 1.
        QGraphicsView one(&editor);
        QGraphicsView two(&editor);
        QGraphicsView three(&desktop);

        test::FakeClockEvents events;
        QObject context;
        ClockChanges::follow(events, &context);
        events.setClock();
        QCOMPARE(onEditor->clockGeneration(), 1);
        QCOMPARE(nested->clockGeneration(), 1);
        QCOMPARE(onDesktop->clockGeneration(), 1);
        QCOMPARE(offScreen->clockGeneration(), 0);
        // A zone change counts like a set clock: 1 from setClock() and 1 from here make 2.
        events.changeZone();
        QCOMPARE(onDesktop->clockGeneration(), 2);
    }
};

QTEST_MAIN(TestClockChanges)
#include "tst_clock_changes.moc"
