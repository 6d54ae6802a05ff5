/*
 * Checks a note from its static drawing up to the live graphics item. NoteDrawing lays out and
 * paints paper, shadow, text and tape; NoteTape places the strips and animates the change between
 * expiring and kept; NoteView joins both and adds the tilt. A payload without an expiry is a kept
 * note, with two corner tapes instead of one at the top. Time comes from a fake clock handed over
 * in the environment, so ticks are counted without waiting. Pictures are compared by sampling
 * colours, mostly with a tolerance for rounding.
 */
#include "widgets/items/NoteView.h"

#include "design/DesignFonts.h"
#include "design/DesignPaper.h"
#include "design/DesignTokens.h"
#include "widgets/items/LettingGo.h"
#include "fakes/widgets/FakeViewClock.h"
#include "widgets/items/ItemProbe.h"

#include <QGraphicsScene>
#include <QPainter>
#include <QTest>

#include <cmath>

using namespace plinket;
using namespace plinket::test;

namespace {

// A default QUuid has all bytes zero, which makes the seeded tape offsets and angles the same on
// each run.
const QUuid kZero;

PMNode docOf(const QStringList &paragraphs)
{
    std::vector<PMNode> content;
    for (const QString &p : paragraphs)
        content.push_back(PMNode::paragraph({PMNode::textNode(p)}));
    return PMNode::doc(std::move(content));
}

// Leaving expiresAt empty is what makes the note a kept one. The default document is empty, for
// tests that look only at paper and tape.
NotePayload note(const QString &paper, std::optional<Date> expiresAt, const PMNode &pm = PMNode::emptyDoc())
{
    return NotePayload{pm, paper, QStringLiteral("pin2"), expiresAt};
}

// The tolerance applies to each channel separately, alpha included, so a transparent pixel never
// passes for an opaque one of the same colour.
bool close(const QColor &a, const QColor &b, int tolerance = 2)
{
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance
           && std::abs(a.blue() - b.blue()) <= tolerance && std::abs(a.alpha() - b.alpha()) <= tolerance;
}

// The note's own drawing, untilted, at 2x.
QImage drawn(const NotePayload &n, const QUuid &id = kZero)
{
    const auto text = NoteDrawing::layout(n.pm);
    return paintedImage(QSize(320, 320), [&](QPainter &p) {
        // The margin of 20 leaves room for tape and shadow beyond the paper. Tests sampling this
        // image therefore add 20 to note coordinates: the paper's middle (140, 140) is read at
        // (160, 160).
        p.translate(20, 20);
        NoteDrawing::paint(p, n, id, *text);
    }, 2);
}

} // namespace

class TestNoteView : public QObject {
    Q_OBJECT
private slots:
    // Seeds from 0 to 1 are stretched to -1 to 1 and then scaled. For the expiring tape, 0.2587
    // becomes -0.4826, which times 30 shifts it left by 14.48. The kept tapes reuse the one tape
    // seed at a third and a quarter of its swing, around 42 degrees either way.
    void tapePlacements_data()
    {
        QTest::addColumn<bool>("kept");
        QTest::addColumn<QList<QPointF>>("centres");
        QTest::addColumn<QList<double>>("angles");
        // The identifier whose bytes are all zero: its seeds are 0.2586949823986495 (pin) and
        // 0.3294283950803839 (tape).
        QTest::newRow("expiring: one tape across the top edge")
            << false << QList<QPointF>{{140 + (2 * 0.2586949823986495 - 1) * 30, 1.0999999999999996}}
            << QList<double>{(2 * 0.3294283950803839 - 1) * 7};
        QTest::newRow("kept: two corner tapes")
            << true << QList<QPointF>{{16, 16}, {264, 16}}
            << QList<double>{(2 * 0.3294283950803839 - 1) * 7 / 3 - 42, 42 - (2 * 0.3294283950803839 - 1) * 7 * 0.25};
    }
    void tapePlacements()
    {
        QFETCH(bool, kept);
        QFETCH(QList<QPointF>, centres);
        QFETCH(QList<double>, angles);
        const auto placements = NoteTape::placements(kZero, kept);
        QCOMPARE(int(placements.size()), centres.size());
        for (int i = 0; i < centres.size(); ++i) {
            // The expected values repeat the formula at full precision, so the tolerance covers
            // only the last bits of rounding.
            QVERIFY(std::abs(placements[std::size_t(i)].center.x() - centres[i].x()) < 1e-12);
            QVERIFY(std::abs(placements[std::size_t(i)].center.y() - centres[i].y()) < 1e-12);
            QVERIFY(std::abs(placements[std::size_t(i)].angle - angles[i]) < 1e-12);
        }
    }

    // The same placements as rounded decimals: the offset counts from the middle, so 140 - 14.478
    // = 125.522. With a tape angle of -2.3880, the kept angles are -42 - 0.7960 and 42 + 0.5970.
    void workedTapeValues()
    {
        QVERIFY(std::abs(NoteTape::tapeOffset(kZero) + 140 - 125.522) < 0.001);
        QVERIFY(std::abs(NoteTape::tapeAngle(kZero) - -2.3880) < 0.0001);
        const auto kept = NoteTape::placements(kZero, true);
        QVERIFY(std::abs(kept[0].angle - -42.7960) < 0.0001);
        QVERIFY(std::abs(kept[1].angle - 42.5970) < 0.0001);
    }

    // A paper name that is not known must still draw, and falls back to the blush colour instead
    // of failing.
    void paperColoursAndEdge_data()
    {
        QTest::addColumn<QString>("paper");
        QTest::addColumn<QColor>("color");
        QTest::newRow("butter") << "butter" << Paper::color(QStringLiteral("butter"));
        QTest::newRow("unknown draws blush") << "tangerine" << QColor(0xF4, 0xBF, 0xCB);
    }
    void paperColoursAndEdge()
    {
        QFETCH(QString, paper);
        QFETCH(QColor, color);
        const QImage image = drawn(note(paper, std::nullopt));
        // The middle of the paper: the sheen is clear half-way along its diagonal, the curl above 0.66.
        QVERIFY2(close(colorAt(image, QPointF(160, 160)), color), qPrintable(colorAt(image, QPointF(160, 160)).name()));
        // Upper left is lightened by the sheen, the bottom band shaded by the curl.
        QVERIFY(colorAt(image, QPointF(24, 24)).lightness() > color.lightness());
        // Two units above the paper's bottom edge, inside the shaded band.
        QVERIFY(colorAt(image, QPointF(160, 20 + 278)).lightness() < color.lightness());
        // The edge line: the paper mixed 0.1 toward black, perceptually.
        QVERIFY(close(NoteDrawing::edgeColor(paper), DS::mixPerceptual(color, Qt::black, 0.1), 0));
    }

    // The sheen fades from white to clear and the curl from clear to white: a clear stop must not
    // blend in as grey, so the paper is never darker than its own colour on the way.
    void shadingThroughClearNeverGreys_data()
    {
        QTest::addColumn<QString>("paper");
        for (const QLatin1String id : Paper::ids)
            QTest::newRow(id.data()) << QString(id);
    }
    void shadingThroughClearNeverGreys()
    {
        QFETCH(QString, paper);
        // At a scale of 1 a pixel equals a note unit, so the loops below can use note coordinates
        // directly. Only the paper is painted, which keeps tape and text out of the samples.
        QImage image = blankImage(QSize(280, 280), 1);
        {
            QPainter p(&image);
            NoteDrawing::paintPaper(p, paper);
        }
        const QColor base = Paper::color(paper);
        // Gives the largest drop of a channel below the paper's colour: 200 falling to 198 counts
        // as 2. Lighter pixels give a negative result, which never raises the worst value because
        // that starts at 0.
        const auto darker = [&](const QColor &c) {
            return std::max({base.red() - c.red(), base.green() - c.green(), base.blue() - c.blue()});
        };
        // Down the middle, into the curl: clear until 0.66, brightening to white at 0.13 by 0.85.
        // (The sheen darkens toward the bottom-right by at most 0.035 of black: 2 levels of 255 in the
        // middle column.)
        int worstCurl = 0;
        for (int y = 140; y <= int(0.85 * 280); ++y)
            worstCurl = std::max(worstCurl, darker(image.pixelColor(140, y)));
        // Allows one level for rounding on top of the 2 that the sheen may take away.
        QVERIFY2(worstCurl <= 3, qPrintable(QString::number(worstCurl)));
        const QColor lit = image.pixelColor(140, int(0.85 * 280));
        // Guards against passing with no curl at all: the column must really be lighter at 0.85 of
        // the height than at 0.66.
        QVERIFY2(lit.lightness() > image.pixelColor(140, int(0.66 * 280)).lightness(), qPrintable(lit.name()));
        // Along the diagonal to the middle: white fading out lightens and never greys.
        int worstSheen = 0;
        for (int d = 4; d <= 140; ++d)
            worstSheen = std::max(worstSheen, darker(image.pixelColor(d, d)));
        // On this half of the diagonal the sheen only adds white, so a single level of rounding is
        // the whole allowance.
        QVERIFY2(worstSheen <= 1, qPrintable(QString::number(worstSheen)));
    }

    // A literal colour, unlike the edge check in paperColoursAndEdge, which calls the mixing
    // function itself and would follow a change in it.
    void blushEdgeIsAboutD4A6B0()
    {
        QVERIFY2(close(NoteDrawing::edgeColor(QStringLiteral("blush")), QColor(0xD4, 0xA6, 0xB0), 3),
                 qPrintable(NoteDrawing::edgeColor(QStringLiteral("blush")).name()));
    }

    void shadowLiesBelowThePaper()
    {
        const QImage image = drawn(note(QStringLiteral("sage"), std::nullopt));
        // Below the bottom edge, under the middle: the blurred capsule, moved 6 down.
        QVERIFY(colorAt(image, QPointF(160, 20 + 284)).alpha() > 20);
        // Seventeen units below the paper the blur must have ended completely, as the alpha is
        // compared with exactly 0.
        QCOMPARE(colorAt(image, QPointF(160, 20 + 297)).alpha(), 0);
        // Not beside the paper.
        QCOMPARE(colorAt(image, QPointF(12, 160)).alpha(), 0);
    }

    void emptyNoteShowsOnlyPaperAndTape()
    {
        const QColor sage = Paper::color(QStringLiteral("sage"));
        const QImage empty = drawn(note(QStringLiteral("sage"), std::nullopt));
        const QImage written = drawn(note(QStringLiteral("sage"), std::nullopt, docOf({QStringLiteral("hello")})));
        // (160, 169) is the middle of the text column, (140, 149), seen through the margin. A
        // placeholder drawn into an empty note would show here.
        QVERIFY(close(colorAt(empty, QPointF(160, 169)), sage));
        // Written text sits in the middle of the column.
        const NoteText text(NoteDrawing::render(docOf({QStringLiteral("hello")})), DS::NoteFace::lineSpacing);
        QVERIFY(text.isCentred());
        QCOMPARE(text.blockRect().center().x(), 140.0);
        QVERIFY(std::abs(text.blockRect().center().y() - 149) < 1e-9);
        // Both pictures share paper, sheen, curl and tape, so samples that differ come from the
        // text. The step of 0.25 hits the centre of a pixel at 2x, and the wide tolerance of 24
        // leaves out faint glyph edges.
        int inked = 0;
        for (int y = 40; y < 258; ++y)
            for (int x = 22; x < 258; ++x)
                inked += !close(colorAt(written, QPointF(20 + x + 0.25, 20 + y + 0.25)),
                                colorAt(empty, QPointF(20 + x + 0.25, 20 + y + 0.25)), 24);
        QVERIFY(inked > 50);
    }

    // The note's hand has one face, already bold: a bold mark still draws its words heavier.
    void boldMarksDrawHeavier()
    {
        // Lays out and draws the same words with the given marks and returns the total of all
        // alpha values. Summing coverage instead of counting pixels also registers strokes that
        // only thicken their soft edges.
        const auto ink = [](std::vector<PMMark> marks) {
            const PMNode doc = PMNode::doc({PMNode::paragraph({PMNode::textNode(QStringLiteral("mum mum"), std::move(marks))})});
            const std::unique_ptr<NoteText> text = NoteDrawing::layout(doc);
            QImage image(280, 280, QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::transparent);
            {
                QPainter p(&image);
                text->draw(p, DS::ink);
            }
            qint64 sum = 0;
            for (int y = 0; y < image.height(); ++y)
                for (int x = 0; x < image.width(); ++x)
                    sum += qAlpha(image.pixel(x, y));
            return sum;
        };
        const qint64 plain = ink({});
        const qint64 bold = ink({PMMark::bold()});
        QVERIFY(plain > 0);
        // At least 12 percent more ink is required, so a rounding difference cannot pass for bold.
        QVERIFY2(bold >= plain * 1.12, qPrintable(QStringLiteral("bold %1, plain %2").arg(bold).arg(plain)));
    }

    void noteFaceLinePitch()
    {
        // The note face's own line is 26.25 high at 21; Qt's line height leaves its gap out.
        const QFontMetricsF metrics(DS::note(DS::NoteFace::size));
        QCOMPARE(metrics.lineSpacing(), 26.25);
        const StyledText runs = NoteDrawing::render(docOf({"a", "b", "c", "d", "e"}));
        const NoteText five(runs, DS::NoteFace::lineSpacing);
        // 5 * 26.25 + 4 * 2.1 = 139.65 holds only if the real face has the line height and spacing
        // that NoteText assumes. Six lines reach 168, where centring stops.
        QVERIFY(std::abs(five.measuredHeight() - 139.65) < 1e-9);
        QVERIFY(five.isCentred());
        const NoteText six(NoteDrawing::render(docOf({"a", "b", "c", "d", "e", "f"})), DS::NoteFace::lineSpacing);
        QVERIFY(std::abs(six.measuredHeight() - 168) < 1e-9);
        QVERIFY(!six.isCentred());
    }

    // The cached composition draws the same pixels as the plain drawing.
    void viewMatchesThePlainDrawing()
    {
        const NotePayload n = note(QStringLiteral("butter"), std::nullopt, docOf({QStringLiteral("same"), "pixels"}));
        // The identifier must be the one drawn uses by default, or the tapes would differ. The
        // note is kept, so no tilt moves the pixels either.
        NoteView view(n, kZero);
        const QImage viaView = paintedImage(QSize(320, 320), [&](QPainter &p) {
            p.translate(20, 20);
            view.paint(&p, nullptr, nullptr);
        }, 2);
        const QImage plain = drawn(n);
        // Comparing the inked areas first reports a shifted or clipped picture more clearly than a
        // count of differing pixels.
        QCOMPARE(inkBounds(viaView), inkBounds(plain));
        int differing = 0;
        for (int y = 0; y < plain.height(); ++y)
            for (int x = 0; x < plain.width(); ++x)
                // Premultiplied, as stored: unpremultiplying a faint pixel magnifies its rounding,
                // and a layer drawn once more may round a blended channel by a step or two.
                differing += !close(QColor::fromRgba(viaView.pixel(x, y)), QColor::fromRgba(plain.pixel(x, y)), 3);
        QCOMPARE(differing, 0);
    }

    // hoursLeft counts from the fake clock's present; a negative value means already expired, and
    // the kept row ignores it. The rows cover a flat note, a partly and a fully tilted one, and
    // tapes in mid-change.
    void nothingPaintedOutsideTheBounds_data()
    {
        QTest::addColumn<bool>("kept");
        QTest::addColumn<double>("hoursLeft");
        QTest::addColumn<bool>("swapping");
        QTest::newRow("kept") << true << 0.0 << false;
        QTest::newRow("expiring, untilted") << false << 5.0 << false;
        QTest::newRow("expiring, an hour left") << false << 1.0 << false;
        QTest::newRow("expired: 12 degrees") << false << -1.0 << false;
        QTest::newRow("tapes swapping") << false << 0.5 << true;
    }
    void nothingPaintedOutsideTheBounds()
    {
        QFETCH(bool, kept);
        QFETCH(double, hoursLeft);
        QFETCH(bool, swapping);
        FakeViewClock clock;
        BoardEnvironment environment;
        environment.clock = &clock;
        const QString long_ = QStringLiteral("words that wrap around ").repeated(30);
        const std::optional<Date> expiry = kept ? std::nullopt : std::optional(clock.now() + hoursLeft * 3600);
        // For a swap the view starts out kept and receives its expiry afterwards, since the change
        // of payload is what starts the animation. The random identifier varies the tapes between
        // runs.
        NoteView view(note(QStringLiteral("lilac"), swapping ? std::nullopt : expiry, docOf({long_})), QUuid::createUuid());
        view.setEnvironment(environment);
        // The animation is set to a chosen time by hand, so no event loop has to run. With half an
        // hour left the note is also tilted by about 7.6 degrees, so the bounds must allow for
        // both effects at once.
        if (swapping) {
            view.setNote(note(QStringLiteral("lilac"), expiry, docOf({long_})));
            QVERIFY(view.tapeSwap().isSwapping());
            // Near the spring's overshoot.
            view.tapeSwap().animation().setCurrentTime(view.tapeSwap().animation().duration() / 4);
        }
        QVERIFY(paintsInsideBounds(view));
    }

    void lettingGoTicksOnlyThroughItsWindow()
    {
        FakeViewClock clock;
        BoardEnvironment environment;
        environment.clock = &clock;
        const Date expiry = clock.now() + 3 * 3600;
        // Declared after the clock, so the scene and the view it owns are destroyed first. The
        // view still has the clock through its environment, and the clock must outlive it.
        QGraphicsScene scene;
        auto *view = new NoteView(note(QStringLiteral("blush"), expiry), kZero);
        view->setEnvironment(environment);
        scene.addItem(view);
        QCOMPARE(view->tilt(), 0.0);
        // Before the window: the one wake-up that opens it.
        QCOMPARE(clock.pendingCount(), 1);
        QCOMPARE(clock.nextWakeup(), std::optional<Date>(expiry - 7200));
        // Kept from before the tilt, to show later that boundingRect grows with it. Bounds that
        // stayed flat would cut off the part of the paper that comes forward.
        const QRectF flat = view->boundingRect();

        clock.setNow(expiry - 5400);
        QVERIFY(std::abs(view->tilt() - 12 * std::pow(0.25, 1.6)) < 1e-9);
        // Inside the window the next wake-up is one minute away, not at the end of the window.
        QCOMPARE(clock.nextWakeup(), std::optional<Date>(expiry - 5400 + 60));
        // The bottom edge comes forward: the tilted note reaches lower and wider.
        QVERIFY(view->boundingRect().bottom() > flat.bottom());
        QVERIFY(view->boundingRect().width() > flat.width());

        clock.setNow(expiry + 3600);
        QCOMPARE(view->tilt(), 12.0);
        QCOMPARE(clock.pendingCount(), 0);
        const int fired = clock.firedCount();
        // At most the opening tick, 120 minute steps and expiry itself. Jumping the clock forward
        // must not fire more than the schedule holds.
        QVERIFY(fired <= 1 + 120 + 1);
        clock.advance(86400);
        // A whole further day adds no tick: after expiry the angle no longer changes and the view
        // stops asking for wake-ups.
        QCOMPARE(clock.firedCount(), fired);
    }

    void keptNoteNeverTicks()
    {
        FakeViewClock clock;
        BoardEnvironment environment;
        environment.clock = &clock;
        QGraphicsScene scene;
        auto *view = new NoteView(note(QStringLiteral("blush"), std::nullopt), kZero);
        view->setEnvironment(environment);
        scene.addItem(view);
        QCOMPARE(clock.pendingCount(), 0);
        QCOMPARE(view->tilt(), 0.0);
    }

    // Turning the ambient flag off removes the wake-ups but not the tilt, which is worked out from
    // the clock. With an hour left the window is half over, giving 12 * 0.5^1.6, about 3.96
    // degrees.
    void closedGateStopsTheTicks()
    {
        FakeViewClock clock;
        BoardEnvironment environment;
        environment.clock = &clock;
        environment.ambientEnabled = false;
        QGraphicsScene scene;
        auto *view = new NoteView(note(QStringLiteral("blush"), clock.now() + 3600), kZero);
        view->setEnvironment(environment);
        scene.addItem(view);
        QCOMPARE(clock.pendingCount(), 0);
        // The tilt still follows the time it is drawn at.
        QVERIFY(std::abs(view->tilt() - 12 * std::pow(0.5, 1.6)) < 1e-9);
        environment.ambientEnabled = true;
        view->setEnvironment(environment);
        // Setting the environment again with the flag on schedules exactly one wake-up, without
        // needing a new view.
        QCOMPARE(clock.pendingCount(), 1);
    }

    // kept follows the payload at once, while progress starts at 0 and runs to 1 with the
    // animation. Setting the current time to the full duration ends the swap without waiting.
    void keepingSwapsTheTapes()
    {
        NoteView view(note(QStringLiteral("blush"), Date(2'000'000'000)), kZero);
        QVERIFY(!view.tapeSwap().kept());
        view.setNote(note(QStringLiteral("blush"), std::nullopt));
        QVERIFY(view.tapeSwap().kept());
        QVERIFY(view.tapeSwap().isSwapping());
        QCOMPARE(view.tapeSwap().progress(), 0.0);
        auto &animation = view.tapeSwap().animation();
        animation.setCurrentTime(animation.duration());
        QCOMPARE(view.tapeSwap().progress(), 1.0);
        // Kept tapes now sit over the corners: (16, 16) is under tape, the top middle is not.
        const QImage image = paintedImage(QSize(320, 320), [&](QPainter &p) {
            p.translate(20, 20);
            view.paint(&p, nullptr, nullptr);
        }, 2);
        const QImage expiring = drawn(note(QStringLiteral("blush"), Date(2'000'000'000)));
        // (36, 36) is the corner tape's centre (16, 16) plus the margin. The expiring note has its
        // only tape near x = 125, so the same spot shows bare paper there.
        QVERIFY(!close(colorAt(image, QPointF(36, 36)), colorAt(expiring, QPointF(36, 36)), 4));
    }

    // The tape item alone, without paper: bounds are checked at rest and a quarter into the swap,
    // where strips may reach beyond both resting places.
    void tapeViewSwapsAndStaysInBounds()
    {
        NoteTape tape(QStringLiteral("masking"), kZero, false);
        QVERIFY(paintsInsideBounds(tape));
        const QRectF expiring = paintItem(tape).painted();
        // One strip across the top edge, around its centre line.
        QVERIFY(expiring.top() < 0 && expiring.bottom() > 1.1);
        // The strip is centred near x = 125.5 and must stay well clear of both corners.
        QVERIFY(expiring.left() > 50 && expiring.right() < 230);
        tape.setKept(true);
        QVERIFY(tape.swap().isSwapping());
        tape.swap().animation().setCurrentTime(tape.swap().animation().duration() / 4);
        QVERIFY(paintsInsideBounds(tape));
        tape.swap().animation().setCurrentTime(tape.swap().animation().duration());
        // With the swap finished, the painted area must overhang both sides of the 280-wide paper
        // while staying near the top.
        const QRectF kept = paintItem(tape).painted();
        // Two strips over the corners.
        QVERIFY(kept.left() < 0 && kept.right() > 280);
        QVERIFY(kept.bottom() < 60);
    }

    void paperMarksDrawOnlyTheEdge()
    {
        NotePaperMarks marks(QStringLiteral("blush"));
        QVERIFY(paintsInsideBounds(marks));
        const ItemPicture picture = paintItem(marks);
        // picture.offset converts item coordinates to image coordinates. The middle must be fully
        // transparent, so the marks can lie over other content without covering it.
        QCOMPARE(colorAt(picture.image, picture.offset + QPointF(140, 140)).alpha(), 0);
        QVERIFY(colorAt(picture.image, picture.offset + QPointF(140, 0.1)).alpha() > 0);
    }
};

// Drawing text and using a graphics scene need a full application object, so the smaller test
// mains will not do here.
QTEST_MAIN(TestNoteView)
#include "tst_noteview.moc"
