// The format bar over a note being written: which toggles and dots show as on for the marks the
// page reports, what each click asks for (and that the bar's look waits for its owner), the paper
// stack's sheets, the tape choice's words, tooltips and names, and the bar's size.

#include "TrayEvents.h"

#include "app/compose/note/FormatBar.h"
#include "app/compose/note/NoteControls.h"
#include "design/DesignPaper.h"
#include "design/DesignTokens.h"
#include "design/ImageProbe.h"
#include "widgets/support/AnimatedValue.h"

#include <QPainter>
#include <QTest>

using namespace plinket;
using namespace plinket::test;

namespace {

constexpr qreal zoom = 4;

using Colour = std::optional<QString>;

QImage blank(QSizeF size)
{
    QImage image((size * zoom).toSize(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    return image;
}

QColor at(const QImage &image, QPointF point)
{
    return image.pixelColor((point * zoom).toPoint());
}

bool near(const QColor &a, const QColor &b, int tolerance = 3)
{
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance
           && std::abs(a.blue() - b.blue()) <= tolerance && std::abs(a.alpha() - b.alpha()) <= tolerance;
}

ActiveMarks withColour(const Colour &colour)
{
    ActiveMarks marks;
    marks.color = colour;
    return marks;
}

// The most opaque pixel of an image: the middle of a letter's stroke.
QColor densest(const QImage &image)
{
    QColor best(0, 0, 0, 0);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (const QColor c = image.pixelColor(x, y); c.alpha() > best.alpha())
                best = c;
    return best;
}

int onDot(const FormatBar &bar)
{
    int on = -1;
    for (std::size_t i = 0; i < bar.dots().size(); ++i)
        if (bar.dots()[i]->isOn())
            on = on == -1 ? int(i) : -2; // -2: more than one
    return on;
}

void centreClick(QWidget *w)
{
    click(w, QRectF(w->rect()).center());
}

} // namespace

class TestFormatBar : public QObject {
    Q_OBJECT
private slots:
    void dotStates_data();
    void dotStates();
    void dotClicks_data();
    void dotClicks();
    void toggleStates_data();
    void toggleStates();
    void toggleClicksOnlyAsk();
    void toggleLook();
    void paperStack_data();
    void paperStack();
    void tapeChoice_data();
    void tapeChoice();
    void tapePictureIsSeenOnTheGlass_data();
    void tapePictureIsSeenOnTheGlass();
    void size();
    void theBarDrawsItsControls();
    void pressesStayOnTheBar();
};

void TestFormatBar::dotStates_data()
{
    QTest::addColumn<Colour>("colour");
    QTest::addColumn<int>("on"); // the one dot on, or -1 for none

    QTest::newRow("no colour: the default ink") << Colour() << 0;
    QTest::newRow("the default ink set") << Colour("#2f2a26") << 0;
    QTest::newRow("thread red") << Colour("#c94a66") << 1;
    QTest::newRow("the last") << Colour("#7a4d9c") << 5;
    QTest::newRow("upper case is none of them") << Colour("#C94A66") << -1;
    QTest::newRow("a colour of its own") << Colour("red") << -1;
    QTest::newRow("empty") << Colour("") << -1;
}

void TestFormatBar::dotStates()
{
    QFETCH(Colour, colour);
    QFETCH(int, on);
    for (int i = 0; i < 6; ++i)
        QCOMPARE(FormatBar::dotIsOn(withColour(colour), i), i == on);

    FormatBar bar;
    bar.setMarks(withColour(Colour("#3f7d4e")));
    bar.setMarks(withColour(colour));
    QCOMPARE(onDot(bar), on);
    // The ring follows: on at full opacity once it has settled.
    for (std::size_t i = 0; i < bar.dots().size(); ++i)
        QCOMPARE(bar.dots()[i]->ringValue().target(), int(i) == on ? 1.0 : 0.0);

    // The painted bar rings the same dot: the ring's colour shows just outside the dot.
    QImage image = blank(FormatBar::layout(false).size + QSizeF(20, 20));
    QPainter p(&image);
    p.scale(zoom, zoom);
    FormatBar::paint(p, QPointF(10, 10), FormatBar::Look{withColour(colour), QStringLiteral("blush"), false});
    p.end();
    const FormatBar::Layout l = FormatBar::layout(false);
    for (int i = 0; i < 6; ++i) {
        const QPointF centre = l.dots[std::size_t(i)].center() + QPointF(10, 10);
        QVERIFY(near(at(image, centre), Paper::textColors[std::size_t(i)]));
        // On the ring's line: 6.5 + 3 from the centre.
        const QColor ring = at(image, centre + QPointF(InkDot::diameter / 2 + InkDot::ringGrowth, 0));
        QCOMPARE(near(ring, Paper::textColors[std::size_t(i)], 40), i == on);
    }
}

void TestFormatBar::dotClicks_data()
{
    QTest::addColumn<Colour>("colour");
    QTest::addColumn<int>("dot");
    QTest::addColumn<Colour>("sent");

    QTest::newRow("no colour, the first dot sets it") << Colour() << 0 << Colour("#2f2a26");
    QTest::newRow("the first set, clicked: cleared") << Colour("#2f2a26") << 0 << Colour();
    QTest::newRow("the current one clears") << Colour("#c94a66") << 1 << Colour();
    QTest::newRow("another one sets it") << Colour("#c94a66") << 3 << Colour("#3f7d4e");
    QTest::newRow("no colour, another dot") << Colour() << 4 << Colour("#2f6f9b");
    QTest::newRow("upper case: the dot's own hex") << Colour("#C94A66") << 1 << Colour("#c94a66");
}

void TestFormatBar::dotClicks()
{
    QFETCH(Colour, colour);
    QFETCH(int, dot);
    QFETCH(Colour, sent);
    QCOMPARE(FormatBar::colourForClick(withColour(colour), dot), sent);

    FormatBar bar;
    bar.setMarks(withColour(colour));
    const int before = onDot(bar);
    std::vector<Colour> asked;
    connect(&bar, &FormatBar::textColor, &bar, [&](const Colour &hex) { asked.push_back(hex); });
    int others = 0;
    connect(&bar, &FormatBar::command, &bar, [&] { ++others; });
    connect(&bar, &FormatBar::cyclePaper, &bar, [&] { ++others; });
    connect(&bar, &FormatBar::keep, &bar, [&] { ++others; });
    centreClick(bar.dots()[std::size_t(dot)]);
    QCOMPARE(asked, std::vector<Colour>{sent});
    QCOMPARE(others, 0);
    // The look waits for the page's next report.
    QCOMPARE(onDot(bar), before);
    bar.setMarks(withColour(sent));
    QCOMPARE(onDot(bar), sent ? dot : 0);
}

void TestFormatBar::toggleStates_data()
{
    QTest::addColumn<bool>("bold");
    QTest::addColumn<bool>("italic");
    QTest::addColumn<bool>("underline");
    QTest::addColumn<bool>("strike");

    QTest::newRow("none") << false << false << false << false;
    QTest::newRow("bold and struck through") << true << false << false << true;
    QTest::newRow("italic and underlined") << false << true << true << false;
    QTest::newRow("all") << true << true << true << true;
}

void TestFormatBar::toggleStates()
{
    QFETCH(bool, bold);
    QFETCH(bool, italic);
    QFETCH(bool, underline);
    QFETCH(bool, strike);
    ActiveMarks marks;
    marks.bold = bold;
    marks.italic = italic;
    marks.underline = underline;
    marks.strike = strike;
    FormatBar bar;
    bar.setMarks(marks);
    const std::vector<bool> expected{bold, italic, underline, strike};
    QCOMPARE(bar.toggles().size(), std::size_t(4));
    for (std::size_t i = 0; i < 4; ++i) {
        const MarkToggle *toggle = bar.toggles()[i];
        QCOMPARE(toggle->name(), FormatBar::commands()[i].name);
        QCOMPARE(toggle->isOn(), bool(expected[i]));
        QCOMPARE(toggle->onValue().target(), expected[i] ? 1.0 : 0.0);
        QCOMPARE(toggle->fillValue().target(), expected[i] ? 0.10 : 0.0);
    }
    // A colour change alone leaves the toggles as they are.
    marks.color = QStringLiteral("#c9781f");
    bar.setMarks(marks);
    for (std::size_t i = 0; i < 4; ++i)
        QCOMPARE(bar.toggles()[i]->isOn(), bool(expected[i]));
}

void TestFormatBar::toggleClicksOnlyAsk()
{
    FormatBar bar;
    ActiveMarks marks;
    marks.bold = true;
    bar.setMarks(marks);
    QStringList asked;
    connect(&bar, &FormatBar::command, &bar, [&](const QString &mark) { asked << mark; });
    for (MarkToggle *toggle : bar.toggles())
        centreClick(toggle);
    QCOMPARE(asked, (QStringList{"bold", "italic", "underline", "strike"}));
    QVERIFY(bar.toggles()[0]->isOn());
    QVERIFY(!bar.toggles()[1]->isOn());

    // A press that leaves the toggle before its release is no click.
    MarkToggle *italic = bar.toggles()[1];
    press(italic, QPointF(11, 11));
    release(italic, QPointF(40, 11));
    QCOMPARE(asked.size(), 4);

    // Hovering tints an off toggle a little; an on one keeps its tint.
    enter(italic);
    QCOMPARE(italic->fillValue().target(), 0.05);
    enter(bar.toggles()[0]);
    QCOMPARE(bar.toggles()[0]->fillValue().target(), 0.10);
    leave(italic);
    QCOMPARE(italic->fillValue().target(), 0.0);
}

void TestFormatBar::toggleLook()
{
    // The letter in ink when on, muted when off; the square tinted only when on.
    for (const bool on : {true, false}) {
        QImage image = blank(MarkToggle::extent);
        QPainter p(&image);
        p.scale(zoom, zoom);
        MarkToggle::paint(p, QRectF(QPointF(), MarkToggle::extent), QStringLiteral("bold"), QStringLiteral("B"),
                          on ? 1 : 0, MarkToggle::fillOpacity(on, false));
        p.end();
        const QColor corner = at(image, QPointF(3, 11)); // inside the rounded square, left of the letter
        QCOMPARE(corner.alpha(), on ? qRound(0.10 * 255) : 0);
        QColor letter = densest(image);
        QCOMPARE(letter.alpha(), 255);
        QVERIFY(near(letter, on ? DS::ink : DS::inkMuted, 4));
    }
    // Underline and strike are drawn into the letter's font; italic is a serif face.
    QVERIFY(MarkToggle::font(QStringLiteral("underline")).underline());
    QVERIFY(MarkToggle::font(QStringLiteral("strike")).strikeOut());
    QVERIFY(!MarkToggle::font(QStringLiteral("bold")).underline());
    QVERIFY(MarkToggle::font(QStringLiteral("italic")).italic());
    QCOMPARE(MarkToggle::font(QStringLiteral("italic")).styleHint(), QFont::Serif);
    QVERIFY(MarkToggle::font(QStringLiteral("bold")).weight() >= QFont::Bold);
}

void TestFormatBar::paperStack_data()
{
    QTest::addColumn<QString>("paper");
    QTest::addColumn<QStringList>("sheets"); // back to front

    QTest::newRow("oat") << "oat" << QStringList{"blush", "butter", "oat"};
    QTest::newRow("butter") << "butter" << QStringList{"sage", "blush", "butter"};
    QTest::newRow("lilac") << "lilac" << QStringList{"butter", "oat", "lilac"};
    QTest::newRow("unknown: butter comes next") << "plum" << QStringList{"blush", "butter", "plum"};
}

void TestFormatBar::paperStack()
{
    QFETCH(QString, paper);
    QFETCH(QStringList, sheets);
    const std::array<QString, 3> papers = PaperStack::papers(paper);
    QCOMPARE((QStringList{papers[0], papers[1], papers[2]}), sheets);

    // In the picture: the front sheet in the middle, the back one peeking out on the left, the
    // middle one on the right.
    QImage image = blank(PaperStack::extent);
    QPainter p(&image);
    p.scale(zoom, zoom);
    PaperStack::paint(p, QRectF(QPointF(), PaperStack::extent), PaperStack::sheets(paper), 1);
    p.end();
    const QPointF centre(12, 12);
    QVERIFY(near(at(image, centre), Paper::color(sheets[2])));
    QVERIFY(near(at(image, centre + QPointF(-8.5, 4)), Paper::color(sheets[0])));
    QVERIFY(near(at(image, centre + QPointF(8.5, -3)), Paper::color(sheets[1])));

    FormatBar bar;
    bar.setPaper(paper);
    QCOMPARE(bar.paperStack()->paper(), paper);
    bar.paperStack()->shuffleValue().setValue(1); // settled
    int cycles = 0;
    connect(&bar, &FormatBar::cyclePaper, &bar, [&] { ++cycles; });
    centreClick(bar.paperStack());
    QCOMPARE(cycles, 1);
    QCOMPARE(bar.paperStack()->paper(), paper); // until the owner passes the next one

    // A new paper shuffles the sheets from the colours shown to the new ones.
    const QString next = Paper::next(paper);
    bar.setPaper(next);
    QVERIFY(bar.paperStack()->shuffleValue().isMoving());
    bar.paperStack()->shuffleValue().setValue(0);
    QCOMPARE(bar.paperStack()->shownSheets(), PaperStack::sheets(paper));
    bar.paperStack()->shuffleValue().setValue(1);
    QCOMPARE(bar.paperStack()->shownSheets(), PaperStack::sheets(next));
}

void TestFormatBar::tapeChoice_data()
{
    QTest::addColumn<bool>("kept");
    QTest::addColumn<QString>("tip");
    QTest::addColumn<QString>("name");

    QTest::newRow("for a day") << false << "comes down a day after it goes up — click to keep it" << "up for a day";
    QTest::newRow("kept") << true << "stays up until one of you takes it down — click to let it come down tomorrow"
                          << "kept";
}

void TestFormatBar::tapeChoice()
{
    QFETCH(bool, kept);
    QFETCH(QString, tip);
    QFETCH(QString, name);
    FormatBar bar;
    bar.setKept(kept);
    TapeChoice *tape = bar.tapeChoice();
    QCOMPARE(tape->isKept(), kept);
    QCOMPARE(tape->toolTip(), tip);
    QCOMPARE(tape->accessibleName(), name);
    QCOMPARE(tape->keptValue().target(), kept ? 1.0 : 0.0);

    std::vector<bool> asked;
    connect(&bar, &FormatBar::keep, &bar, [&](bool k) { asked.push_back(k); });
    centreClick(tape);
    QCOMPARE(asked, std::vector<bool>{!kept});
    // The word and the strips change only when the owner passes the new state.
    QCOMPARE(tape->isKept(), kept);
    QCOMPARE(tape->toolTip(), tip);

    // The live control draws its strips too.
    tape->keptValue().setValue(kept ? 1 : 0);
    const QImage live = tape->grab().toImage();
    QVERIFY(densest(live.copy(QRect(QPoint(0, 0), QSize(int(34 * live.devicePixelRatio()), live.height())))).alpha() > 100);

    // The picture: the word's ink is the ink when kept, muted for a day.
    QImage image = blank(TapeChoice::sizeFor(kept));
    QPainter p(&image);
    p.scale(zoom, zoom);
    TapeChoice::paint(p, QRectF(QPointF(), TapeChoice::sizeFor(kept)), kept ? 1 : 0, 0);
    p.end();
    const QRect word(QPoint(int(34 * zoom), 0), QSize(image.width() - int(34 * zoom), image.height()));
    QVERIFY(near(densest(image.copy(word)), kept ? DS::ink : DS::inkMuted, 4));
}

// The strips of the tape picture stand out from the bar's glass as a control must (3 : 1), at the
// display scales a person has, for a day and kept.
void TestFormatBar::tapePictureIsSeenOnTheGlass_data()
{
    QTest::addColumn<bool>("kept");
    QTest::addColumn<qreal>("scale");
    QTest::newRow("for a day, 2x") << false << 2.0;
    QTest::newRow("for a day, 1x") << false << 1.0;
    QTest::newRow("kept, 2x") << true << 2.0;
    QTest::newRow("kept, 1x") << true << 1.0;
}

void TestFormatBar::tapePictureIsSeenOnTheGlass()
{
    QFETCH(bool, kept);
    QFETCH(qreal, scale);
    // The glass of the bar as it shows over a light board.
    const QColor glass(0xF4, 0xEA, 0xE2);
    const QSizeF size = TapeChoice::sizeFor(kept);
    QImage image((size * scale).toSize(), QImage::Format_ARGB32_Premultiplied);
    image.fill(glass);
    QPainter p(&image);
    p.scale(scale, scale);
    TapeChoice::paint(p, QRectF(QPointF(), size), kept ? 1 : 0, 0);
    p.end();
    const QRectF picture(QPointF(TapeChoice::padding, (size.height() - TapeChoice::pictureSize.height()) / 2),
                         TapeChoice::pictureSize);
    const QRect pixels(QPointF(picture.topLeft() * scale).toPoint(), QPointF(picture.bottomRight() * scale).toPoint());
    const double contrast = strongestContrast(image, pixels, glass);
    QVERIFY2(contrast >= 3, qPrintable(QStringLiteral("%1 : 1").arg(contrast, 0, 'f', 2)));
}

void TestFormatBar::size()
{
    for (const bool kept : {false, true}) {
        const FormatBar::Layout l = FormatBar::layout(kept);
        QCOMPARE(l.size.height(), 34.0);
        // The contents in a row, 4 apart: four toggles, a divider, six dots, a divider, the stack,
        // a divider and the tape choice; 10 before and after.
        std::vector<QRectF> row(l.toggles);
        const qreal dividerWidth = 4 + 1 + 4;
        auto dividerBox = [&](std::size_t i) {
            return QRectF(l.dividers[i].left() - 4, l.dividers[i].top(), dividerWidth, l.dividers[i].height());
        };
        row.push_back(dividerBox(0));
        row.insert(row.end(), l.dots.begin(), l.dots.end());
        row.push_back(dividerBox(1));
        row.push_back(l.stack);
        row.push_back(dividerBox(2));
        row.push_back(l.tape);
        QCOMPARE(row.front().left(), 10.0);
        for (std::size_t i = 1; i < row.size(); ++i)
            QCOMPARE(row[i].left() - row[i - 1].right(), 4.0);
        QCOMPARE(l.size.width() - row.back().right(), 10.0);
        qreal contents = 0;
        for (const QRectF &r : row)
            contents += r.width();
        QCOMPARE(l.size.width(), 10 + contents + 4 * (row.size() - 1) + 10);
        // Every control centred on the bar's middle line; the dividers 16 high.
        for (const QRectF &r : row)
            QCOMPARE(r.center().y(), 17.0);
        QCOMPARE(l.dividers[0].size(), QSizeF(1, 16));
        QCOMPARE(l.toggles[0].size(), QSizeF(22, 22));
        QCOMPARE(l.dots[0].size(), QSizeF(20, 22));
        QCOMPARE(l.stack.size(), QSizeF(24, 24));
        QCOMPARE(l.tape.height(), 24.0);
    }
    // "for a day" is the longer word.
    QVERIFY(FormatBar::layout(false).size.width() > FormatBar::layout(true).size.width());

    // The widget takes its ideal size and keeps its centre when the word changes.
    FormatBar bar;
    QCOMPARE(bar.size(), FormatBar::layout(false).size.toSize());
    QCOMPARE(bar.sizeHint(), bar.size());
    bar.move(100, 50);
    const int centre = bar.geometry().center().x();
    bar.setKept(true);
    QCOMPARE(bar.size(), FormatBar::layout(true).size.toSize());
    QVERIFY(std::abs(bar.geometry().center().x() - centre) <= 1);
    QCOMPARE(bar.tapeChoice()->geometry(), FormatBar::layout(true).tape.toRect());
}

void TestFormatBar::theBarDrawsItsControls()
{
    // The live bar on a plain ground, drawn as a window of two pixels a point draws it.
    QWidget ground;
    ground.setAutoFillBackground(true);
    QPalette palette = ground.palette();
    palette.setColor(QPalette::Window, Qt::white);
    ground.setPalette(palette);
    auto *bar = new FormatBar(&ground);
    bar->move(60, 60);
    ground.resize(bar->width() + 120, bar->height() + 120);
    ActiveMarks marks;
    marks.color = QStringLiteral("#c9781f");
    bar->setMarks(marks);
    InkDot *dot = bar->dots()[2];
    dot->ringValue().setValue(1);
    ground.setAttribute(Qt::WA_DontShowOnScreen);
    ground.show();
    constexpr qreal ratio = 2;
    auto picture = [&] {
        QImage image(ground.size() * ratio, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(ratio);
        ground.render(&image);
        return image;
    };
    auto pixel = [&](QPointF p) { return picture().pixelColor((p * ratio).toPoint()); };
    auto region = [&](const QRect &r) {
        return picture().copy(QRect((QPointF(r.topLeft()) * ratio).toPoint(), r.size() * ratio));
    };

    // A hovered dot's ring reaches past its frame and is drawn whole.
    const QPointF centre = QRectF(dot->geometry()).center() + QPointF(60, 60);
    const QPointF pastTheFrame = centre + QPointF(InkDot::extent.width() / 2 + 0.5, 0);
    const QColor beside = pixel(pastTheFrame);
    dot->scaleValue().setValue(InkDot::hoverScale);
    const QColor hovered = pixel(pastTheFrame);
    auto distance = [](const QColor &a, const QColor &b) {
        return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue());
    };
    const QColor orange = Paper::textColors[2];
    QVERIFY2(distance(hovered, orange) < distance(beside, orange) - 60, "the grown ring is cut at the dot's frame");

    // The tape's strips: the kept picture differs from the one for a day.
    const QRect tapePicture =
        QRect(bar->tapeChoice()->geometry().topLeft() + QPoint(60 + 6, 60 + 3), QSize(22, 18));
    const QImage day = region(tapePicture);
    bar->setKept(true);
    bar->tapeChoice()->keptValue().setValue(1);
    const QImage kept = region(QRect(bar->tapeChoice()->geometry().topLeft() + QPoint(60 + 6, 60 + 3), QSize(22, 18)));
    QVERIFY(day != kept);
    // And not the bare glass either.
    bool marked = false;
    for (int y = 0; y < kept.height() && !marked; ++y)
        for (int x = 0; x < kept.width() && !marked; ++x)
            marked = distance(kept.pixelColor(x, y), kept.pixelColor(0, 0)) > 20;
    QVERIFY(marked);
}

void TestFormatBar::pressesStayOnTheBar()
{
    // A press on the glass between the controls is the bar's: it never reaches what is under it
    // (the overlay's dimmed ground, where a click puts the note up).
    QWidget ground;
    int groundPresses = 0;
    struct Ground : QObject {
        int *count;
        explicit Ground(int *c) : count(c) {}
        bool eventFilter(QObject *, QEvent *e) override
        {
            if (e->type() == QEvent::MouseButtonPress)
                ++*count;
            return false;
        }
    } filter(&groundPresses);
    ground.installEventFilter(&filter);
    auto *bar = new FormatBar(&ground);
    const FormatBar::Layout l = FormatBar::layout(false);
    QMouseEvent press(QEvent::MouseButtonPress, l.dividers[0].center(), bar->mapToGlobal(l.dividers[0].center()),
                      Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(bar, &press);
    QVERIFY(press.isAccepted());
    QCOMPARE(groundPresses, 0);
    // Nor does a press on a control.
    QMouseEvent onDot(QEvent::MouseButtonPress, QPointF(10, 11), bar->dots()[2]->mapToGlobal(QPointF(10, 11)),
                      Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(bar->dots()[2], &onDot);
    QCOMPARE(groundPresses, 0);
}

QTEST_MAIN(TestFormatBar)
#include "tst_format_bar.moc"
