/*
 * Checks the label that TrayHands holds and the caption that shows it. A test sets or clears the
 * label on the hands; the caption, built on a reference to them, takes its text, its size hint and
 * its fade from there. The hands are declared before the caption or its parent widget, so they
 * outlive it. The painting test calls the static paint() with a look of its own and measures the
 * image.
 */
#include "app/editor/TrayCaption.h"
#include "app/editor/TrayHands.h"

#include "design/DesignFonts.h"
#include "design/DesignMotion.h"
#include "design/DesignText.h"
#include "design/ImageProbe.h"

#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include <cmath>
#include <optional>

using namespace plinket;
using namespace plinket::test;

using Label = std::optional<QString>;
// Lets an optional text be a data column, so a row can tell no label from an empty one.
Q_DECLARE_METATYPE(Label)

namespace {

const QString hint = QStringLiteral("click, or drag it onto the window");

// The capsule around a text: display 15 bold, padded 14 across and 5 up and down.
QSize expectedCapsule(const QString &text)
{
    // The 28 and 10 are the padding counted on both sides. Sizes are rounded up so the text is
    // never cut: a text 101.2 wide gives 130.
    DS::TextStyle style;
    style.font = DS::display(15, DS::Weight::bold);
    const QSizeF t = DS::textSize(text, style);
    return QSize(int(std::ceil(t.width() + 28)), int(std::ceil(t.height() + 10)));
}

void settle(AnimatedValue &value)
{
    // Jumps a running fade to its end, so the resting look can be read at once.
    if (value.isMoving())
        value.animation().setCurrentTime(value.animation().duration());
}

} // namespace

// The class has no fields; a slot builds what it needs and can run alone.
class TestTrayCaption : public QObject {
    Q_OBJECT
private slots:
    void labelAnnouncesOnlyChanges_data()
    {
        // No label and the empty text are different states, so going from one to the other is
        // announced in both directions.
        QTest::addColumn<Label>("from");
        QTest::addColumn<Label>("to");
        QTest::addColumn<bool>("announced");
        QTest::newRow("none to none") << Label() << Label() << false;
        QTest::newRow("none to a text") << Label() << Label(hint) << true;
        QTest::newRow("the same text") << Label(hint) << Label(hint) << false;
        QTest::newRow("another text") << Label(hint) << Label(QStringLiteral("already pinned")) << true;
        QTest::newRow("a text to none") << Label(hint) << Label() << true;
        QTest::newRow("none to the empty text") << Label() << Label(QString()) << true;
        QTest::newRow("the empty text to none") << Label(QString()) << Label() << true;
        QTest::newRow("case matters") << Label(QStringLiteral("On")) << Label(QStringLiteral("on")) << true;
    }
    void labelAnnouncesOnlyChanges()
    {
        QFETCH(Label, from);
        QFETCH(Label, to);
        QFETCH(bool, announced);
        TrayHands hands;
        QVERIFY(!hands.label());
        hands.setLabel(from);
        // The spy is made after the first label is set, so it counts the second call alone.
        QSignalSpy changed(&hands, &TrayHands::labelChanged);
        hands.setLabel(to);
        QCOMPARE(changed.count(), announced ? 1 : 0);
        QCOMPARE(hands.label(), to);
    }

    // The caption is the capsule around the label, or around one space without one: the same height.
    void sizeFollowsTheLabel()
    {
        TrayHands hands;
        QWidget parent;
        auto *layout = new QVBoxLayout(&parent);
        // The caption starts without a parent; adding it to the layout hands it to the parent
        // widget, which then owns it.
        auto *caption = new TrayCaption(hands);
        layout->addWidget(caption);
        QCOMPARE(caption->text(), QStringLiteral(" "));
        QCOMPARE(caption->sizeHint(), expectedCapsule(QStringLiteral(" ")));

        hands.setLabel(hint);
        QCOMPARE(caption->text(), hint);
        QCOMPARE(caption->sizeHint(), expectedCapsule(hint));
        // Equal heights keep whatever shares the layout from moving up or down when a label comes
        // or goes.
        QCOMPARE(caption->sizeHint().height(), expectedCapsule(QStringLiteral(" ")).height());
        QVERIFY(caption->sizeHint().width() > expectedCapsule(QStringLiteral(" ")).width() + 100);
        // The layout hears of the new size.
        layout->activate();
        // activate() lays out at once, but does nothing if the layout has not been told of a
        // change. The new size therefore shows that the caption reported its new hint.
        QCOMPARE(caption->size(), expectedCapsule(hint));

        hands.setLabel(std::nullopt);
        QCOMPARE(caption->text(), QStringLiteral(" "));
        layout->activate();
        QCOMPARE(caption->size(), expectedCapsule(QStringLiteral(" ")));
    }

    // Without a label it is invisible but keeps its place: opacity 0 and 0.92 of its size.
    void fadesWithTheLabel()
    {
        TrayHands hands;
        TrayCaption caption(hands);
        QCOMPARE(caption.look().opacity, 0.0);
        QCOMPARE(caption.look().scale, 0.92);
        // With no label at the start there is nothing to fade from: the caption begins at rest in
        // its hidden look.
        QVERIFY(!caption.shown().isMoving());

        hands.setLabel(hint);
        QVERIFY(caption.shown().isMoving());
        QCOMPARE(caption.shown().animation().duration(), DS::Motion::hover.durationMs());
        // Halfway through, opacity and scale must both lie strictly between their ends, so neither
        // may jump.
        caption.shown().animation().setCurrentTime(caption.shown().animation().duration() / 2);
        QVERIFY(caption.look().opacity > 0 && caption.look().opacity < 1);
        QVERIFY(caption.look().scale > 0.92 && caption.look().scale < 1);
        settle(caption.shown());
        QCOMPARE(caption.look().opacity, 1.0);
        QCOMPARE(caption.look().scale, 1.0);

        // One text for another: no fade.
        hands.setLabel(QStringLiteral("already pinned"));
        // The fade follows whether there is a label, not what it says, so the new text appears at
        // full opacity.
        QVERIFY(!caption.shown().isMoving());
        QCOMPARE(caption.look().text, QStringLiteral("already pinned"));

        hands.setLabel(std::nullopt);
        settle(caption.shown());
        QCOMPARE(caption.look().opacity, 0.0);
        QCOMPARE(caption.look().scale, 0.92);

        // Made while a hint shows: shown at once.
        hands.setLabel(hint);
        // A second caption on the same hands reads their state when it is built and starts at the
        // end of the fade instead of playing it.
        TrayCaption late(hands);
        QVERIFY(!late.shown().isMoving());
        QCOMPARE(late.look().opacity, 1.0);
        QCOMPARE(late.look().text, hint);
    }

    void takesNoPointer()
    {
        TrayHands hands;
        hands.setLabel(hint);
        QWidget parent;
        parent.resize(400, 100);
        auto *beneath = new QWidget(&parent);
        beneath->setGeometry(parent.rect());
        auto *caption = new TrayCaption(hands, &parent);
        // There is no layout here, so the caption gets its size by hand; left unsized, its centre
        // would be no fair place to probe.
        caption->setGeometry(QRect(QPoint(20, 20), caption->sizeHint()));
        caption->raise();
        QVERIFY(caption->testAttribute(Qt::WA_TransparentForMouseEvents));
        // geometry() is in the parent's coordinates, as childAt() expects. The lookup skips
        // widgets that are transparent to the mouse, even the topmost.
        QCOMPARE(parent.childAt(caption->geometry().center()), beneath);
        QCOMPARE(caption->focusPolicy(), Qt::NoFocus);
    }

    // Shrinking keeps the capsule's top edge in place; the text sits on the glass.
    void paintsTheCapsuleFromItsTop()
    {
        const QRectF capsule(40, 20, 200, 30);
        // Paints at the given scale and returns the image with the bounds of the glass alone.
        const auto glassBounds = [&](qreal scale) {
            const QImage image = paintedImage(QSize(280, 120), [&](QPainter &p) {
                TrayCaption::paint(p, {QStringLiteral("WWWWWW"), capsule, 1, scale});
            });
            // The glass is far more opaque than its shadow.
            QImage alphaOnly(image.size(), QImage::Format_ARGB32);
            // Pixels above the alpha limit turn black and the rest white, so the soft shadow drops
            // out before the bounds are taken.
            for (int y = 0; y < image.height(); ++y)
                for (int x = 0; x < image.width(); ++x)
                    alphaOnly.setPixelColor(x, y, image.pixelColor(x, y).alpha() > 120 ? Qt::black : Qt::white);
            return std::pair{image, inkBounds(alphaOnly, Qt::white, 8)};
        };
        const auto [full, fullBounds] = glassBounds(1);
        // The bounds name the last pixel inside: 20 + 30 gives a bottom of 49, and 40 + 200 a
        // right edge of 239. One pixel either way allows for smoothed edges.
        QVERIFY2(std::abs(fullBounds.top() - 20) <= 1 && std::abs(fullBounds.bottom() - 49) <= 1, qPrintable(QString::number(fullBounds.top())));
        QVERIFY(std::abs(fullBounds.left() - 40) <= 1 && std::abs(fullBounds.right() - 239) <= 1);
        // At half size the capsule is 100 × 15. It shrinks towards its middle at x 140, so it
        // covers 90 to 189 across, but hangs from its top, so it covers 20 to 34 down.
        const auto [half, halfBounds] = glassBounds(0.5);
        QVERIFY2(std::abs(halfBounds.top() - 20) <= 1, qPrintable(QString::number(halfBounds.top())));
        QVERIFY2(std::abs(halfBounds.bottom() - 34) <= 1, qPrintable(QString::number(halfBounds.bottom())));
        QVERIFY(std::abs(halfBounds.left() - 90) <= 1 && std::abs(halfBounds.right() - 189) <= 1);

        // The text: dark pixels in the middle of the capsule.
        int darkest = 255;
        // Takes the darkest of 80 pixels along the middle row, since any single one could fall
        // between two strokes.
        for (int x = 100; x < 180; ++x)
            darkest = std::min(darkest, full.pixelColor(x, 35).red());
        QVERIFY2(darkest < 120, qPrintable(QString::number(darkest)));

        // Faded out: nothing at all.
        const QImage gone = paintedImage(QSize(280, 120), [&](QPainter &p) {
            // This is the look of a caption without a label. The space has no ink, but the capsule
            // around it would show if opacity were ignored.
            TrayCaption::paint(p, {QStringLiteral(" "), capsule, 0, 0.92});
        });
        QVERIFY(inkBounds(gone).isEmpty());
    }
};

QTEST_MAIN(TestTrayCaption)
#include "tst_tray_caption.moc"
