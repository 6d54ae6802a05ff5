/*
 * Checks a card that shows the time, place and weather of two people side by side, at two levels.
 * The content tests call build, which turns a presence, a moment, a locale and a zone into
 * positioned texts, and then read the words, gaps, opacities and boxes without painting. The view
 * tests go through Card, which holds a view on a fake clock and fake clock events, so a test moves
 * time by hand and sees which rebuilds follow. Painted pictures are compared with a direct drawing
 * of the same content, or sampled at single pixels. Fixtures start from both(), a full presence
 * that with() changes for one case, and their times count from the fixed moment kNow.
 */
#include "widgets/items/TimezonesView.h"

#include "design/DesignFonts.h"
#include "design/DesignPaper.h"
#include "fakes/platform/FakeClockEvents.h"
#include "fakes/widgets/FakeViewClock.h"
#include "widgets/items/HereArrow.h"
#include "widgets/items/SkyGlyph.h"

#include <QGraphicsScene>
#include <QGraphicsSceneHoverEvent>
#include <QGraphicsSceneMouseEvent>
#include <QPainter>
#include <QSignalSpy>
#include <QTest>

#include <cmath>

using namespace plinket;
using Role = TimezonesContent::Role;
using Action = TimezonesContent::Action;

// Qt's metatype system has to know these types before a test table can hold them: addColumn and
// QFETCH look a column's type up by its metatype. The macro specialises a template of Qt's, so it
// stands at global scope, outside the unnamed namespace below, and takes fully qualified names.
Q_DECLARE_METATYPE(plinket::BoardPresence)
Q_DECLARE_METATYPE(plinket::LocationSharing)
Q_DECLARE_METATYPE(plinket::PartnerID)
Q_DECLARE_METATYPE(plinket::TemperatureUnit)
Q_DECLARE_METATYPE(std::optional<double>)

namespace {

// 2024-01-15 12:00:20 UTC: winter, and twenty seconds past a minute.
const Date kNow(1'705'320'020);
// The two locales stand for the two clock habits: kUS gives a 12-hour time with a meridiem, as in
// "1:00" and "pm", and kDE a 24-hour time without one, "13:00". Fixtures use kDE unless a test
// asks for the other.
const QLocale kUS(QLocale::English, QLocale::UnitedStates);
const QLocale kDE(QLocale::German, QLocale::Germany);

// City and label differ by default, so a test can tell which of them the place line took. The
// coordinates are the same whatever the zone, Tokyo included, so no expectation here may be drawn
// from them. The sample is one minute older than kNow.
Here placeIn(QString zone, std::optional<QString> city = QStringLiteral("Berlin"), QString label = QStringLiteral("Kreuzberg"))
{
    Here h;
    h.lat = 52.5;
    h.lon = 13.4;
    h.label = std::move(label);
    h.city = std::move(city);
    h.tz = std::move(zone);
    h.sampledAt = kNow - 60.0;
    return h;
}

// The age is in seconds before kNow, and a negative one puts the sample in the future. The default
// of 600 is well inside the three hours after which a column dims. High and low follow the
// temperature: 20.6 gives 23.6 and 14.6, so a test that cares about them sets its own.
Weather weatherOf(double tempC, int code = 0, double age = 600)
{
    Weather w;
    w.tempC = tempC;
    w.code = code;
    w.isDay = true;
    w.hiC = tempC + 3;
    w.loC = tempC - 6;
    w.sampledAt = kNow - age;
    return w;
}

// The baseline of nearly every case: this computer belongs to Ana, who is person a in Berlin at
// 20.6 degrees with code 2, and Sam is person b in Tokyo at 5 degrees with code 63. At kNow that
// reads 13:00 and 21:00 in 24-hour time. Changing a value here moves the expected words and times
// in many tables below.
BoardPresence both()
{
    BoardPresence p = BoardPresence::empty();
    p.me = PartnerID::a;
    p.names[PartnerID::a] = QStringLiteral("Ana");
    p.names[PartnerID::b] = QStringLiteral("Sam");
    Here berlin = placeIn(QStringLiteral("Europe/Berlin"));
    berlin.weather = weatherOf(20.6, 2);
    Here tokyo = placeIn(QStringLiteral("Asia/Tokyo"), QStringLiteral("Tokyo"), QStringLiteral("Shibuya"));
    tokyo.weather = weatherOf(5, 63);
    p.here[PartnerID::a] = berlin;
    p.here[PartnerID::b] = tokyo;
    return p;
}

// Takes the presence by value and returns the changed copy, so a row can vary one thing inline and
// the caller's presence stays as it was. The std::function fixes the argument type, which lets the
// tests pass lambdas with an auto parameter.
BoardPresence with(BoardPresence p, const std::function<void(BoardPresence &)> &change)
{
    change(p);
    return p;
}

// The computer's own zone is New York here, on purpose neither Berlin nor Tokyo: a column that
// falls back to it shows 7:00 EST at kNow and can't be mistaken for one that used a place's zone.
// Card uses Berlin instead, so the same fallback reads 13:00 CET in the view tests.
TimezonesContent build(const BoardPresence &presence, bool editable = true, TemperatureUnit units = TemperatureUnit::celsius,
                       const QLocale &locale = kDE, Date at = kNow)
{
    return TimezonesContent::build(units, presence, editable, at, locale, QTimeZone("America/New_York"));
}

QString textOf(const TimezonesContent::Column &column, Role role)
{
    const auto *t = column.text(role);
    return t ? t->text : QStringLiteral("<none>");
}

// Paints the view by a direct call, without a scene, so the option and widget pointers are null.
// With the device pixel ratio set, the painter still works in card points while the image holds
// dpr times as many pixels each way. Size, format, transparent fill and antialiasing must stay the
// same as in paintDirect, or the comparison of the two would measure the setup instead of the
// view.
QImage paintView(TimezonesView &view, qreal dpr = 1)
{
    QImage image((QSizeF(TimezonesContent::width, TimezonesContent::height) * dpr).toSize(), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(dpr);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    view.paint(&painter, nullptr, nullptr);
    return image;
}

// The reference for paintView: it draws the content straight away, with no view and so no kept
// picture in between.
QImage paintDirect(const TimezonesContent &content, qreal dpr = 1)
{
    QImage image((QSizeF(TimezonesContent::width, TimezonesContent::height) * dpr).toSize(), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(dpr);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    TimezonesDrawing::draw(painter, content);
    return image;
}

// The largest difference of any channel between two images of one size.
int largestDifference(const QImage &a, const QImage &b)
{
    // The loops run over the size of the first image, so both must have the same size. pixelColor
    // undoes the premultiplied alpha, which makes the colour channels of nearly transparent pixels
    // coarse; that is one reason callers allow a few steps of difference. Identical images give 0,
    // and a single differing pixel is enough to raise the result.
    int worst = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QColor p = a.pixelColor(x, y), q = b.pixelColor(x, y);
            worst = std::max({worst, std::abs(p.red() - q.red()), std::abs(p.green() - q.green()),
                              std::abs(p.blue() - q.blue()), std::abs(p.alpha() - q.alpha())});
        }
    return worst;
}

// A view on a fake clock and fake clock events, in this computer's zone Europe/Berlin.
struct Card {
    // The order of these members matters. They are destroyed from the last to the first, so the
    // view goes while the clock, the events and the zone that it reads are still there.
    test::FakeViewClock clock{kNow};
    test::FakeClockEvents events;
    QTimeZone localZone{"Europe/Berlin"};
    std::unique_ptr<TimezonesView> view;
    int connects = 0;
    int privacy = 0;

    // The zone source and the locale are replaced right after construction, so the texts don't
    // depend on the settings of the computer that runs the tests. The zone source reads localZone
    // at the time of the call: a test assigns a new zone and then sends an event to make the view
    // look again. The lambdas hold this, so a Card has to stay where it was made.
    explicit Card(BoardPresence presence, bool editable = true, const QLocale &locale = kDE)
    {
        BoardEnvironment environment;
        environment.clock = &clock;
        view = std::make_unique<TimezonesView>(inputs(std::move(presence), editable), environment, &events);
        view->setLocalZone([this] { return localZone; });
        view->setLocale(locale);
    }
    // The two callbacks count the clicks on connect and on the privacy button. Inputs made later
    // for setInputs add to the same counters, so a test can go on counting across a change of
    // presence.
    TimezonesView::Inputs inputs(BoardPresence presence, bool editable)
    {
        return {TimezonesPayload{}, std::move(presence), editable, [this] { ++connects; }, [this] { ++privacy; }};
    }
    // Looks into the view's content of this moment, so it is called again after a tick, an event
    // or new inputs instead of being held across them.
    const TimezonesContent::Column &left() const { return view->content().columns[0]; }
    const TimezonesContent::Column &right() const { return view->content().columns[1]; }
};

// Delivers one event straight to the item, without the scene's own search for what lies under the
// pointer, so the item itself has to decide whether the point hits its button. The point is in the
// item's coordinates and is mapped for the scene position. The item must already be in this scene,
// because QGraphicsScene::sendEvent refuses items of another one.
void send(QGraphicsScene &scene, QGraphicsItem *item, QEvent::Type type, QPointF at)
{
    if (type == QEvent::GraphicsSceneHoverMove || type == QEvent::GraphicsSceneHoverLeave) {
        QGraphicsSceneHoverEvent event(type);
        event.setPos(at);
        event.setScenePos(item->mapToScene(at));
        scene.sendEvent(item, &event);
        return;
    }
    QGraphicsSceneMouseEvent event(type);
    event.setPos(at);
    event.setScenePos(item->mapToScene(at));
    event.setButton(Qt::LeftButton);
    // As in a real release, button() still names the left button that caused the event, while
    // buttons(), the set still held down, is empty.
    event.setButtons(type == QEvent::GraphicsSceneMouseRelease ? Qt::NoButton : Qt::LeftButton);
    event.setAccepted(true);
    scene.sendEvent(item, &event);
}

} // namespace

// QTest runs a slot once per row of the slot with the same name and the ending _data, so the two
// must be renamed together. QFETCH finds a column by name and needs exactly the type it was added
// with. A failed QVERIFY or QCOMPARE returns from the function it stands in, which ends that row
// but not the others. The tests share no state: each makes its own presence, content or Card.
class TestTimezonesView : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void columnsFollowMe_data()
    {
        QTest::addColumn<BoardPresence>("presence");
        QTest::addColumn<PartnerID>("left");
        QTest::addColumn<QString>("leftName");
        QTest::addColumn<QString>("rightName");
        QTest::newRow("me a") << both() << PartnerID::a << "Ana" << "Sam";
        QTest::newRow("me b") << with(both(), [](auto &p) { p.me = PartnerID::b; }) << PartnerID::b << "Sam" << "Ana";
        // Without a known me, person a still takes the left column and counts as mine, but the
        // default name no longer says "you", since nobody is known to be this computer's owner.
        // The next row has me set and no names, and there the left one does read "you".
        QTest::newRow("no me: a on the left, counted mine")
            << with(both(), [](auto &p) { p.me.reset(); p.here.clear(); p.names.clear(); }) << PartnerID::a
            << "your person" << "your person";
        QTest::newRow("default names") << with(both(), [](auto &p) { p.names.clear(); }) << PartnerID::a << "you"
                                       << "your person";
        QTest::newRow("names are plain text")
            << with(both(), [](auto &p) { p.names[PartnerID::b] = QStringLiteral("<b>Sam</b>"); }) << PartnerID::a
            << "Ana" << "<b>Sam</b>";
    }
    void columnsFollowMe()
    {
        QFETCH(BoardPresence, presence);
        QFETCH(PartnerID, left);
        QFETCH(QString, leftName);
        QFETCH(QString, rightName);
        const TimezonesContent content = build(presence);
        QVERIFY(content.columns[0].person == left);
        QVERIFY(content.columns[1].person == other(left));
        // Mine is tied to the left position in all rows, also when me is b or unset; it is the
        // person in the column that changes.
        QVERIFY(content.columns[0].isMine);
        QVERIFY(!content.columns[1].isMine);
        QCOMPARE(textOf(content.columns[0], Role::name), leftName);
        QCOMPARE(textOf(content.columns[1], Role::name), rightName);
        // Mine has a clock even without a place: this computer's zone.
        QVERIFY(content.columns[0].text(Role::time));
        QVERIFY(content.columns[0].box.right() < content.columns[1].box.left());
    }

    void clockLine_data()
    {
        QTest::addColumn<BoardPresence>("presence");
        QTest::addColumn<QLocale>("locale");
        QTest::addColumn<QStringList>("left");  // time, meridiem, zone ("<none>" when absent)
        QTest::addColumn<QStringList>("right");
        // 12:00:20 UTC: Berlin 13:00 CET, Tokyo 21:00 JST, New York (this computer) 07:00 EST.
        QTest::newRow("24-hour, both zones") << both() << kDE << QStringList{"13:00", "<none>", "CET"}
                                             << QStringList{"21:00", "<none>", "JST"};
        QTest::newRow("12-hour, both zones") << both() << kUS << QStringList{"1:00", "pm", "CET"}
                                             << QStringList{"9:00", "pm", "JST"};
        QTest::newRow("no places: mine in this computer's zone, theirs none")
            << with(both(), [](auto &p) { p.here.clear(); }) << kDE << QStringList{"7:00", "<none>", "EST"}
            << QStringList{"<none>", "<none>", "<none>"};
        // A zone that can't be resolved is treated like a missing place. My column can fall back
        // to this computer's zone, but nothing here knows the other person's, so their column
        // shows no time instead of a wrong one.
        QTest::newRow("a place's unknown zone: mine falls back, theirs does not")
            << with(both(), [](auto &p) { p.here[PartnerID::a].tz = "Nowhere/Special"; p.here[PartnerID::b].tz = ""; })
            << kDE << QStringList{"7:00", "<none>", "EST"} << QStringList{"<none>", "<none>", "<none>"};
        QTest::newRow("a path is not a zone")
            << with(both(), [](auto &p) { p.here[PartnerID::b].tz = "../../../etc/localtime"; }) << kDE
            << QStringList{"13:00", "<none>", "CET"} << QStringList{"<none>", "<none>", "<none>"};
    }
    void clockLine()
    {
        QFETCH(BoardPresence, presence);
        QFETCH(QLocale, locale);
        QFETCH(QStringList, left);
        QFETCH(QStringList, right);
        const TimezonesContent content = build(presence, true, TemperatureUnit::celsius, locale);
        // The lambda returns nothing because QCOMPARE leaves by a plain return. A mismatch
        // therefore ends only the check of that column, and the other is still compared.
        const auto check = [](const TimezonesContent::Column &column, const QStringList &expected) {
            QCOMPARE(textOf(column, Role::time), expected[0]);
            QCOMPARE(textOf(column, Role::meridiem), expected[1]);
            QCOMPARE(textOf(column, Role::zone), expected[2]);
            // The dashes and the time exclude each other: a column has exactly one of them, never
            // both and never neither.
            QCOMPARE(textOf(column, Role::noClock), expected[0] == "<none>" ? QStringLiteral("--:--") : QStringLiteral("<none>"));
        };
        check(content.columns[0], left);
        check(content.columns[1], right);
    }

    void clockLineSpacing()
    {
        // The meridiem 2 points after the time, the zone 4 after what precedes it and 3 points
        // above the baseline; without a meridiem the zone follows the time directly.
        const auto twelve = build(both(), true, TemperatureUnit::celsius, kUS).columns[0];
        const auto *time = twelve.text(Role::time);
        const auto *meridiem = twelve.text(Role::meridiem);
        const auto *zone = twelve.text(Role::zone);
        QVERIFY(time && meridiem && zone);
        QCOMPARE(meridiem->box.left() - time->box.right(), 2.0);
        QCOMPARE(zone->box.left() - meridiem->box.right(), 4.0);
        // The boxes of texts in different sizes don't share a top, so the line is checked by
        // baselines: the top of the box plus the ascent of that text in its own style. Y grows
        // downward, so a positive difference below means that the zone stands higher than the
        // time.
        const qreal timeBaseline = time->box.top() + DS::layoutText(time->text, time->style).ascent;
        const qreal zoneBaseline = zone->box.top() + DS::layoutText(zone->text, zone->style).ascent;
        QCOMPARE(timeBaseline - zoneBaseline, 3.0);
        const auto *merBaseline = meridiem;
        QCOMPARE(merBaseline->box.top() + DS::layoutText(meridiem->text, meridiem->style).ascent, timeBaseline);

        const auto day = build(both()).columns[0];
        QCOMPARE(day.text(Role::zone)->box.left() - day.text(Role::time)->box.right(), 4.0);
    }

    // The city wins over the label, the label steps in when there is no city, and without a place
    // fixed words appear at 0.3. The arrow fades with the words, so one opacity column serves
    // both.
    void placeLine_data()
    {
        QTest::addColumn<BoardPresence>("presence");
        QTest::addColumn<QString>("text");
        QTest::addColumn<double>("opacity");
        QTest::newRow("city") << both() << "Tokyo" << 1.0;
        QTest::newRow("label without a city") << with(both(), [](auto &p) { p.here[PartnerID::b].city.reset(); })
                                              << "Shibuya" << 1.0;
        QTest::newRow("no place") << with(both(), [](auto &p) { p.here.erase(PartnerID::b); }) << "nowhere yet" << 0.3;
    }
    void placeLine()
    {
        QFETCH(BoardPresence, presence);
        QFETCH(QString, text);
        QFETCH(double, opacity);
        const auto right = build(presence).columns[1];
        const auto *place = right.text(Role::place);
        QVERIFY(place);
        QCOMPARE(place->text, text);
        QCOMPARE(place->opacity, opacity);
        QCOMPARE(right.arrowOpacity, opacity);
        // The arrow: 10 × 10, 3 points after the text, centred on the line.
        QCOMPARE(right.arrowBox.size(), QSizeF(10, 10));
        QCOMPARE(right.arrowBox.left() - place->box.right(), 3.0);
        QVERIFY(std::fabs(right.arrowBox.center().y() - place->box.center().y()) < 0.01);
    }

    void longPlaceIsCut()
    {
        const auto right = build(with(both(), [](auto &p) {
                                     p.here[PartnerID::b].city = QStringLiteral("Llanfairpwllgwyngyllgogerychwyrndrobwllllantysiliogogogoch");
                                 })).columns[1];
        const auto *place = right.text(Role::place);
        // The 13 points are the arrow's 10 and the gap of 3 before it. The text has to give them
        // up when it is cut, or the arrow would be pushed past the column's edge.
        QVERIFY(place->box.width() <= right.box.width() - 13 + 0.01);
        QVERIFY(right.arrowBox.right() <= right.box.right() + 0.01);
    }

    void rowsStandInTheCard()
    {
        // The rows start at the top inset; when the fonts make the columns taller than the inset
        // card, the card centres them, overflowing the insets evenly, and the rule stays centred
        // on the same row.
        for (const auto &presence : {both(), with(both(), [](auto &p) { p.here.clear(); })}) {
            const auto content = build(presence);
            for (const auto &column : content.columns) {
                const qreal above = column.box.top();
                const qreal below = TimezonesContent::height - column.box.bottom();
                // 152 is the tallest column that still starts at the inset of 14. Whether a column
                // is taller depends on the fonts at hand, so the test accepts either case and
                // checks the position that belongs to it.
                if (column.box.height() > 152)
                    QVERIFY(std::fabs(above - below) < 0.01);
                else
                    QCOMPARE(above, 14.0);
                QCOMPARE(column.texts.front().box.top(), column.box.top());
                // The rule starts 2 points below the column's top, but never lower than 16: a
                // column that starts at 14 gives 16, and one that overflows and starts at 10 gives
                // 12.
                QCOMPARE(content.divider.top(), std::min(column.box.top(), 14.0) + 2);
            }
            // Both columns get one height even when their rows differ, so their tops and their
            // last lines stay level.
            QCOMPARE(content.columns[0].box.height(), content.columns[1].box.height());
        }
    }

    // Three hours are 10800 seconds, and the limit itself still counts as fresh; only an older
    // sample dims the column to 0.72. A sample dated after now, as can happen when two computers'
    // clocks disagree, has a negative age and is fresh too.
    void staleness_data()
    {
        QTest::addColumn<double>("age");
        QTest::addColumn<double>("opacity");
        QTest::newRow("fresh") << 600.0 << 1.0;
        QTest::newRow("exactly three hours") << 10800.0 << 1.0;
        QTest::newRow("one second more") << 10801.0 << 0.72;
        QTest::newRow("from the future") << -3600.0 << 1.0;
    }
    void staleness()
    {
        QFETCH(double, age);
        QFETCH(double, opacity);
        const auto content = build(with(both(), [&](auto &p) { p.here[PartnerID::b].weather->sampledAt = kNow - age; }));
        QCOMPARE(content.columns[1].opacity, opacity);
        QCOMPARE(content.columns[1].stale, opacity < 1);
        // Staleness belongs to one column. Mine keeps its sample of 600 seconds and stays at full
        // strength while theirs dims.
        QCOMPARE(content.columns[0].opacity, 1.0);
    }

    void skyLine_data()
    {
        QTest::addColumn<TemperatureUnit>("units");
        QTest::addColumn<double>("tempC");
        QTest::addColumn<QStringList>("readings");
        QTest::newRow("celsius leads") << TemperatureUnit::celsius << 20.0 << QStringList{"20°C", " / ", "68°F"};
        QTest::newRow("fahrenheit leads") << TemperatureUnit::fahrenheit << 20.0 << QStringList{"68°F", " / ", "20°C"};
        // Each unit is rounded from the exact temperature. 20.6 °C is 69.08 °F and shows 69,
        // whereas converting the already rounded 21 would give 69.8 and show 70.
        QTest::newRow("each rounded alone") << TemperatureUnit::celsius << 20.6 << QStringList{"21°C", " / ", "69°F"};
    }
    void skyLine()
    {
        QFETCH(TemperatureUnit, units);
        QFETCH(double, tempC);
        QFETCH(QStringList, readings);
        const auto left = build(with(both(), [&](auto &p) { p.here[PartnerID::a].weather->tempC = tempC; }), true, units).columns[0];
        QCOMPARE(textOf(left, Role::primary), readings[0]);
        QCOMPARE(textOf(left, Role::slash), readings[1]);
        QCOMPARE(textOf(left, Role::secondary), readings[2]);
        // The sky comes from the code 2 that both() sets, which this test leaves alone, so it is
        // the same cloud at every temperature.
        QVERIFY(left.sky == std::optional<Sky>(Sky::cloud));
        QCOMPARE(left.glyphBox.size(), QSizeF(40, 40));
        // The readings sit 4 points after the glyph, on one baseline with nothing between them.
        QCOMPARE(left.text(Role::primary)->box.left(), left.glyphBox.right() + 4);
        QCOMPARE(left.text(Role::slash)->box.left(), left.text(Role::primary)->box.right());
        QCOMPARE(left.text(Role::primary)->style.color, QColor(DS::ink));
        QCOMPARE(left.text(Role::slash)->style.color.alphaF(), DS::withOpacity(DS::ink, 0.35).alphaF());
    }

    // The readings stay inside their column: clear of the divider on the left, clear of the card's
    // edge on the right. Those that fit keep 22 points; the widest step down only as far as they
    // must, and all three pieces together.
    void readingsFitTheirColumn_data()
    {
        QTest::addColumn<TemperatureUnit>("units");
        QTest::addColumn<double>("mine");
        QTest::addColumn<double>("theirs");
        QTest::addColumn<bool>("smaller");
        QTest::newRow("mild") << TemperatureUnit::celsius << 20.0 << 5.0 << false;
        // These values make both rows wide: 41.2 °C is 106.16 °F and needs three digits, and -12.4
        // °C needs a sign. Both sides are expected to shrink here.
        QTest::newRow("extremes") << TemperatureUnit::celsius << -12.4 << 41.2 << true;
        QTest::newRow("extremes, fahrenheit first") << TemperatureUnit::fahrenheit << -12.4 << 41.2 << true;
    }
    void readingsFitTheirColumn()
    {
        QFETCH(TemperatureUnit, units);
        QFETCH(double, mine);
        QFETCH(double, theirs);
        QFETCH(bool, smaller);
        const auto content = build(with(both(), [&](auto &p) {
                                       p.here[PartnerID::a].weather->tempC = mine;
                                       p.here[PartnerID::b].weather->tempC = theirs;
                                   }),
                                   true, units);
        // The right limits of the two columns: 7 points before the divider for the left one and 11
        // before the card's edge for the right one. With the divider at 189.5, the left readings
        // must end by 182.5.
        const qreal edges[] = {content.divider.left() - 7, TimezonesContent::width - 11};
        for (int side = 0; side < 2; ++side) {
            const TimezonesContent::Column &column = content.columns[size_t(side)];
            const auto *primary = column.text(Role::primary);
            const auto *slash = column.text(Role::slash);
            const auto *secondary = column.text(Role::secondary);
            QVERIFY(primary && slash && secondary);
            QVERIFY2(secondary->box.right() <= edges[side] + 0.01,
                     qPrintable(QStringLiteral("%1 ends at %2, past %3").arg(secondary->text).arg(secondary->box.right()).arg(edges[side])));
            const qreal size = DS::logicalSize(primary->style.font);
            // The slash and the second reading are held to the size of the first, so a row that
            // shrinks does so as a whole. The accepted range runs from 19 up to just under 22,
            // since the exact step depends on the width of the fonts.
            QCOMPARE(DS::logicalSize(slash->style.font), size);
            QCOMPARE(DS::logicalSize(secondary->style.font), size);
            if (!smaller)
                QCOMPARE(size, 22.0);
            else
                QVERIFY2(size < 22 && size >= 19, qPrintable(QString::number(size)));
        }
    }

    void withoutWeather()
    {
        const auto right = build(with(both(), [](auto &p) { p.here[PartnerID::b].weather.reset(); })).columns[1];
        QVERIFY(!right.sky);
        QCOMPARE(textOf(right, Role::noTemperature), QStringLiteral("--°"));
        QCOMPARE(textOf(right, Role::primary), QStringLiteral("<none>"));
        QCOMPARE(textOf(right, Role::condition), QStringLiteral("no weather yet"));
        QCOMPARE(right.text(Role::condition)->style.color, DS::withOpacity(DS::inkMuted, 0.6));
        QCOMPARE(textOf(right, Role::high), QStringLiteral("<none>"));
        QCOMPARE(textOf(right, Role::low), QStringLiteral("<none>"));
        QVERIFY(!right.button);
        // The glyph's square is kept clear: the reading starts where it would after a glyph.
        QCOMPARE(right.text(Role::noTemperature)->box.left(), right.glyphBox.right() + 4);
    }

    void conditionWords()
    {
        const auto content = build(both());
        QCOMPARE(textOf(content.columns[0], Role::condition), QStringLiteral("some cloud"));
        QCOMPARE(textOf(content.columns[1], Role::condition), QStringLiteral("raining"));
        QCOMPARE(content.columns[0].text(Role::condition)->style.maxLines, 2);
    }

    void highAndLow_data()
    {
        QTest::addColumn<std::optional<double>>("hi");
        QTest::addColumn<std::optional<double>>("lo");
        QTest::addColumn<QStringList>("shown"); // in order, left to right
        // The values round to whole degrees, and -0.4 becomes a plain 0° without a minus sign. The
        // cells are written as full std::optional values because a row's cell must have exactly
        // the type of its column.
        QTest::newRow("both") << std::optional<double>(24.4) << std::optional<double>(-0.4) << QStringList{"high", "24°", "low", "0°"};
        QTest::newRow("only low, at the leading edge") << std::optional<double>() << std::optional<double>(3.5)
                                                        << QStringList{"low", "4°"};
        QTest::newRow("only high") << std::optional<double>(30.0) << std::optional<double>() << QStringList{"high", "30°"};
        QTest::newRow("neither") << std::optional<double>() << std::optional<double>() << QStringList{};
    }
    void highAndLow()
    {
        QFETCH(std::optional<double>, hi);
        QFETCH(std::optional<double>, lo);
        QFETCH(QStringList, shown);
        const auto left = build(with(both(), [&](auto &p) {
                                    p.here[PartnerID::a].weather->hiC = hi;
                                    p.here[PartnerID::a].weather->loC = lo;
                                })).columns[0];
        QStringList got;
        // Gathers the texts of this row in the order in which the column holds them, so the
        // comparison also proves the order. The pointers lead into left.texts, and left is a copy
        // that lives to the end of the test.
        std::vector<const TimezonesContent::Text *> row;
        for (const auto &t : left.texts) {
            if (t.role == Role::highLabel || t.role == Role::high || t.role == Role::lowLabel || t.role == Role::low) {
                got << t.text;
                row.push_back(&t);
            }
        }
        QCOMPARE(got, shown);
        if (row.empty())
            return;
        // Label and value come in pairs, so after the comparison above a row that isn't empty has
        // at least two entries. Whichever pair comes first starts at the column's edge: a lone low
        // doesn't leave room for the missing high. The 3 points separate a label from its value,
        // the 10 points one pair from the next.
        QCOMPARE(row.front()->box.left(), left.box.left());
        QCOMPARE(row[1]->box.left() - row[0]->box.right(), 3.0);
        if (row.size() == 4)
            QCOMPARE(row[2]->box.left() - row[1]->box.right(), 10.0);
        // Centred in the 15-point box that closes the column.
        for (const auto *t : row)
            QVERIFY(std::fabs(t->box.center().y() - (left.box.bottom() - 7.5)) < 0.01);
        QVERIFY(left.box.bottom() < TimezonesContent::height);
    }

    void emptyStates_data()
    {
        // Only two of the eight cases offer a button, closed and denied, and both need an editable
        // card, because there the user has something to do. The other cases explain the state in
        // the muted words of the condition line. The action travels as an int, which also leaves
        // room for -1.
        QTest::addColumn<LocationSharing>("sharing");
        QTest::addColumn<bool>("editable");
        QTest::addColumn<QString>("words");
        QTest::addColumn<int>("action"); // -1: no button
        QTest::newRow("closed, editable") << LocationSharing::closed << true << "let it see where you are" << int(Action::connect);
        QTest::newRow("closed") << LocationSharing::closed << false << "turn this on in the editor" << -1;
        QTest::newRow("asking, editable") << LocationSharing::asking << true << "asking the system…" << -1;
        QTest::newRow("asking") << LocationSharing::asking << false << "asking the system…" << -1;
        QTest::newRow("denied, editable") << LocationSharing::denied << true << "location is off · fix" << int(Action::openPrivacy);
        QTest::newRow("denied") << LocationSharing::denied << false << "location is off for this app" << -1;
        QTest::newRow("sharing, editable") << LocationSharing::sharing << true << "waiting for a fix" << -1;
        QTest::newRow("sharing") << LocationSharing::sharing << false << "waiting for a fix" << -1;
    }
    void emptyStates()
    {
        QFETCH(LocationSharing, sharing);
        QFETCH(bool, editable);
        QFETCH(QString, words);
        QFETCH(int, action);
        const auto left = build(with(both(), [&](auto &p) { p.here.clear(); p.locationSharing = sharing; }), editable).columns[0];
        if (action < 0) {
            QVERIFY(!left.button);
            QCOMPARE(textOf(left, Role::condition), words);
            QCOMPARE(left.text(Role::condition)->style.color, DS::withOpacity(DS::inkMuted, 0.6));
        } else {
            QVERIFY(left.button);
            QCOMPARE(int(left.button->action), action);
            QCOMPARE(left.button->title, words);
            // The button takes the place of the condition words, so a column shows one or the
            // other.
            QCOMPARE(textOf(left, Role::condition), QStringLiteral("<none>"));
            // The capsule: the face inset 10 left and right and 5 top and bottom.
            const QSizeF face = DS::textSize(words, left.button->style);
            QCOMPARE(left.button->box.size(), face + QSizeF(20, 10));
            QCOMPARE(left.button->box.left(), left.box.left());
        }
    }

    void theirEmptyStates()
    {
        auto presence = with(both(), [](auto &p) { p.here.clear(); });
        QCOMPARE(textOf(build(presence).columns[1], Role::condition), QStringLiteral("waiting for their computer"));
        // With a alone in the paired set, b has never joined, and the words change from waiting
        // for a known computer to not being connected.
        presence.paired = {PartnerID::a};
        QCOMPARE(textOf(build(presence).columns[1], Role::condition), QStringLiteral("not connected yet"));
        // Their column never offers a button, whatever this computer's sharing.
        presence.locationSharing = LocationSharing::denied;
        QVERIFY(!build(presence).columns[1].button);
    }

    // The ticks count from the moment the view was made, not from the full minute. The shown time
    // may therefore lag behind the wall clock by up to a minute, and date() stands still between
    // two ticks.
    void ticksEveryMinuteFromItsBirth()
    {
        Card card(with(both(), [](auto &p) { p.here.clear(); }));
        QCOMPARE(card.view->date(), kNow);
        QCOMPARE(textOf(card.left(), Role::time), QStringLiteral("13:00"));
        // Born twenty seconds past 13:00: the wall clock's 13:01 shows only at 13:01:20.
        card.clock.advance(59);
        QCOMPARE(card.view->date(), kNow);
        QCOMPARE(textOf(card.left(), Role::time), QStringLiteral("13:00"));
        card.clock.advance(1);
        QCOMPARE(card.view->date(), kNow + 60.0);
        QCOMPARE(textOf(card.left(), Role::time), QStringLiteral("13:01"));
        card.clock.advance(60 * 60);
        QCOMPARE(textOf(card.left(), Role::time), QStringLiteral("14:01"));
        // Plain ticks leave the generation alone; it counts the times the clock or the zone was
        // changed from outside.
        QCOMPARE(card.view->clockGeneration(), 0);
    }

    void clockSetRestartsTheSchedule()
    {
        // Without places my clock runs in the Card's own zone, Berlin, so the times below are kNow
        // plus one hour.
        Card card(with(both(), [](auto &p) { p.here.clear(); }));
        card.clock.advance(120);
        QCOMPARE(textOf(card.left(), Role::time), QStringLiteral("13:02"));
        // The clock is set back an hour and a half-minute; the card shows it at once.
        card.clock.setNow(kNow + 120.0 - 3630.0);
        QCOMPARE(textOf(card.left(), Role::time), QStringLiteral("13:02")); // nothing told it yet
        card.events.setClock();
        QCOMPARE(card.view->clockGeneration(), 1);
        QCOMPARE(card.view->date(), kNow + 120.0 - 3630.0);
        QCOMPARE(textOf(card.left(), Role::time), QStringLiteral("12:01"));
        // It ticks every 60 s from that moment (12:01:50), not from the old schedule.
        card.clock.advance(9);
        QCOMPARE(textOf(card.left(), Role::time), QStringLiteral("12:01"));
        // Together with the 9 seconds before, this makes the 60 since the clock was set. The date
        // becomes 12:02:50, a minute after the new start at 12:01:50.
        card.clock.advance(51);
        QCOMPARE(card.view->date(), kNow + 120.0 - 3630.0 + 60.0);
        QCOMPARE(textOf(card.left(), Role::time), QStringLiteral("12:02"));
    }

    void zoneChangeMovesMyClockAtOnce()
    {
        Card card(with(both(), [](auto &p) { p.here.clear(); }));
        QCOMPARE(textOf(card.left(), Role::zone), QStringLiteral("CET"));
        // India is five and a half hours ahead of UTC, so 12:00 UTC reads 17:30. The half hour
        // shows that the minutes are worked out anew as well. Assigning the zone tells the view
        // nothing; the event on the next line does.
        card.localZone = QTimeZone("Asia/Kolkata");
        card.events.changeZone();
        QCOMPARE(card.view->clockGeneration(), 1);
        QCOMPARE(textOf(card.left(), Role::time), QStringLiteral("17:30"));
        QCOMPARE(textOf(card.left(), Role::zone), QStringLiteral("IST"));
        // Theirs, without a place, stays without a clock.
        QCOMPARE(textOf(card.right(), Role::noClock), QStringLiteral("--:--"));
    }

    void tickThatChangesNothingRepaintsNothing()
    {
        // Without any zone there is no clock to move: a tick builds the same content.
        Card card(with(both(), [](auto &p) { p.here.clear(); }));
        card.localZone = QTimeZone();
        // Set again so that the view asks for the zone at once; the changed member alone would go
        // unnoticed until something else made it rebuild.
        card.view->setLocalZone([&card] { return card.localZone; });
        QCOMPARE(textOf(card.left(), Role::noClock), QStringLiteral("--:--"));
        const QImage before = paintView(*card.view);
        const QImage *picture = nullptr;
        Q_UNUSED(picture);
        // A copy, so that the tick below can't change what the later content is compared with.
        const TimezonesContent content = card.view->content();
        card.clock.advance(60);
        QCOMPARE(card.view->date(), kNow + 60.0);
        QCOMPARE(card.view->content(), content);
        // The pictures must be equal to the bit, with no tolerance, since nothing had to be drawn
        // anew.
        QCOMPARE(paintView(*card.view), before);
    }

    void keptPictureMatchesDirectDrawing_data()
    {
        QTest::addColumn<BoardPresence>("presence");
        QTest::addColumn<qreal>("dpr");
        // The ratio column is a qreal, so the number is wrapped: a bare 1 would be an int, and
        // QTest stops on a cell whose type differs from its column's.
        QTest::newRow("both full at 1x") << both() << qreal(1);
        QTest::newRow("both full at 2x") << both() << qreal(2);
        QTest::newRow("stale column") << with(both(), [](auto &p) { p.here[PartnerID::b].weather->sampledAt = kNow - 20000.0; })
                                      << qreal(2);
        QTest::newRow("empty states with a button") << with(both(), [](auto &p) { p.here.clear(); }) << qreal(2);
    }
    void keptPictureMatchesDirectDrawing()
    {
        QFETCH(BoardPresence, presence);
        QFETCH(qreal, dpr);
        Card card(presence);
        const QImage kept = paintView(*card.view, dpr);
        // The kept picture and the direct drawing may round differently where layers are blended,
        // so up to 8 steps of 255 per channel pass. A missing or shifted text would differ by far
        // more.
        QVERIFY(largestDifference(kept, paintDirect(card.view->content(), dpr)) <= 8);
        // After a minute the kept picture shows the new clocks.
        card.clock.advance(60);
        QVERIFY(largestDifference(paintView(*card.view, dpr), paintDirect(card.view->content(), dpr)) <= 8);
        // Proves that the comparison above wasn't made with an unchanged picture. Each row has a
        // clock that moves, also the one without places, where mine runs in the Card's zone.
        QVERIFY(largestDifference(paintView(*card.view, dpr), kept) > 64);
    }

    void minuteThatWidensTheClock()
    {
        // 9:59 am becomes 10:00 am in the 12-hour habit: the meridiem and zone move right, and the
        // kept picture must not keep the old ones.
        Card card(with(both(), [](auto &p) { p.here[PartnerID::a].tz = QStringLiteral("America/Sao_Paulo"); }), true, kUS);
        // São Paulo is three hours behind UTC, so kNow reads 9:00 there, and 59 minutes later it
        // is 9:59 with one digit for the hour.
        QCOMPARE(textOf(card.left(), Role::time), QStringLiteral("9:00"));
        card.clock.advance(59 * 60);
        QCOMPARE(textOf(card.left(), Role::time), QStringLiteral("9:59"));
        // Painting here is part of the case: it leaves the view with a picture of the narrow time,
        // which the next tick has to replace.
        QVERIFY(largestDifference(paintView(*card.view, 2), paintDirect(card.view->content(), 2)) <= 8);
        card.clock.advance(60);
        QCOMPARE(textOf(card.left(), Role::time), QStringLiteral("10:00"));
        QVERIFY(largestDifference(paintView(*card.view, 2), paintDirect(card.view->content(), 2)) <= 8);
    }

    void pixels()
    {
        Card card(with(both(), [](auto &p) {
            p.here[PartnerID::a].weather->code = 0; // a clear sun on the left
            p.here[PartnerID::b].weather->code = 0;
            p.here[PartnerID::b].weather->sampledAt = kNow - 20000.0; // and a dimmed one on the right
        }));
        const QImage image = paintView(*card.view, 2);
        // Takes card points and reads the pixel at twice that position, as the image is painted at
        // 2x. A quarter point thus falls into the very first pixel.
        const auto pixel = [&](qreal x, qreal y) { return image.pixelColor(int(x * 2), int(y * 2)); };
        // Paper near the top, under the white sheen; transparent outside the rounded corner.
        const QColor paper = pixel(100, 8);
        QVERIFY(paper.red() >= 0xFD && paper.green() >= 0xFC && paper.blue() >= 0xF7);
        QCOMPARE(pixel(0.25, 0.25).alpha(), 0);
        // The edge in cream.
        const QColor edge = pixel(100, 0.25);
        QVERIFY(std::abs(edge.red() - Paper::creamEdge.red()) < 24 && std::abs(edge.blue() - Paper::creamEdge.blue()) < 24);
        // The divider: a dash, then a gap, down the rule at x 189.5.
        // 26 dashes of 3 with gaps of 3 are 153 points, centred on the 148-point rule.
        const QRectF rule = card.view->content().divider;
        QCOMPARE(rule.height(), 148.0);
        QCOMPARE(rule.left(), 189.5);
        // The dashes overhang the rule by 2.5 points at each end, since (148 - 153) / 2 is -2.5.
        // One dash and gap take 6 points, so the third dash starts 12 further on, 9.5 below the
        // rule's top. Its middle is 1.5 into it, and the middle of the gap that follows is 4.5.
        const qreal third = rule.top() + (rule.height() - 153) / 2 + 2 * 6;
        const QColor dash = pixel(190, third + 1.5);
        const QColor gap = pixel(190, third + 4.5);
        QVERIFY2(dash.red() < gap.red() - 20, qPrintable(dash.name() + " " + gap.name()));
        // The clear glyph's sun at full strength on the left, dimmed to 0.72 on the right.
        const auto sunCentre = [](const TimezonesContent::Column &c) {
            return c.glyphBox.topLeft() + QPointF(33.2, 33.6) * (40.0 / 64);
        };
        const QPointF l = sunCentre(card.left());
        const QPointF r = sunCentre(card.right());
        const QColor bright = pixel(l.x(), l.y());
        const QColor dim = pixel(r.x(), r.y());
        QVERIFY2(std::abs(bright.blue() - Paper::sunYellow.blue()) <= 4, qPrintable(bright.name()));
        // Yellow has little blue and the paper a lot, so dimming shows best in that channel: at
        // 0.72 the paper supplies the remaining 0.28 and lifts the blue.
        QVERIFY2(dim.blue() > bright.blue() + 20, qPrintable(dim.name())); // mixed toward the paper
        // Ink of the name on the left, in taupe.
        const auto *name = card.left().text(Role::name);
        bool taupe = false;
        // Where the strokes lie depends on the font, so the line through the middle of the name is
        // searched in steps of half a point, one pixel at 2x, until a pixel comes close to the ink
        // colour.
        for (qreal x = name->box.left(); x < name->box.right() && !taupe; x += 0.5) {
            const QColor c = pixel(x, name->box.center().y());
            taupe = std::abs(c.red() - DS::taupe.red()) < 10 && std::abs(c.blue() - DS::taupe.blue()) < 10;
        }
        QVERIFY(taupe);
    }

    void buttonClicksOnceAndHovers()
    {
        Card card(with(both(), [](auto &p) { p.here.clear(); }));
        QGraphicsScene scene;
        scene.addItem(card.view.get());
        // A copy, because the button belongs to content that is built anew when the inputs change
        // further down.
        const auto button = *card.left().button;
        QCOMPARE(button.action, Action::connect);

        send(scene, card.view.get(), QEvent::GraphicsSceneHoverMove, button.box.center());
        QVERIFY(card.view->isHovering());
        QCOMPARE(card.view->buttonScaleValue().target(), 1.04);
        // Jumps to the end of the animation instead of waiting for it. The target changes as soon
        // as the pointer enters, the scale itself only as the animation runs.
        card.view->buttonScaleValue().animation().setCurrentTime(card.view->buttonScaleValue().animation().duration());
        QCOMPARE(card.view->buttonScale(), 1.04);
        send(scene, card.view.get(), QEvent::GraphicsSceneHoverMove, QPointF(300, 20));
        QVERIFY(!card.view->isHovering());
        QCOMPARE(card.view->buttonScaleValue().target(), 1.0);

        send(scene, card.view.get(), QEvent::GraphicsSceneMousePress, button.box.center());
        send(scene, card.view.get(), QEvent::GraphicsSceneMouseRelease, button.box.center());
        QCOMPARE(card.connects, 1);
        QCOMPARE(card.privacy, 0);

        // A press beside the button is not the card's to take.
        QGraphicsSceneMouseEvent press(QEvent::GraphicsSceneMousePress);
        press.setPos(QPointF(300, 100));
        press.setButton(Qt::LeftButton);
        press.setAccepted(true);
        scene.sendEvent(card.view.get(), &press);
        QVERIFY(!press.isAccepted());
        send(scene, card.view.get(), QEvent::GraphicsSceneMouseRelease, QPointF(300, 100));
        QCOMPARE(card.connects, 1);

        // Denied: the other button, the other action.
        card.view->setInputs(card.inputs(with(both(), [](auto &p) { p.here.clear(); p.locationSharing = LocationSharing::denied; }), true));
        const auto fix = *card.left().button;
        send(scene, card.view.get(), QEvent::GraphicsSceneMousePress, fix.box.center());
        send(scene, card.view.get(), QEvent::GraphicsSceneMouseRelease, fix.box.center());
        QCOMPARE(card.privacy, 1);
        QCOMPARE(card.connects, 1);
        // A scene deletes the items it still holds, and the Card's unique_ptr owns the view as
        // well. The scene is destroyed first, so the view has to be taken out before the test
        // ends, or it would be deleted twice.
        scene.removeItem(card.view.get());
    }

    void notEditableOffersNoButton()
    {
        Card card(with(both(), [](auto &p) { p.here.clear(); }), false);
        QVERIFY(!card.left().button);
        QGraphicsScene scene;
        scene.addItem(card.view.get());
        // A point in the left half, well before the divider. With no button in the content there
        // is nothing to hover, so the pointer must leave the view unmoved.
        send(scene, card.view.get(), QEvent::GraphicsSceneHoverMove, QPointF(60, 120));
        QVERIFY(!card.view->isHovering());
        scene.removeItem(card.view.get());
    }

    // The arrow is designed on a square of 16, and u is the size of one design unit: the smaller
    // side divided by 16. A frame of 10 gives 0.625, which puts the first corner at (1.5625,
    // 4.75), and 64 × 32 gives 2. The rectangle's own position isn't added, so the caller has to
    // move the painter or the path.
    void hereArrow_data()
    {
        QTest::addColumn<QRectF>("rect");
        QTest::addColumn<qreal>("u");
        QTest::newRow("the card's 10-point frame") << QRectF(0, 0, 10, 10) << qreal(10.0 / 16);
        QTest::newRow("the smaller side counts") << QRectF(0, 0, 64, 32) << qreal(2);
        QTest::newRow("from the shape's own origin") << QRectF(5, 7, 16, 16) << qreal(1);
    }
    void hereArrow()
    {
        QFETCH(QRectF, rect);
        QFETCH(qreal, u);
        const QPainterPath path = HereArrow::path(rect);
        const QList<QPointF> expected{{2.5 * u, 7.6 * u}, {13.4 * u, 2.8 * u}, {9.6 * u, 14 * u}, {7.3 * u, 8.8 * u}, {2.5 * u, 7.6 * u}};
        // One move, three lines and the closing line back to the first corner, which is why the
        // expected list ends with the point it starts with.
        QCOMPARE(path.elementCount(), 5); // closed back to its start
        for (int i = 0; i < 5; ++i) {
            const QPainterPath::Element e = path.elementAt(i);
            QVERIFY(std::fabs(e.x - expected[i].x()) < 1e-9 && std::fabs(e.y - expected[i].y()) < 1e-9);
        }
    }

    void listensOnlyWhileAlive()
    {
        test::FakeClockEvents events;
        test::FakeViewClock clock{kNow};
        BoardEnvironment environment;
        environment.clock = &clock;
        {
            TimezonesView view({TimezonesPayload{}, both(), true, {}, {}}, environment, &events);
            QCOMPARE(events.listeners(), 2);
        }
        QCOMPARE(events.listeners(), 0);
        events.setClock(); // nothing left to reach

        // Without events of its own a card listens to the system's, shared by every card.
        TimezonesView shared({TimezonesPayload{}, both(), true, {}, {}}, environment);
        QVERIFY(TimezonesView::systemClockEvents().isAvailable());
        // The shared events are a child of the application object, so they end with it and not
        // with the first card that used them.
        QCOMPARE(TimezonesView::systemClockEvents().parent(), QCoreApplication::instance());
        QCOMPARE(shared.clockGeneration(), 0);
    }
};

// Supplies main with the application object that text measuring, painting and the shared clock
// events need. The class with Q_OBJECT stands in a .cpp file, so its generated moc code is
// included below, after the class is complete.
QTEST_MAIN(TestTimezonesView)
#include "tst_timezonesview.moc"
