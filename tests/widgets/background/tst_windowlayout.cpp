/*
 * Builds window layouts from a backdrop size, the two partners' places and a window style, then
 * checks the rectangles, panes, uniform lists and light that come out. The helpers make the
 * inputs: places on the globe, a presence with either partner missing, a style with chosen bars,
 * and one fixed light. Expected numbers are worked out by hand, mostly for a 1600 by 1000
 * backdrop, where one unit is one point. Each layout is built fresh inside its test, so the tests
 * share only constants and may run in any order.
 */
#include "widgets/background/WindowLayout.h"

#include "support/PlaceSamples.h"

#include <QTest>

#include <cmath>

using namespace plinket;
using Kind = WindowLayoutPaneContent::Kind;
using Edge = WindowLayoutPane::CaptionEdge;

Q_DECLARE_METATYPE(plinket::BoardPresence)
Q_DECLARE_METATYPE(plinket::DS::Window::Style)

namespace {

Here at(double lat, double lon) { return test::hereAt(lat, lon); }

// A partner without a place gets no entry in the map at all, so callers may look up only someone
// they know is placed.
BoardPresence places(std::optional<Here> a, std::optional<Here> b)
{
    BoardPresence p = BoardPresence::empty();
    p.me = PartnerID::a;
    if (a)
        p.here[PartnerID::a] = *a;
    if (b)
        p.here[PartnerID::b] = *b;
    return p;
}

// The latitude due north of (0, 0) at the edge of togetherness: within 3000 m, the next double
// beyond.
double edgeNorth()
{
    // Bisection that keeps lo together with (0, 0) and hi apart from it; one degree of latitude is
    // about 111 km, far beyond the limit. The loop ends when no double lies between the two, so
    // the result is the last latitude still together and its next neighbour is already apart.
    double lo = 0, hi = 1;
    for (;;) {
        const double mid = lo + (hi - lo) / 2;
        if (mid == lo || mid == hi)
            return lo;
        (CityViewKey::areTogether(at(0, 0), at(mid, 0)) ? lo : hi) = mid;
    }
}

// Starts from cream so that everything but the bars keeps real values. Rows are fractions of the
// glass height measured from its top; columns counts the lights across one glass, not the bars.
DS::Window::Style custom(QList<qreal> rows, int columns)
{
    DS::Window::Style style = DS::Window::Style::cream();
    style.id = QStringLiteral("custom");
    style.rows = std::move(rows);
    style.columns = columns;
    return style;
}

bool close(double a, double b) { return std::fabs(a - b) < 1e-4; }

void compareRect(const QRectF &got, double left, double top, double right, double bottom)
{
    // Left and right swap when the width is negative, so expected edges are given in ascending
    // order even for glass that came out inverted.
    const QRectF r = got.normalized();
    // A failure marks the test as failed but returns only from this helper; the caller's later
    // checks still run.
    QVERIFY2(close(r.left(), left) && close(r.top(), top) && close(r.right(), right) && close(r.bottom(), bottom),
             qPrintable(QStringLiteral("%1 %2 %3 %4").arg(r.left()).arg(r.top()).arg(r.right()).arg(r.bottom())));
}

// The numbers differ from each other so that swapped sides or shifted positions show up in the
// uniform lists.
const WindowLight kLight{RoomLight{{0.1f, 0.2f, 0.3f}, 0.25f}, RoomLight{{0.4f, 0.5f, 0.6f}, 0.75f}, 0.125};

} // namespace

// Qt Test runs the private slots; one with a partner named with _data runs once per row, and
// QFETCH reads that row's columns by name.
class TestWindowLayout : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void unit_data()
    {
        QTest::addColumn<QSizeF>("size");
        QTest::addColumn<qreal>("unit");
        QTest::newRow("1000 high") << QSizeF(1600, 1000) << qreal(1);
        QTest::newRow("width does not count") << QSizeF(50, 1000) << qreal(1);
        QTest::newRow("500 high") << QSizeF(3000, 500) << qreal(0.5);
        QTest::newRow("300 high") << QSizeF(800, 300) << qreal(0.3);
        // 200 / 1000 would be 0.2, which the floor raises to 0.3.
        QTest::newRow("200 high floors at 0.3") << QSizeF(800, 200) << qreal(0.3);
    }
    void unit()
    {
        QFETCH(QSizeF, size);
        QFETCH(qreal, unit);
        QCOMPARE(WindowLayout(size, places({}, {}), DS::Window::Style::cream()).unit, unit);
    }

    void geometry()
    {
        const WindowLayout cream({1600, 1000}, places({}, {}), DS::Window::Style::cream());
        // Gap 1.1, half seam 0.4; sashes from y 51.1, 895.8 high.
        compareRect(cream.sashes[0], 35.1, 51.1, 799.6, 946.9);
        // The right sash mirrors the left about x 800: 1600 - 799.6 = 800.4 and 1600 - 35.1 =
        // 1564.9.
        compareRect(cream.sashes[1], 800.4, 51.1, 1564.9, 946.9);
        // Stile 26 outside, meeting stile 21 inside, rails 26 and 36.
        compareRect(cream.glass[0], 61.1, 77.1, 778.6, 910.9);
        compareRect(cream.glass[1], 821.4, 77.1, 1538.9, 910.9);
        QCOMPARE(cream.rows.size(), size_t(1));
        // The single row sits at 0.3 of the glass height: 77.1 + 250.14 = 327.24.
        QVERIFY(close(cream.rows[0], 77.1 + 0.3 * 833.8));
        // A glass of n columns has n - 1 bars, so one column leaves the list empty.
        QVERIFY(cream.columns[0].empty() && cream.columns[1].empty());
        QCOMPARE(cream.bar, 16.0);
        QVERIFY(close(cream.fastenerY, 77.1 + 833.8 / 2));

        // Sage: two columns a sash, a 15-point bar; at half height everything halves.
        const WindowLayout sage({1600, 500}, places({}, {}), DS::Window::Style::sage());
        QCOMPARE(sage.unit, 0.5);
        QCOMPARE(sage.bar, 7.5);
        // Unit 0.5 halves the gap, margins, stiles and rails, but the seam stays at half the
        // backdrop's width, 800. The glass runs from 30.55 to 789.3 across and from 38.55 to
        // 455.45 down.
        compareRect(sage.glass[0], 0.55 + 17 + 13, 0.55 + 25 + 13, 800 - 0.2 - 10.5, 500 - 26 - 0.55 - 18);
        QCOMPARE(sage.columns[0].size(), size_t(1));
        QCOMPARE(sage.columns[1].size(), size_t(1));
        QVERIFY(close(sage.columns[0][0], (30.55 + 789.3) / 2));
        const QRectF right = sage.glass[1].normalized();
        QVERIFY(close(sage.columns[1][0], right.left() + right.width() / 2));
    }

    void narrowBackdropReadsStandardised()
    {
        // 50 wide: the sashes and glass come out with negative widths and read standardised.
        const WindowLayout narrow({50, 1000}, places({}, {}), DS::Window::Style::cream());
        QVERIFY(narrow.glass[0].width() < 0);
        // The left sash runs from 35.1 to 24.6 and is put in order before the stiles come off:
        // 24.6 + 26 = 50.6 and 35.1 - 21 = 14.1, hence the negative width.
        compareRect(narrow.glass[0], 14.1, 77.1, 50.6, 910.9);
        compareRect(narrow.glass[1], -0.6, 77.1, 35.9, 910.9);
        // Each pane is its glass clipped to the backdrop.
        QCOMPARE(narrow.panes.size(), size_t(2));
        // Clipping cuts 50.6 to 50 here and raises -0.6 to 0 on the other side. The two panes
        // overlap at this width.
        compareRect(narrow.panes[0].rect, 14.1, 77.1, 50, 910.9);
        compareRect(narrow.panes[1].rect, 0, 77.1, 35.9, 910.9);
        const auto frame = narrow.frameUniforms(kLight);
        // The uniforms carry the glass in ascending order but not clipped: 50.6 stays, past the
        // backdrop's edge at 50.
        QVERIFY(close(frame[1], 14.1) && close(frame[3], 50.6));
    }

    void panes_data()
    {
        QTest::addColumn<BoardPresence>("presence");
        QTest::addColumn<QStringList>("ids");
        QTest::addColumn<QList<int>>("kinds");   // Kind per pane
        QTest::addColumn<QList<int>>("headings"); // the view key's heading, -1 for a curtain
        const double edge = edgeNorth();
        // The partner further west gets the left pane, and each view faces the other. At 40 north
        // the great circle to a point 6 degrees east sets off about 3 × sin 40° = 2 degrees north
        // of east, so 88, and its mirror is 360 - 88 = 272.
        QTest::newRow("far apart, a west") << places(at(40, -3), at(40, 3)) << QStringList{"a", "b"}
                                           << QList<int>{int(Kind::view), int(Kind::view)} << QList<int>{88, 272};
        QTest::newRow("b west of a") << places(at(40, 3), at(40, -3)) << QStringList{"b", "a"}
                                     << QList<int>{int(Kind::view), int(Kind::view)} << QList<int>{88, 272};
        // Neither is further west, so a comes first; a is in the north and looks south, b looks
        // north.
        QTest::newRow("same longitude, far apart") << places(at(10, 5), at(-10, 5)) << QStringList{"a", "b"}
                                                   << QList<int>{int(Kind::view), int(Kind::view)} << QList<int>{180, 0};
        // With someone missing, a keeps the left pane and b the right whatever the longitude. A
        // lone place has nobody to face and takes the heading 250.
        QTest::newRow("only b") << places({}, at(40, -3)) << QStringList{"a", "b"}
                                << QList<int>{int(Kind::curtain), int(Kind::view)} << QList<int>{-1, 250};
        QTest::newRow("only a, east") << places(at(40, 30), {}) << QStringList{"a", "b"}
                                      << QList<int>{int(Kind::view), int(Kind::curtain)} << QList<int>{250, -1};
        QTest::newRow("nobody") << places({}, {}) << QStringList{"a", "b"}
                                << QList<int>{int(Kind::curtain), int(Kind::curtain)} << QList<int>{-1, -1};
        // One double beyond the last latitude that counts as together is enough to split the
        // window into two panes.
        QTest::newRow("just past 3000 m") << places(at(0, 0), at(std::nextafter(edge, 1.0), 0)) << QStringList{"a", "b"}
                                          << QList<int>{int(Kind::view), int(Kind::view)} << QList<int>{0, 180};
    }
    void panes()
    {
        QFETCH(BoardPresence, presence);
        QFETCH(QStringList, ids);
        QFETCH(QList<int>, kinds);
        QFETCH(QList<int>, headings);
        const WindowLayout layout({1600, 1000}, presence, DS::Window::Style::cream());
        QCOMPARE(layout.panes.size(), size_t(2));
        for (int i = 0; i < 2; ++i) {
            const WindowLayoutPane &pane = layout.panes[size_t(i)];
            QCOMPARE(pane.id, ids[i]);
            QVERIFY(!pane.isWhole);
            // Captions stand at the outer edges, away from the seam.
            QVERIFY(pane.captionEdge == (i == 0 ? Edge::leading : Edge::trailing));
            // Nothing is clipped at this size, so a pane equals its glass.
            QVERIFY(pane.rect == layout.glass[size_t(i)].normalized());
            QCOMPARE(int(pane.content.kind), kinds[i]);
            QCOMPARE(toString(pane.content.person), ids[i]);
            if (pane.content.kind == Kind::view) {
                // Looked up only for a view, since a curtain's person has no entry.
                const Here &h = presence.here.at(pane.content.person);
                QVERIFY(pane.content.here == h);
                QCOMPARE(pane.content.key->heading, headings[i]);
                QVERIFY(!pane.content.key->wide);
                QCOMPARE(pane.content.key->lat, h.lat);
            } else {
                QVERIFY(!pane.content.here && !pane.content.key);
            }
        }
    }

    void togetherIsOneWholePane_data()
    {
        QTest::addColumn<BoardPresence>("presence");
        QTest::addColumn<QString>("shown"); // whose place the whole pane shows
        const double edge = edgeNorth();
        QTest::newRow("exactly at the edge") << places(at(0, 0), at(edge, 0)) << "a";
        // At the equator 0.01 degrees is about 1.1 km, well within the limit; the whole pane then
        // shows the place further west, and a on a tie.
        QTest::newRow("b west") << places(at(0, 0.01), at(0, 0)) << "b";
        QTest::newRow("a west") << places(at(0, 0), at(0, 0.01)) << "a";
        QTest::newRow("same spot: a") << places(at(5, 5), at(5, 5)) << "a";
    }
    void togetherIsOneWholePane()
    {
        QFETCH(BoardPresence, presence);
        QFETCH(QString, shown);
        const WindowLayout layout({1600, 1000}, presence, DS::Window::Style::cream());
        QCOMPARE(layout.panes.size(), size_t(1));
        const WindowLayoutPane &pane = layout.panes[0];
        QCOMPARE(pane.id, QStringLiteral("whole"));
        QVERIFY(pane.isWhole);
        QVERIFY(pane.captionEdge == Edge::leading);
        // The pane reaches from the left glass's outer edge to the right glass's outer edge,
        // across the seam and both meeting stiles.
        compareRect(pane.rect, 61.1, 77.1, 1538.9, 910.9);
        QVERIFY(pane.content.kind == Kind::view);
        QCOMPARE(toString(pane.content.person), shown);
        const Here &h = presence.here.at(pane.content.person);
        QVERIFY(pane.content.here == h);
        QVERIFY(*pane.content.key == CityViewKey(h.lat, h.lon, 250, true));
        // One pane: the same light on both sides.
        const WindowLight light(layout, presence, Date(1'700'000'000), QTimeZone::utc());
        QCOMPARE(light.left, light.right);
    }

    void frameUniforms_data()
    {
        QTest::addColumn<DS::Window::Style>("style");
        QTest::addColumn<QList<float>>("rowsAndColumns"); // indices 18 to 24
        // Rows and columns fill seven fixed positions: three rows, then two column bars for each
        // glass. Unfilled ones hold this marker so that later positions don't shift.
        const float x = WindowLayout::absent;
        const float row = float(77.1 + 0.3 * 833.8);
        QTest::newRow("cream") << DS::Window::Style::cream() << QList<float>{row, x, x, x, x, x, x};
        QTest::newRow("sage: a bar down each glass")
            << DS::Window::Style::sage() << QList<float>{row, x, x, float(61.1 + 717.5 / 2), x, float(821.4 + 717.5 / 2), x};
        QTest::newRow("no rows, one column") << custom({}, 1) << QList<float>{x, x, x, x, x, x, x};
        // The row at 0.4 is dropped. A glass is 717.5 wide, so three columns put the left bars at
        // 61.1 + 239.17 = 300.27 and at 539.43.
        QTest::newRow("four rows send three, three columns")
            << custom({0.1, 0.2, 0.3, 0.4}, 3)
            << QList<float>{float(77.1 + 83.38), float(77.1 + 166.76), float(77.1 + 250.14), float(61.1 + 717.5 / 3),
                            float(61.1 + 2 * 717.5 / 3), float(821.4 + 717.5 / 3), float(821.4 + 2 * 717.5 / 3)};
    }
    void frameUniforms()
    {
        QFETCH(DS::Window::Style, style);
        QFETCH(QList<float>, rowsAndColumns);
        const WindowLayout layout({1600, 1000}, places({}, {}), style);
        const std::vector<float> v = layout.frameUniforms(kLight);
        QCOMPARE(v.size(), size_t(43));
        // The unit, then both glasses and both sashes, left one first, each as left, top, right,
        // bottom.
        const QList<float> head{1, 61.1f, 77.1f, 778.6f, 910.9f, 821.4f, 77.1f, 1538.9f, 910.9f,
                                35.1f, 51.1f, 799.6f, 946.9f, 800.4f, 51.1f, 1564.9f, 946.9f};
        for (int i = 0; i < head.size(); ++i)
            QVERIFY2(close(v[size_t(i)], head[i]), qPrintable(QStringLiteral("index %1: %2").arg(i).arg(v[size_t(i)])));
        // The unit is 1 here, so the style's own sizes are expected unscaled.
        QCOMPARE(v[17], float(style.bar));
        for (int i = 0; i < 7; ++i)
            QVERIFY2(close(v[size_t(18 + i)], rowsAndColumns[i]), qPrintable(QStringLiteral("index %1: %2").arg(18 + i).arg(v[size_t(18 + i)])));
        QCOMPARE(v[25], float(style.ovolo));
        QCOMPARE(v[26], 4.5f);
        QCOMPARE(v[27], 1.1f);
        QCOMPARE(v[28], 0.125f);
        // Both colours come first, left then right, followed by the two second members, rather
        // than one light after the other.
        QCOMPARE((std::vector<float>(v.begin() + 29, v.begin() + 37)), (std::vector<float>{0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f, 0.25f, 0.75f}));
        QCOMPARE(v[37], 7.3f);
        QCOMPARE(v[38], DS::Window::material(style.finish));
        QCOMPARE(v[39], float(style.warmth));
        QCOMPARE(v[40], float(style.fade));
        QCOMPARE(v[41], 1.0f);
        QVERIFY(close(v[42], 77.1 + 833.8 / 2));
    }

    void oakIsWood()
    {
        const WindowLayout oak({1600, 1000}, places({}, {}), DS::Window::Style::oak());
        QCOMPARE(oak.frameUniforms(kLight)[38], 1.0f);
        // Index 17 is the bar width, which for oak happens to be 17 as well.
        QCOMPARE(oak.frameUniforms(kLight)[17], 17.0f);
    }

    void curtainUniforms()
    {
        const WindowLayout layout({1600, 1000}, places({}, {}), DS::Window::Style::sage());
        const auto left = layout.curtainUniforms(0, kLight, 0);
        const auto right = layout.curtainUniforms(1, kLight, 752);
        QCOMPARE(left.size(), size_t(18));
        QCOMPARE(right.size(), size_t(18));
        const std::vector<float> common{0.125f, 0.96f, 0.94f, 0.90f, 0.875f, 0.5f};
        // Positions 1 and 2 bound this side's half of the backdrop, and position 4 is 1 on the
        // left and -1 on the right.
        QCOMPARE((std::vector<float>(left.begin(), left.begin() + 7)), (std::vector<float>{1, 0, 800, 800, 1, 0, 0}));
        QCOMPARE((std::vector<float>(right.begin(), right.begin() + 7)), (std::vector<float>{1, 800, 1600, 800, -1, 0, 0}));
        QCOMPARE((std::vector<float>(left.begin() + 7, left.begin() + 13)), common);
        QCOMPARE((std::vector<float>(right.begin() + 7, right.begin() + 13)), common);
        // The sash's foot plus 6 units.
        QVERIFY(close(left[13], 946.9 + 6));
        QVERIFY(close(right[13], 946.9 + 6));
        QCOMPARE(left[14], float(DS::Window::Style::sage().warmth));
        QCOMPARE(left[15], float(DS::Window::Style::sage().fade));
        // This value depends on the side, so two curtains under the same light still differ.
        QCOMPARE(left[16], 3.1f);
        QCOMPARE(right[16], 5.7f);
        QCOMPARE(left[17], 0.0f);
        // The last argument is passed on unchanged as the final value.
        QCOMPARE(right[17], 752.0f);
    }

    void windowLight()
    {
        // Two curtains: each lets in the warm white, daylight as the lamp is off. This computer's
        // zone sets the lamp: 20:00 in UTC is lamp time.
        const BoardPresence nobody = places({}, {});
        const WindowLayout curtains({1600, 1000}, nobody, DS::Window::Style::cream());
        // Drops the seconds since midnight UTC, 80000 of them, and adds 20 hours: 1699920000 +
        // 72000 = 1699992000.
        const Date evening(1'700'000'000 - (1'700'000'000 % 86400) + 20 * 3600);
        const WindowLight light(curtains, nobody, evening, QTimeZone::utc());
        QCOMPARE(light.lamp, 1.0);
        QCOMPARE(light.left, RoomLight::throughCurtain(1.0));
        QCOMPARE(light.right, RoomLight::throughCurtain(1.0));

        // A view on the right: its light is the place's, not the curtain's.
        const BoardPresence one = places({}, at(-33.9, 151.2));
        const WindowLayout mixed({1600, 1000}, one, DS::Window::Style::cream());
        const WindowLight mixedLight(mixed, one, evening, QTimeZone::utc());
        QCOMPARE(mixedLight.left, RoomLight::throughCurtain(mixedLight.lamp));
        // The instant is the same for both sides, but at 151.2 east the sun is about ten hours
        // ahead of UTC, so there it is around six in the morning.
        QCOMPARE(mixedLight.right, RoomLight::throughView(at(-33.9, 151.2), evening));
    }
};

// The guiless main starts only a core application, so the test needs no display. The moc include
// has to follow because the Q_OBJECT class is declared in this source file.
QTEST_GUILESS_MAIN(TestWindowLayout)
#include "tst_windowlayout.moc"
