/*
 * Checks the glass button from its measured size to its painted pixels, its pointer handling and
 * its deletion. The pixel tests take a Look from a button that need not be on screen, move its
 * capsule away from the canvas edge and paint it through GlassButton::paint, then probe the image
 * in logical coordinates. Behaviour tests send events straight to a live button and set the clock
 * of its scale animation by hand, so they don't wait for real time. The order matters there: state
 * is set first, the button is given an event where it needs one to notice, and only then are the
 * scale and the Look read.
 */
#include "widgets/support/GlassButton.h"
#include "widgets/support/Symbols.h"

#include "design/DesignText.h"
#include "design/DesignFonts.h"
#include "design/Glass.h"
#include "design/ImageProbe.h"

#include <QGraphicsEffect>
#include <QPainterPath>
#include <QSignalSpy>
#include <QPointer>
#include <QTest>

using namespace plinket;
using namespace plinket::test;
using Weight = GlassButton::Weight;
using ControlSize = GlassButton::ControlSize;

namespace {

// Paints at a pixel ratio of 2, so the default canvas of 240 by 90 gives an image 480 by 180
// pixels. Positions handed to colorAt stay logical, but pixel rectangles such as the one from
// inkBounds must be halved before they are compared with the capsule. The ground colour is
// repeated in the tests that compare against it, so change them together.
QImage painted(const GlassButton::Look &look, QSize canvas = QSize(240, 90))
{
    return paintedImage(canvas, [&](QPainter &p) { GlassButton::paint(p, look); }, 2, QColor(0x50, 0x60, 0x70));
}

// The button lives only inside this helper: its Look is returned by value and can be painted after
// the button is gone. The resize has to come before look(), since the capsule follows the button's
// size and an unsized button would give the wrong one.
GlassButton::Look lookOf(Weight weight, ControlSize size, const QString &text = QStringLiteral("start a board"))
{
    GlassButton button(text, weight, size);
    button.resize(button.sizeHint());
    GlassButton::Look look = button.look();
    // Moves the capsule from the canvas corner to (20, 20), leaving room for the shadow above and
    // to the left of it. Without the shift that part would be cut off by the image edge.
    look.capsule.translate(20, 20);
    return look;
}

} // namespace

// Qt Test runs a slot whose name ends in _data first, then calls the slot of the same name once
// for each row. The names and types in QFETCH must match the columns added there. A failed
// QCOMPARE or QVERIFY returns from the slot at once, so later checks in it don't run for that row.
class TestGlassButton : public QObject {
    Q_OBJECT
private slots:
    void sizesByControlSize_data()
    {
        QTest::addColumn<ControlSize>("size");
        QTest::addColumn<qreal>("fontSize");
        QTest::addColumn<qreal>("padding");
        QTest::addColumn<qreal>("minHeight");
        QTest::newRow("mini") << ControlSize::mini << 15.84 << 14.0 << 30.0;
        QTest::newRow("small") << ControlSize::small << 15.84 << 14.0 << 30.0;
        QTest::newRow("regular") << ControlSize::regular << 17.16 << 18.0 << 38.0;
        QTest::newRow("large") << ControlSize::large << 19.8 << 26.0 << 46.0;
        QTest::newRow("extra large") << ControlSize::extraLarge << 19.8 << 26.0 << 46.0;
    }
    void sizesByControlSize()
    {
        QFETCH(ControlSize, size);
        QFETCH(qreal, fontSize);
        QFETCH(qreal, padding);
        QFETCH(qreal, minHeight);
        const GlassButton::Metrics m = GlassButton::metrics(size);
        QCOMPARE(m.fontSize, fontSize);
        QCOMPARE(m.padding, padding);
        QCOMPARE(m.minHeight, minHeight);

        // The width follows the label plus the padding; no vertical padding, at least the height.
        const QString text = QStringLiteral("join with a code");
        GlassButton button(text, Weight::quiet, size);
        DS::TextStyle style;
        style.font = DS::display(fontSize);
        const qreal labelWidth = DS::textSize(text, style).width();
        // The expected width is worked out apart from the button, from the same font and text
        // measure. For regular it is the label width plus 2 * 18, rounded up: a label 120.3 wide
        // gives 156.3 and so 157. Rounding down could leave the label a fraction short of room and
        // get it elided.
        QCOMPARE(button.sizeHint().width(), int(std::ceil(labelWidth + 2 * padding)));
        QCOMPARE(button.sizeHint().height(), int(minHeight));
        // The display font must give back the logical size it was asked for; otherwise the width
        // above would be measured at another size than the table names.
        QCOMPARE(DS::logicalSize(DS::display(fontSize)), fontSize);
    }

    void twinSizesLookAlike_data()
    {
        QTest::addColumn<ControlSize>("a");
        QTest::addColumn<ControlSize>("b");
        QTest::newRow("mini and small") << ControlSize::mini << ControlSize::small;
        QTest::newRow("large and extra large") << ControlSize::large << ControlSize::extraLarge;
    }
    void twinSizesLookAlike()
    {
        QFETCH(ControlSize, a);
        QFETCH(ControlSize, b);
        QCOMPARE(painted(lookOf(Weight::quiet, a)), painted(lookOf(Weight::quiet, b)));
        // The equality above would also hold if the size were ignored altogether, so the twin must
        // differ from regular as well.
        QVERIFY(painted(lookOf(Weight::quiet, a)) != painted(lookOf(Weight::quiet, ControlSize::regular)));
    }

    void scaleAndOpacityByState_data()
    {
        QTest::addColumn<bool>("pressed");
        QTest::addColumn<bool>("hovering");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<qreal>("scale");
        QTest::addColumn<qreal>("opacity");
        QTest::newRow("rest") << false << false << true << 1.0 << 1.0;
        QTest::newRow("hovering") << false << true << true << 1.02 << 1.0;
        QTest::newRow("pressed under the pointer") << true << true << true << 0.96 << 1.0;
        QTest::newRow("pressed") << true << false << true << 0.96 << 1.0;
        QTest::newRow("disabled") << false << false << false << 1.0 << 0.45;
        QTest::newRow("disabled, hovering") << false << true << false << 1.02 << 0.45;
    }
    // Pressing wins over hovering, which is why the row with both expects 0.96 and not 1.02. Being
    // disabled changes only the opacity: a hovered disabled button still aims for 1.02 while it
    // fades to 0.45.
    void scaleAndOpacityByState()
    {
        QFETCH(bool, pressed);
        QFETCH(bool, hovering);
        QFETCH(bool, enabled);
        QFETCH(qreal, scale);
        QFETCH(qreal, opacity);
        GlassButton button(QStringLiteral("next"));
        button.setEnabled(enabled);
        button.setHovering(hovering);
        button.setDown(pressed);
        QEvent poke(QEvent::UpdateRequest); // any event lets the button see setDown()
        QCoreApplication::sendEvent(&button, &poke);
        // The target is known as soon as the state changes, while look() reports the animated
        // value. The animation is therefore moved to its end before the scale in the Look is
        // compared.
        QCOMPARE(button.targetScale(), scale);
        QVariantAnimation &motion = button.scale().animation();
        motion.setCurrentTime(motion.duration());
        QCOMPARE(button.look().scale, scale);
        QCOMPARE(button.look().opacity, opacity);
    }

    void hoverEasesPressSprings()
    {
        GlassButton button(QStringLiteral("next"));
        button.resize(button.sizeHint());
        button.show();
        // A real enter event is sent here instead of calling setHovering(), so the button's own
        // event handling has to notice the pointer.
        QEnterEvent enter(QPointF(10, 10), QPointF(10, 10), QPointF(10, 10));
        QCoreApplication::sendEvent(&button, &enter);
        QVERIFY(button.isHovering());
        QVariantAnimation &motion = button.scale().animation();
        QCOMPARE(motion.duration(), 150);
        // 75 of 150 ms is half way, so the scale must lie strictly between the two ends. A jump
        // straight to 1.02, or no movement at all, fails.
        motion.setCurrentTime(75);
        QVERIFY(button.scale().value() > 1.0 && button.scale().value() < 1.02);

        QTest::mousePress(&button, Qt::LeftButton, {}, button.rect().center());
        // The press retargets the same animation object, so the reference taken during the hover
        // stays valid and now reports the spring's duration instead of 150.
        QCOMPARE(button.scale().target(), 0.96);
        QCOMPARE(motion.duration(), DS::Animation::of(DS::Spring{0.22, 0.6}).durationMs());
        // An under-damped spring overshoots its target on the way.
        qreal lowest = 2;
        // Samples the spring every 5 ms, keeping the smallest scale met; the start value of 2 lies
        // above the scales expected here, so the first sample replaces it. A curve without
        // overshoot would never go below 0.96.
        for (int t = 0; t <= motion.duration(); t += 5) {
            motion.setCurrentTime(t);
            lowest = std::min(lowest, button.scale().value());
        }
        // Steps of 5 can stop short of the duration, so the end is set explicitly before the
        // resting value is compared.
        motion.setCurrentTime(motion.duration());
        QVERIFY(lowest < 0.96);
        QCOMPARE(button.scale().value(), 0.96);
        QTest::mouseRelease(&button, Qt::LeftButton, {}, button.rect().center());
        // The pointer never left the button, so letting go returns to the hover scale of 1.02, not
        // to 1.0.
        QCOMPARE(button.scale().target(), 1.02);
    }

    // The spy's count adds up over the three clicks: 0, 1, 2. For a capsule 38 high the round end
    // has a radius of 19 about (19, 19): the point (1, 1) is some 25 away and misses, while (2,
    // 19) is 17 away and hits.
    void onlyTheCapsuleTakesClicks()
    {
        GlassButton button(QStringLiteral("start a board"));
        button.resize(button.sizeHint());
        button.show();
        QSignalSpy clicked(&button, &QAbstractButton::clicked);
        QTest::mouseClick(&button, Qt::LeftButton, {}, QPoint(1, 1)); // a corner, outside the capsule
        QCOMPARE(clicked.size(), 0);
        QTest::mouseClick(&button, Qt::LeftButton, {}, button.rect().center());
        QCOMPARE(clicked.size(), 1);
        QTest::mouseClick(&button, Qt::LeftButton, {}, QPoint(2, button.height() / 2)); // the round end
        QCOMPARE(clicked.size(), 2);
    }

    // The label is a row of capital I's so that a scan along the middle line crosses upright
    // strokes whatever the exact height of the letters. The glass is sampled 16 in from the left
    // end, short of regular's padding of 18, where the label has not begun.
    void weightsColourGlassAndLabel()
    {
        const GlassButton::Look primary = lookOf(Weight::primary, ControlSize::regular, QStringLiteral("IIIIIIII"));
        const GlassButton::Look quiet = lookOf(Weight::quiet, ControlSize::regular, QStringLiteral("IIIIIIII"));
        const QImage p = painted(primary), q = painted(quiet);
        // Glass left of the label: accent at 0.92, or cream.
        const QPointF glass(primary.capsule.left() + 16, primary.capsule.center().y());
        const QColor accent = colorAt(p, glass), cream = colorAt(q, glass);
        QVERIFY(std::abs(accent.red() - 0xC9) < 16 && accent.red() > accent.green() + 80);
        QVERIFY(cream.lightness() > 170 && std::abs(cream.red() - cream.green()) < 20);
        // The label: white strokes on primary, dark ink strokes on quiet.
        int white = 0, dark = 0;
        // Half a logical unit is one image pixel at ratio 2, so a thin stroke isn't stepped over.
        // Each comparison adds 0 or 1, making the sums counts of matching pixels.
        for (qreal x = primary.capsule.left() + 20; x < primary.capsule.right() - 20; x += 0.5) {
            white += colorAt(p, {x, primary.capsule.center().y()}).lightness() > 235;
            dark += colorAt(q, {x, quiet.capsule.center().y()}).lightness() < 90;
        }
        QVERIFY(white > 4);
        QVERIFY(dark > 4);
    }

    void longLabelStaysOnOneLine()
    {
        GlassButton::Look look = lookOf(Weight::quiet, ControlSize::regular,
                                        QStringLiteral("a label far too long for the space this button is offered"));
        // Narrows only the capsule in the Look, after the button has sized itself to the full
        // label; this is how a layout offering too little space is imitated.
        look.capsule.setWidth(120);
        const QImage image = painted(look, QSize(260, 90));
        const QRect ink = inkBounds(image, QColor(0x50, 0x60, 0x70), 12);
        // Nothing drawn below the capsule's shadow reach, nothing past its right end but shadow:
        // the label neither wraps nor runs out.
        QVERIFY(ink.bottom() / 2.0 < look.capsule.bottom() + GlassButton::shadowMargin());
        DS::TextStyle style;
        style.font = DS::display(17.16);
        // Lays out the same text with regular's numbers: font size 17.16, and 120 less two
        // paddings of 18, which leaves 84 for the label. It must come back as a single line cut
        // with an ellipsis.
        const DS::TextLayout layout = DS::layoutText(look.text, style, 120 - 36);
        QCOMPARE(layout.lines.size(), 1);
        QVERIFY(layout.elided);
        QVERIFY(layout.lines.first().endsWith(QChar(0x2026)));
    }

    void shadowReachesPastTheCapsule()
    {
        const GlassButton::Look look = lookOf(Weight::quiet, ControlSize::regular);
        const QImage image = painted(look);
        const QColor ground(0x50, 0x60, 0x70);
        const QColor below = colorAt(image, {look.capsule.center().x(), look.capsule.bottom() + 5});
        QVERIFY(below.lightness() < ground.lightness());
        GlassButton button(QStringLiteral("next"));
        QVERIFY(button.graphicsEffect());
        // Qt uses an effect's bounding rectangle to decide how far outside the widget it may draw,
        // so too small a one would clip the shadow. For a button of 100 by 38 it must reach at
        // least 5 to the left, right and top, and 14 below: the rectangle asked for starts at -5
        // and is 57 high, ending at 52.
        const QRectF reach = button.graphicsEffect()->boundingRectFor(QRectF(0, 0, 100, 38));
        QVERIFY(reach.contains(QRectF(-5, -5, 110, 38 + 5 + 14)));
    }

    // An icon before the label or alone: the button's size, where each is drawn, and the icon in
    // the label's colour whatever its own.
    void icon_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<Weight>("weight");
        QTest::addColumn<ControlSize>("size");
        QTest::newRow("before the label, primary, large") << "send them our link" << Weight::primary << ControlSize::large;
        QTest::newRow("before the label, quiet, small") << "paste" << Weight::quiet << ControlSize::small;
        QTest::newRow("alone, quiet, large") << "" << Weight::quiet << ControlSize::large;
        QTest::newRow("alone, quiet, regular") << "" << Weight::quiet << ControlSize::regular;
    }
    void icon()
    {
        QFETCH(QString, text);
        QFETCH(Weight, weight);
        QFETCH(ControlSize, size);
        // A green square: drawn, it must take the label's colour, never green.
        QPixmap square(32, 32);
        square.fill(Qt::green);
        GlassButton plain(text, weight, size);
        GlassButton button(text, weight, size);
        button.setIcon(QIcon(square));
        const GlassButton::Metrics m = GlassButton::metrics(size);
        const qreal side = GlassButton::iconSide(size);
        if (text.isEmpty()) {
            // With no label the button is a square as high as its control size, so its capsule
            // becomes a circle: 46 by 46 for large, 38 by 38 for regular.
            QCOMPARE(button.sizeHint(), QSize(int(m.minHeight), int(m.minHeight)));
            QCOMPARE(button.minimumSizeHint(), button.sizeHint());
        } else {
            // Wider than the label alone by the icon and its gap (give or take the rounding up).
            const int wider = button.sizeHint().width() - plain.sizeHint().width();
            // Both widths are whole numbers rounded up on their own, each by less than 1, so their
            // difference can miss the exact icon side plus gap by a fraction. The plain button
            // serves as the baseline.
            QVERIFY2(qAbs(wider - (side + GlassButton::iconGap)) <= 1, qPrintable(QString::number(wider)));
            QCOMPARE(button.sizeHint().height(), plain.sizeHint().height());
        }
        button.resize(button.sizeHint());
        GlassButton::Look look = button.look();
        look.capsule.translate(20, 20);
        QVERIFY(!look.icon.isNull());
        // The rectangles come from the Look after its capsule was moved, so they are in canvas
        // coordinates and can be used to probe the image directly.
        const auto [iconRect, labelRect] = GlassButton::contentRects(look);
        QCOMPARE(iconRect.size(), QSizeF(side, side));
        QVERIFY(look.capsule.contains(iconRect));
        QCOMPARE(iconRect.center().y(), look.capsule.center().y());
        if (text.isEmpty()) {
            QVERIFY(labelRect.isEmpty());
            QCOMPARE(iconRect.center(), look.capsule.center());
        } else {
            // The 0.01 forgives floating-point error. The slack of 1 in the two padding checks
            // below covers the width having been rounded up to whole units.
            QVERIFY(labelRect.left() >= iconRect.right() + GlassButton::iconGap - 0.01);
            QVERIFY(iconRect.left() >= look.capsule.left() + m.padding - 1);
            QVERIFY(labelRect.right() <= look.capsule.right() - m.padding + 1);
        }
        const QImage image = painted(look, QSize(int(look.capsule.right()) + 20, int(look.capsule.bottom()) + 20));
        // The square is solid, so its centre is fully covered and shows the plain label colour
        // without blended edges. A difference of 4 per channel is allowed.
        const QColor middle = colorAt(image, iconRect.center());
        const QColor want = GlassButton::labelColor(weight);
        QVERIFY2(qAbs(middle.red() - want.red()) <= 4 && qAbs(middle.green() - want.green()) <= 4 &&
                     qAbs(middle.blue() - want.blue()) <= 4,
                 qPrintable(middle.name()));
    }

    // The symbols the views name come from the bundled set, drawn black on transparent; a name the
    // set lacks is a null icon, not a blank one.
    void symbols_data()
    {
        QTest::addColumn<QString>("name");
        for (const char *name : {"send", "copy", "check", "clipboard-paste", "app-window", "music", "circle-user", "bell",
                                 "x", "chevron-left", "log-out", "monitor-off", "refresh-cw", "wallpaper"})
            QTest::newRow(name) << QString::fromLatin1(name);
    }
    // Solid pixels must be nearly black, and there must be both enough ink and enough empty space:
    // a blank picture fails the first count, a filled one the second. Half-transparent edge pixels
    // count as neither.
    void symbols()
    {
        QFETCH(QString, name);
        const QIcon icon = Symbols::icon(name);
        QVERIFY(!icon.isNull());
        const QImage image = icon.pixmap(48, 48).toImage().convertToFormat(QImage::Format_ARGB32);
        int inked = 0, clear = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const QColor c = image.pixelColor(x, y);
                if (c.alpha() > 200) {
                    ++inked;
                    QVERIFY2(c.lightness() < 40, qPrintable(c.name()));
                } else if (c.alpha() == 0) {
                    ++clear;
                }
            }
        QVERIFY2(inked > 20, qPrintable(QString::number(inked)));
        // Measured against the image's own size, since a pixmap may come back with other
        // dimensions than asked. At 48 by 48 more than 768 of the 2304 pixels must be fully clear.
        QVERIFY(clear > image.width() * image.height() / 3);
    }
    void unknownSymbolIsNull() { QVERIFY(Symbols::icon(QStringLiteral("no-such-symbol")).isNull()); }

    // A primary button's label stays readable when the button is disabled, its glass faded: at
    // least 3 : 1 against the fill round it, on a card's panel glass as the screens show them.
    void labelsReadAgainstTheirFill_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<ControlSize>("size");
        QTest::addColumn<bool>("enabled");
        QTest::newRow("start our board, disabled") << "start our board" << ControlSize::large << false;
        QTest::newRow("one moment, disabled") << "one moment\u2026" << ControlSize::large << false;
        QTest::newRow("make it yours, disabled") << "make it yours" << ControlSize::large << false;
        QTest::newRow("regular, disabled") << "come back" << ControlSize::regular << false;
        QTest::newRow("small, disabled") << "paste" << ControlSize::small << false;
        QTest::newRow("large, enabled") << "start our board" << ControlSize::large << true;
    }
    void labelsReadAgainstTheirFill()
    {
        QFETCH(QString, text);
        QFETCH(ControlSize, size);
        QFETCH(bool, enabled);
        GlassButton button(text, Weight::primary, size);
        button.resize(button.sizeHint());
        button.setEnabled(enabled);
        // Read after setEnabled(), because the Look carries the opacity of that moment; taken
        // earlier, the disabled rows would measure an unfaded button.
        GlassButton::Look look = button.look();
        look.capsule.translate(30, 30);
        const QSize canvas(int(look.capsule.right()) + 30, int(look.capsule.bottom()) + 30);
        const QImage image = paintedImage(
            canvas,
            [&](QPainter &p) {
                // The panel glass covers the whole canvas and goes down before the button, so a
                // faded button lets the panel show through and the contrast is measured on that
                // blend.
                QPainterPath card;
                card.addRect(QRectF(QPointF(), QSizeF(canvas)));
                DS::paintGlassSurface(p, card, GlassRole::panel());
                GlassButton::paint(p, look);
            },
            2, QColor(0xE9, 0xDF, 0xD3));
        // The fill inside the round end, clear of the label; the label's strongest stroke.
        const QRectF capsule = look.capsule;
        const QColor fill = colorAt(image, {capsule.left() + capsule.height() / 2, capsule.center().y() - 4});
        const QRectF label = GlassButton::contentRects(look).second;
        // Starts at 1, the ratio of two equal colours. The largest ratio is kept because the scan
        // also meets bare fill and softened letter edges, which say nothing about how well the
        // strokes read.
        double best = 1;
        for (qreal y = label.top(); y < label.bottom(); y += 0.5)
            for (qreal x = label.left(); x < label.right(); x += 0.5)
                best = std::max(best, contrastRatio(colorAt(image, {x, y}), fill));
        QVERIFY2(best >= 3.0, qPrintable(QStringLiteral("%1 on %2: %3").arg(text, fill.name()).arg(best)));
        QCOMPARE(button.isEnabled(), enabled);
    }

    // A button taken away with deleteLater (as a screen replacing its pieces does) reads nothing of
    // itself once gone; the sanitizer build catches a read after the delete.
    void deletedLater()
    {
        auto *button = new GlassButton(QStringLiteral("join with a link or code"));
        button->show();
        QPointer<GlassButton> watch(button);
        button->deleteLater();
        // No event loop is running in the test, so the pending delete is carried out here by hand.
        // The QPointer then turns null, which proves the button is really gone.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(watch.isNull());
    }

    // A click whose handler deletes the button's page at once (a card swapped for the next) or
    // the button itself: nothing of the button is read once its own handler returns.
    void deletedByItsOwnClick_data()
    {
        QTest::addColumn<bool>("withItsPage");
        QTest::newRow("its page") << true;
        QTest::newRow("the button alone") << false;
    }
    // Page and button are on the heap because the handler deletes them, and the QPointers tell
    // what is left. Deleting the page takes the button along as its child, so the button is gone
    // in both rows, but the page only in the first.
    void deletedByItsOwnClick()
    {
        QFETCH(bool, withItsPage);
        auto *page = new QWidget;
        auto *button = new GlassButton(QStringLiteral("i have their link or code"), GlassButton::Weight::quiet,
                                       GlassButton::ControlSize::regular, page);
        button->resize(button->sizeHint());
        page->show();
        QPointer<QWidget> watchPage(page);
        QPointer<GlassButton> watch(button);
        // The handler captures local variables by reference, which works because mouseClick()
        // delivers the click before it returns. The page as context object ends the connection
        // when the page goes.
        connect(button, &QAbstractButton::clicked, page, [&] {
            if (withItsPage)
                delete watchPage;
            else
                delete watch;
        });
        QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
        QVERIFY(watch.isNull());
        QCOMPARE(watchPage.isNull(), withItsPage);
        // Frees the page where only the button was deleted. In the other row the pointer is
        // already null and deleting it does nothing.
        delete watchPage;
    }
};

// Supplies main() with an application object, which widgets need before they can be made. The moc
// include after it is required because the Q_OBJECT class is declared in a source file, not a
// header.
QTEST_MAIN(TestGlassButton)
#include "tst_glassbutton.moc"
