// The note-editing overlay without a composer page: where the note is drawn in each state, the
// timed opening and closing on a fake clock, the ways to close and that each closes once, and
// what the overlay paints.

#include "app/compose/note/ComposerController.h"
#include "app/compose/note/NoteEditingOverlay.h"
#include "design/DesignFonts.h"
#include "design/ImageProbe.h"
#include "fakes/widgets/FakeViewClock.h"
#include "fakes/widgets/SampleItems.h"
#include "widgets/support/AnimatedValue.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QTest>

using namespace plinket;
using namespace plinket::test;

// QTest keeps column values in a QVariant, so the type has to be declared here, at global scope
// and ahead of geometry_data(), which adds a Geometry column.
Q_DECLARE_METATYPE(plinket::NoteEditingOverlay::Geometry)

namespace {

// Movement is ended by hand, because advancing the fake clock only brings the timed steps due.
// Setting the animation's time to its full duration puts the value on its target; a value at rest
// is left alone.
void settle(AnimatedValue &value)
{
    if (value.isMoving())
        value.animation().setCurrentTime(value.animation().duration());
}

// The id is a version 5 UUID of a fixed name, so every call gives the same one and a test may call
// session() again for the figures of the overlay it already built.
NoteEditSession session(bool fromTray = false)
{
    NoteEditSession s;
    s.id = QUuid::createUuidV5(QUuid(), QStringLiteral("note"));
    s.boardCentre = QPointF(700, 420);
    s.rotation = -4;
    s.boardScale = 0.54;
    s.writingScale = 0.6;
    s.originalDocument = PMNode::emptyDoc();
    s.originalPaper = QStringLiteral("blush");
    if (fromTray) {
        // Only a start point and a scale are given for the tray, no angle: a note from there is
        // expected upright, while its place on the board is tilted by -4.
        s.openFrom = QPointF(120, 650);
        s.openScale = 0.25;
    }
    return s;
}

// The item takes the session's id, so the two describe the same note. Its text is "milk", although
// the session's original document is empty.
BoardItem note(const NoteEditSession &s)
{
    BoardItem item = sampleItem(ItemKind::note, s.id);
    item.payload = NotePayload{PMNode::doc({PMNode::paragraph({PMNode::textNode(QStringLiteral("milk"))})}),
                               QStringLiteral("blush"), QStringLiteral("pin1"), Date(1'700'086'400)};
    return item;
}

// An overlay over a 1000 × 700 board area, its callbacks logged.
struct Fixture {
    // Members are destroyed in reverse order, so the overlay, declared last, goes while the clock,
    // the controller and the log its callbacks write to still exist. Keep it last.
    FakeViewClock clock;
    ComposerController controller;
    QStringList log;
    std::unique_ptr<NoteEditingOverlay> overlay;

    explicit Fixture(const NoteEditSession &s = session(), std::optional<BoardItem> item = std::nullopt)
    {
        NoteEditingOverlay::Callbacks callbacks;
        // The callbacks hold this, so a Fixture must stay where it was built.
        callbacks.onResolve = [this](bool commit) { log.append(commit ? QStringLiteral("commit") : QStringLiteral("cancel")); };
        callbacks.onFinished = [this] { log.append(QStringLiteral("finished")); };
        overlay = std::make_unique<NoteEditingOverlay>(s, item.value_or(note(s)), std::vector<BoardItem>{}, controller,
                                                       nullptr, clock, callbacks);
        // The expected figures rest on this size: the open note's centre is (500, 350), half of
        // each side.
        overlay->resize(1000, 700);
    }
    // This finishes the movement but leaves the clock where it is. The composer's appearance and
    // the "finished" callback still need clock.advance().
    void settleMotion()
    {
        settle(overlay->motion());
        settle(overlay->scrim());
        settle(overlay->companions());
    }
};

} // namespace

class TestNoteOverlay : public QObject {
    Q_OBJECT

private slots:
    void geometry_data()
    {
        QTest::addColumn<bool>("fromTray");
        QTest::addColumn<bool>("open");
        QTest::addColumn<bool>("launched");
        QTest::addColumn<NoteEditingOverlay::Geometry>("expected");
        // s = 0.6 × 1.6 = 0.96: a 268.8 square in the middle.
        const NoteEditingOverlay::Geometry middle{QPointF(500, 350), 0.96, 0};
        // A closed note belongs at one of two places. The tray counts only for a session that came
        // from it and has not launched; after launch, closing leads to the board place at (700,
        // 420). While open, the note is in the middle whatever the other two flags say.
        const NoteEditingOverlay::Geometry place{QPointF(700, 420), 0.54, -4};
        const NoteEditingOverlay::Geometry tray{QPointF(120, 650), 0.25, 0};
        QTest::newRow("open") << false << true << false << middle;
        QTest::newRow("open from the tray") << true << true << true << middle;
        QTest::newRow("at its place before leaving") << false << false << false << place;
        QTest::newRow("at the tray before leaving") << true << false << false << tray;
        QTest::newRow("back to its place") << false << false << true << place;
        QTest::newRow("from the tray, back to its place") << true << false << true << place;
    }
    void geometry()
    {
        QFETCH(bool, fromTray);
        QFETCH(bool, open);
        QFETCH(bool, launched);
        QFETCH(NoteEditingOverlay::Geometry, expected);
        const NoteEditingOverlay::Geometry g =
            NoteEditingOverlay::noteGeometry(session(fromTray), QSizeF(1000, 700), open, launched);
        // QCOMPARE allows doubles a small rounding error, which a product such as 0.6 × 1.6 needs.
        QCOMPARE(g.centre, expected.centre);
        QCOMPARE(g.scale, expected.scale);
        QCOMPARE(g.angle, expected.angle);
    }

    // Half of 268.8 is 134.4, so the open note reaches from 215.6 to 484.4 down the area. The
    // bar's centre is thus 29 above its top edge and the hint's centre 16 below its bottom edge.
    void barAndHintAroundTheOpenNote()
    {
        const NoteEditSession s = session();
        QCOMPARE(NoteEditingOverlay::side * NoteEditingOverlay::writingScale(s), 268.8);
        QCOMPARE(NoteEditingOverlay::barCentre(s, QSizeF(1000, 700)), QPointF(500, 186.6));
        QCOMPARE(NoteEditingOverlay::hintCentre(s, QSizeF(1000, 700)), QPointF(500, 500.4));
    }

    // Counted from show(), the note has launched by 0.06 s. The composer is still away at 0.06 +
    // 0.42 = 0.48 s and is there at 0.50 s.
    void opensThenShowsTheComposer()
    {
        Fixture f;
        // Before show() the overlay is neither open nor launched, so the note is still at its
        // board place.
        QCOMPARE(f.overlay->currentGeometry().centre, QPointF(700, 420));
        f.overlay->show();
        QVERIFY(f.overlay->isOpen());
        QVERIFY(!f.overlay->isLaunched());
        f.clock.advance(0.06);
        QVERIFY(f.overlay->isLaunched());
        QVERIFY(!f.overlay->isShowingComposer());
        f.clock.advance(0.42);
        QVERIFY(!f.overlay->isShowingComposer());
        f.clock.advance(0.02);
        QVERIFY(f.overlay->isShowingComposer());
        f.settleMotion();
        QCOMPARE(f.overlay->currentGeometry().centre, QPointF(500, 350));
        QCOMPARE(f.overlay->currentGeometry().scale, 0.96);
        QCOMPARE(f.overlay->currentGeometry().angle, 0.0);
        QVERIFY(f.log.isEmpty());
        // Showing again does not play again.
        f.overlay->hide();
        f.overlay->show();
        QVERIFY(f.overlay->isOpen());
    }

    void waysToClose_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<QString>("outcome");
        // The part after "signal:" is read by waysToClose() to choose the commit flag it passes.
        QTest::newRow("escape") << "escape" << "cancel";
        QTest::newRow("a click beside the note") << "scrim" << "commit";
        QTest::newRow("close signal that commits") << "signal:commit" << "commit";
        QTest::newRow("close signal that cancels") << "signal:cancel" << "cancel";
    }
    void waysToClose()
    {
        QFETCH(QString, how);
        QFETCH(QString, outcome);
        Fixture f;
        // The first number is only a starting value. Without it, the 4 sent later would itself be
        // the first and would close nothing.
        f.overlay->setCloseSignal(3, false);
        f.overlay->show();
        f.clock.advance(0.6);
        // The clicks below need the note at rest in the middle: (500, 350) must hit it, and (40,
        // 40) must miss it.
        f.settleMotion();
        QVERIFY(f.overlay->isShowingComposer());
        // A click on the note itself is writing, not putting it up.
        QTest::mouseClick(f.overlay.get(), Qt::LeftButton, {}, QPoint(500, 350));
        QVERIFY(f.log.isEmpty());

        if (how == QLatin1String("escape"))
            QTest::keyClick(f.overlay.get(), Qt::Key_Escape);
        else if (how == QLatin1String("scrim"))
            QTest::mouseClick(f.overlay.get(), Qt::LeftButton, {}, QPoint(40, 40));
        else
            f.overlay->setCloseSignal(4, how.endsWith(QLatin1String("commit")));
        // The answer is logged during the closing call itself, before the clock moves; "finished"
        // waits for the closing time.
        QCOMPARE(f.log, QStringList{outcome});
        QVERIFY(f.overlay->isClosing());
        QVERIFY(!f.overlay->isOpen());
        QVERIFY(!f.overlay->isShowingComposer());
        // The end falls after 0.47 s and no later than 0.49 s from the close.
        f.clock.advance(0.47);
        QCOMPARE(f.log, QStringList{outcome});
        f.clock.advance(0.02);
        QCOMPARE(f.log, (QStringList{outcome, QStringLiteral("finished")}));
        f.settleMotion();
        QCOMPARE(f.overlay->currentGeometry().centre, QPointF(700, 420));
        QCOMPARE(f.overlay->currentGeometry().angle, -4.0);
    }

    // Escape comes at 0.2 s. At 0.5 s the opening would have shown the composer, but the closing
    // is only 0.3 s old and not finished; 0.2 s later it is.
    void escapeBeforeTheComposerAppears()
    {
        Fixture f;
        f.overlay->show();
        f.clock.advance(0.2);
        QTest::keyClick(f.overlay.get(), Qt::Key_Escape);
        QCOMPARE(f.log, QStringList{QStringLiteral("cancel")});
        f.clock.advance(0.3);
        // The opening's own wait has passed: the composer stays away.
        QVERIFY(!f.overlay->isShowingComposer());
        QCOMPARE(f.log, QStringList{QStringLiteral("cancel")});
        f.clock.advance(0.2);
        QCOMPARE(f.log, (QStringList{QStringLiteral("cancel"), QStringLiteral("finished")}));
        QVERIFY(!f.overlay->isShowingComposer());
    }

    void closesOnce()
    {
        Fixture f;
        f.overlay->setCloseSignal(0, false);
        f.overlay->show();
        f.clock.advance(0.6);
        // Only this first request counts. The three after it differ in kind and outcome, and the
        // long advance gives a second "finished" time to appear if one were queued.
        f.overlay->setCloseSignal(1, true);
        f.overlay->setCloseSignal(2, false);
        QTest::keyClick(f.overlay.get(), Qt::Key_Escape);
        QTest::mouseClick(f.overlay.get(), Qt::LeftButton, {}, QPoint(40, 40));
        f.clock.advance(2);
        QCOMPARE(f.log, (QStringList{QStringLiteral("commit"), QStringLiteral("finished")}));
    }

    // Neither the first number nor the same number again closes the overlay, even with the commit
    // flag set; it takes a changed number.
    void theFirstCloseSignalIsNotARequest()
    {
        Fixture f;
        f.overlay->setCloseSignal(5, true);
        f.overlay->setCloseSignal(5, true);
        f.overlay->show();
        f.clock.advance(1);
        QVERIFY(f.log.isEmpty());
        QVERIFY(f.overlay->isShowingComposer());
    }

    void closeBeforeLeavingGoesBackToTheTray()
    {
        Fixture f(session(true));
        f.overlay->show();
        // At 0.03 s the note is open but has not launched, so closing sends it back to the tray
        // and not to its board place.
        f.clock.advance(0.03);
        f.overlay->closeEditing(true);
        f.settleMotion();
        const NoteEditingOverlay::Geometry g = f.overlay->currentGeometry();
        QCOMPARE(g.centre, QPointF(120, 650));
        QCOMPARE(g.scale, 0.25);
        QCOMPARE(g.angle, 0.0);
        // By now 0.53 s have passed since show(), beyond the opening's wait as well, so the
        // composer would be showing had the close not called it off.
        f.clock.advance(0.5);
        QCOMPARE(f.log, (QStringList{QStringLiteral("commit"), QStringLiteral("finished")}));
        QVERIFY(!f.overlay->isShowingComposer());
    }

    void paintsScrimAndNote_data()
    {
        QTest::addColumn<bool>("isNote");
        QTest::addColumn<QColor>("paper");
        QTest::newRow("a blush note") << true << QColor(0xF4, 0xBF, 0xCB);
        QTest::newRow("anything else shows a blank blush note") << false << QColor(0xF4, 0xBF, 0xCB);
    }
    void paintsScrimAndNote()
    {
        QFETCH(bool, isNote);
        QFETCH(QColor, paper);
        const NoteEditSession s = session();
        // The countdown carries the session's id too, so only its kind differs from the note's
        // case.
        BoardItem item = isNote ? note(s) : sampleItem(ItemKind::countdown, s.id);
        Fixture f(s, item);
        f.overlay->show();
        f.clock.advance(0.6);
        f.settleMotion();

        QImage image(1000, 700, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::white);
        QPainter painter(&image);
        f.overlay->paintOverlay(painter);
        painter.end();
        // The scrim: white under black at 0.06.
        QCOMPARE(image.pixelColor(20, 20).red(), 240);
        // The open note in the middle, 268.8 wide: paper inside its edge, scrim just beyond it.
        const QColor inside = image.pixelColor(500 - 120, 350 + 100);
        // The sample is 120 left of the middle, within the half width of 134.4, and 100 below it.
        // Each channel may differ from the plain paper by up to 13.
        QVERIFY2(qAbs(inside.red() - paper.red()) < 14 && qAbs(inside.green() - paper.green()) < 14
                     && qAbs(inside.blue() - paper.blue()) < 14,
                 qPrintable(inside.name()));
        // At 150 left of the middle the note has ended, and the scrim's 255 × 0.94, rounded to
        // 240, shows again.
        QCOMPARE(image.pixelColor(500 - 150, 350 + 100).red(), 240);
        // The hint under it.
        bool hinted = false;
        // Row 500 runs through the hint, centred at 500.4. The scrim alone leaves 240 there, so a
        // red below 200 must come from the words.
        for (int x = 400; x < 600 && !hinted; ++x)
            hinted = image.pixelColor(x, 500).red() < 200;
        QVERIFY(hinted);
    }

    // The key hint is small text: it reads against what lies under it as such text must
    // (4.5 : 1), on the light board, on the darkest paper's ground, and over a record's black
    // where the hint crosses one, at 1x and 2x.
    void hintReadsOnTheBoard_data()
    {
        QTest::addColumn<QColor>("board");
        QTest::addColumn<qreal>("scale");
        QTest::newRow("the gallery's board, 2x") << QColor(0xEE, 0xE7, 0xDA) << 2.0;
        QTest::newRow("the gallery's board, 1x") << QColor(0xEE, 0xE7, 0xDA) << 1.0;
        QTest::newRow("oat, 2x") << QColor(0xE7, 0xD9, 0xC3) << 2.0;
        QTest::newRow("white, 2x") << QColor(Qt::white) << 2.0;
        QTest::newRow("a record's black, 2x") << QColor(0x1E, 0x1A, 0x18) << 2.0;
    }
    void hintReadsOnTheBoard()
    {
        QFETCH(QColor, board);
        QFETCH(qreal, scale);
        Fixture f;
        f.overlay->show();
        f.clock.advance(0.6);
        f.settleMotion();
        QImage image((QSizeF(1000, 700) * scale).toSize(), QImage::Format_ARGB32_Premultiplied);
        // With the ratio set, the overlay paints in the same 1000 × 700 points at either scale.
        // Pixels are still read in device units, hence the factor in the rectangle below.
        image.setDevicePixelRatio(scale);
        image.fill(board);
        QPainter painter(&image);
        f.overlay->paintOverlay(painter);
        painter.end();
        // The words against the lightest of what lies between them: within the middle of their
        // line only, so that what is under the hint (a record's black) is measured where the words
        // stand and not beside them.
        const QPointF centre = NoteEditingOverlay::hintCentre(session(), QSizeF(1000, 700));
        QFont font = DS::body(10);
        font.setLetterSpacing(QFont::AbsoluteSpacing, 0.3);
        // The words' width in this font and spacing limits the measured strip, so both should
        // match what the overlay draws the hint with.
        const qreal advance = QFontMetricsF(font).horizontalAdvance(NoteEditingOverlay::hint());
        // The strip is 6 points high, from 497.4 to 503.4, which makes 12 pixel rows at 2x.
        const QRect line((QPointF(centre.x() - advance / 2, centre.y() - 3) * scale).toPoint(),
                         (QSizeF(advance, 6) * scale).toSize());
        QColor lightest = Qt::black;
        for (int y = line.top(); y <= line.bottom(); ++y)
            for (int x = line.left(); x <= line.right(); ++x)
                if (relativeLuminance(pixelAt(image, x, y)) > relativeLuminance(lightest))
                    lightest = pixelAt(image, x, y);
        const double contrast = strongestContrast(image, line, lightest);
        QVERIFY2(contrast >= 4.5, qPrintable(QStringLiteral("%1 : 1 against %2").arg(contrast, 0, 'f', 2).arg(lightest.name())));
    }
};

// The overlay is a widget and needs the QApplication that QTEST_MAIN creates.
QTEST_MAIN(TestNoteOverlay)
#include "tst_note_overlay.moc"
