// The footer's presence pill over a real app model: which line it tells in each state of the pair
// and the link, the five seconds a lost link must last before "reconnecting…", the heart's colour,
// the partner's face and its inputs, and the click.

#include "app/editor/PresencePill.h"

#include "app/editor/EditorFooter.h"

#include "app/model/AppModel.h"
#include "core/sync/PlinketCoreError.h"
#include "design/DesignColor.h"
#include "design/DesignTokens.h"
#include "design/Glass.h"
#include "design/ImageProbe.h"
#include "fakes/ScriptedHttpServer.h"
#include "fakes/app/ShellModel.h"
#include "fakes/widgets/FakeViewClock.h"

#include <QSignalSpy>
#include <QTest>

using namespace plinket;
using namespace plinket::test;

namespace {

// How the pair and the link stand before the pill reads them.
enum class Setup {
    // Each value names a state that Fixture::apply() brings about by driving the model, and the
    // data rows pair it with the line or face expected. A new value needs its own case there,
    // since the switch has no default and would leave the model untouched.
    rejected,
    rejectedAfterAnArrival,
    joinedNamedByTheRoom,
    joinedWithoutAName,          // the room names nobody: the presence's name is used
    arrivalFromTheRoster,        // the partner takes their place while this computer watches
    arrivalFromTheRosterNoNames,
    rejoinedNamedByTheRoom,
    rejoinedWithoutAName,
    alreadyTogether,
    lostForFiveSeconds,
    partnerNotPaired,
    sendWaiting,                 // even with the partner online
    partnerHere,
    partnerAway,
    partnerAwayNoNames,
    nameWithMarkup,
};

// All four values go in with one arg() call, so a % inside a token or name is not read as another
// place marker. They are not escaped for JSON, so a name must hold no quote or backslash.
QByteArray joinedReply(const QString &token, const QString &partnerName, const char *slot, const char *status)
{
    return QStringLiteral(R"({"token":"%1","coupleId":"c1","partnerName":"%2","slot":"%3","status":"%4"})")
        .arg(token, partnerName, QLatin1String(slot), QLatin1String(status))
        .toUtf8();
}

// The pill refers to the model, the faces and the clock, so it is declared last and destroyed
// first. It is a pointer because tests differ in when they build it: before the setup to watch the
// changes, after it to start from the finished state.
struct Fixture {
    ScriptedHttpServer room;
    ShellModel s;
    FakeViewClock clock;
    BoardImageStore faces;
    std::unique_ptr<PresencePill> pill;

    Fixture()
    {
        room.respond(404, R"({"error":"not_found","code":"not_found"})");
        // Read anew at each call to the room.
        s.h.settings->setValue("serverURL", room.url().toString());
    }
    AppModel &m() { return *s.m; }
    void build() { pill = std::make_unique<PresencePill>(m(), &faces, clock); }
    // Lets the model's work and the pill's once-a-turn reading run.
    void settle()
    {
        // The order matters: the model's work runs first and may ask the pill to read again, and
        // that reading waits for the next turn of the event loop, which processEvents() gives it.
        s.h.settle();
        QCoreApplication::processEvents();
    }
    void join(const QString &token, const QString &name, const char *status)
    {
        // This computer takes slot b, so the partner named in the reply is the one in slot a.
        const QByteArray reply = joinedReply(token, name, "b", status);
        room.setHandler([reply](const HttpRequest &) {
            return HttpResponse{200, reply, {{"content-type", "application/json"}}, false};
        });
        s.h.runAdvancing(m().join(JoinDoor::link(QStringLiteral("ada~k")), std::nullopt, false));
        QVERIFY(m().arrival());
    }
    void arriveFromTheRoster(SlotNames names = SlotNames(QStringLiteral("Ada"), QStringLiteral("Bo")))
    {
        s.pair();
        // The room first names only a as paired; the roster that follows adds b. The arrival comes
        // from that difference, so a first welcome with both paired would make none.
        s.welcome({}, {PartnerID::a}, names, {PartnerID::a});
        s.roster({PartnerID::a, PartnerID::b}, names);
        QVERIFY(m().arrival());
    }
    void apply(Setup setup)
    {
        const QString token = testToken(QStringLiteral("c1"), PartnerID::b);
        switch (setup) {
        case Setup::rejected:
            s.pair();
            s.welcome();
            s.reject();
            break;
        case Setup::rejectedAfterAnArrival:
            arriveFromTheRoster();
            s.reject();
            break;
        case Setup::joinedNamedByTheRoom:
            join(token, QStringLiteral("Ada"), "joined");
            break;
        case Setup::joinedWithoutAName:
            join(token, QString(), "joined");
            break;
        case Setup::arrivalFromTheRoster:
            arriveFromTheRoster();
            break;
        case Setup::arrivalFromTheRosterNoNames:
            arriveFromTheRoster(SlotNames(QString(), QString()));
            break;
        case Setup::rejoinedNamedByTheRoom:
            join(token, QStringLiteral("Ada"), "rejoined");
            break;
        case Setup::rejoinedWithoutAName:
            join(token, QString(), "rejoined");
            break;
        // The token is restored before the join, so the model already belongs to the couple when
        // the room answers "already".
        case Setup::alreadyTogether:
            s.h.restoreWith(token);
            join(token, QStringLiteral("Ada"), "already");
            break;
        case Setup::lostForFiveSeconds:
            s.pair();
            break;
        case Setup::partnerNotPaired:
            s.pair();
            // The last set is who is paired and the one before the names who is online: here b is
            // online and yet not paired, which is why the invitation wins.
            s.welcome({}, {PartnerID::a, PartnerID::b}, SlotNames(QStringLiteral("Ada"), QStringLiteral("Bo")),
                      {PartnerID::a});
            break;
        case Setup::sendWaiting:
            s.pair();
            s.welcome({}, {PartnerID::a, PartnerID::b});
            // The link drops; a send then waits in the outbox, and stays the last send after the
            // room takes this computer back with the partner online.
            s.h.room()->fail(PlinketCoreError::transportClosed());
            s.h.settle();
            s.sendUnacknowledged(1);
            QVERIFY(m().lastSendQueued());
            s.h.advance(1);
            s.welcome({}, {PartnerID::a, PartnerID::b});
            QVERIFY(m().lastSendQueued());
            QVERIFY(m().presence().isOnline(PartnerID::b));
            break;
        case Setup::partnerHere:
            s.pair();
            s.welcome({}, {PartnerID::a, PartnerID::b});
            break;
        case Setup::partnerAway:
            s.pair();
            s.welcome({}, {PartnerID::a});
            break;
        case Setup::partnerAwayNoNames:
            s.pair();
            s.welcome({}, {PartnerID::a}, SlotNames(QString(), QString()));
            break;
        case Setup::nameWithMarkup:
            s.pair();
            s.welcome({}, {PartnerID::a, PartnerID::b}, SlotNames(QStringLiteral("Ada"), QStringLiteral("<b>Bo</b>")));
            break;
        }
    }
};

// Draws a look without a pill or a model. The capsule stands 10 units in from each edge, and its
// rectangle goes back through the pointer, which must not be null, so that callers can find the
// line and the heart in it.
QImage painted(const PresencePill::Look &look, QRectF *capsule)
{
    const QSizeF size = PresencePill::capsuleSize(look.line);
    *capsule = QRectF(QPointF(10, 10), size);
    return paintedImage((size + QSizeF(20, 20)).toSize(), [&](QPainter &p) { PresencePill::paint(p, *capsule, look); },
                        2, QColor(0xE8, 0xE0, 0xD4));
}

// The colours drawn inside a logical rectangle of an image painted at twice the scale.
QList<QColor> colours(const QImage &image, const QRectF &logical)
{
    QList<QColor> list;
    // Logical units are doubled to reach pixels: a box of 5 × 5 at (10, 10) covers 10 × 10 pixels
    // from (20, 20). Rounding goes outwards, and the cut with the image's rectangle keeps
    // pixelColor() in range; a box outside the image gives an empty list.
    const QRect r = QRectF(logical.topLeft() * 2, logical.size() * 2).toAlignedRect() & image.rect();
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            list << image.pixelColor(x, y);
    return list;
}

int distance(const QColor &a, const QColor &b)
{
    // The largest difference in one channel counts, not the sum: (200, 100, 50) against (190, 130,
    // 50) is 30. Opacity is left out.
    return std::max({std::abs(a.red() - b.red()), std::abs(a.green() - b.green()), std::abs(a.blue() - b.blue())});
}

bool anyNear(const QList<QColor> &list, const QColor &colour, int tolerance)
{
    // An empty list is near nothing, so a check that a colour is absent passes on a rectangle
    // without pixels, while a check that it is present fails.
    return std::any_of(list.begin(), list.end(), [&](const QColor &c) { return distance(c, colour) <= tolerance; });
}

} // namespace

// The test's columns and QFETCH carry Setup through the meta-type system, and this macro has to
// stand outside any namespace.
Q_DECLARE_METATYPE(Setup)

class TestPresencePill : public QObject {
    Q_OBJECT
private slots:
    void lines_data()
    {
        QTest::addColumn<Setup>("setup");
        QTest::addColumn<QString>("line");
        QTest::newRow("refused by the room") << Setup::rejected << "this computer is off the board \u00B7 come back";
        QTest::newRow("refusal wins over an arrival")
            << Setup::rejectedAfterAnArrival << "this computer is off the board \u00B7 come back";
        QTest::newRow("joined, named by the room") << Setup::joinedNamedByTheRoom << "you're with Ada \u2665";
        // Nothing in these join rows sends a welcome, so the presence has no names to fall back on
        // and the general wording is used.
        QTest::newRow("joined, no name anywhere") << Setup::joinedWithoutAName << "you're with your person \u2665";
        QTest::newRow("arrival without a name takes the presence's")
            << Setup::arrivalFromTheRoster << "you're with Bo \u2665";
        QTest::newRow("arrival, nobody named") << Setup::arrivalFromTheRosterNoNames
                                               << "you're with your person \u2665";
        QTest::newRow("rejoined, named by the room")
            << Setup::rejoinedNamedByTheRoom << "back on the board with Ada \u2665";
        QTest::newRow("rejoined, no name anywhere")
            << Setup::rejoinedWithoutAName << "back on the board with your person \u2665";
        QTest::newRow("already together") << Setup::alreadyTogether << "you're already together \u2665";
        QTest::newRow("link down for five seconds") << Setup::lostForFiveSeconds << "reconnecting\u2026";
        QTest::newRow("partner not paired") << Setup::partnerNotPaired << "bring them over";
        QTest::newRow("a send waits, partner online") << Setup::sendWaiting << "sends as soon as you're online";
        QTest::newRow("partner here") << Setup::partnerHere << "Bo's here";
        QTest::newRow("partner away") << Setup::partnerAway << "Bo's away";
        QTest::newRow("partner away, no names") << Setup::partnerAwayNoNames << "your person's away";
        QTest::newRow("a name is text, never markup") << Setup::nameWithMarkup << "<b>Bo</b>'s here";
    }
    void lines()
    {
        QFETCH(Setup, setup);
        QFETCH(QString, line);
        Fixture f;
        // The pill is built first, so the line has to follow the changes and is not simply read
        // once at the start.
        f.build();
        f.apply(setup);
        f.settle();
        // The settle before this lets the pill see the link go down and start its wait, without
        // which the clock would have nothing to fire. Every row gets the five seconds, so the
        // joined rows, whose link is never opened, also show that an arrival wins over
        // reconnecting.
        f.clock.advance(PresencePill::reconnectSeconds);
        f.settle();
        QCOMPARE(f.pill->line(), line);
        // The line is worked out again from the model by the static functions. Whether to say
        // reconnecting is passed in, since that depends on the pill's own wait and cannot be read
        // from the model.
        QCOMPARE(PresencePill::lineFor(PresencePill::inputsOf(f.m(), f.pill->showsReconnecting())), line);
        QCOMPARE(f.pill->accessibleName(), line);
        QCOMPARE(f.pill->toolTip(), QStringLiteral("the two of you \u2014 your link, this computer"));
    }

    // The arrival line lasts as long as the model keeps the arrival, then the partner's line is back.
    void theArrivalLineEnds()
    {
        Fixture f;
        f.build();
        f.arriveFromTheRoster();
        f.settle();
        QCOMPARE(f.pill->line(), QStringLiteral("you're with Bo \u2665"));
        // The arrival is kept by the harness's clock, not the pill's view clock, which stays where
        // it is; six seconds outlast it.
        f.s.h.advance(6);
        f.settle();
        QVERIFY(!f.m().arrival());
        QCOMPARE(f.pill->line(), QStringLiteral("Bo's here"));
    }

    // Times on the view clock from the pill's first showing. "pair" takes a token (the link is down
    // until the room's welcome); "welcome" opens the link.
    void reconnecting_data()
    {
        QTest::addColumn<bool>("pairedBefore");
        QTest::addColumn<double>("pairAt");    // < 0: not then
        QTest::addColumn<double>("welcomeAt"); // < 0: never
        // Probe times and expected answers are matched by index, so the two lists must have the
        // same length.
        QTest::addColumn<QList<double>>("probes");
        QTest::addColumn<QList<bool>>("reconnecting");
        QTest::newRow("no token: never") << false << -1.0 << -1.0 << QList<double>{0, 5, 60}
                                         << QList<bool>{false, false, false};
        QTest::newRow("down 3 s never shows it") << false << 0.0 << 3.0 << QList<double>{2.9, 3, 5, 6, 30}
                                                 << QList<bool>{false, false, false, false, false};
        QTest::newRow("down 6 s shows it from 5 s, gone at once when back")
            << false << 0.0 << 6.0 << QList<double>{4.99, 5, 5.99, 6, 12}
            << QList<bool>{false, true, true, false, false};
        QTest::newRow("down already at first showing") << true << -1.0 << -1.0 << QList<double>{4.99, 5, 100}
                                                       << QList<bool>{false, true, true};
        // Down from 2 s, so the line is due at 2 + 5 = 7: at 5 and 6.99 it must not show yet.
        QTest::newRow("the wait starts when the link goes down") << false << 2.0 << -1.0
                                                                 << QList<double>{5, 6.99, 7}
                                                                 << QList<bool>{false, false, true};
    }
    void reconnecting()
    {
        QFETCH(bool, pairedBefore);
        QFETCH(double, pairAt);
        QFETCH(double, welcomeAt);
        QFETCH(QList<double>, probes);
        QFETCH(QList<bool>, reconnecting);
        Fixture f;
        // Paired before the pill exists, the link is down when the pill first looks, and the five
        // seconds run from then.
        if (pairedBefore)
            f.s.pair();
        f.build();
        const double start = f.clock.now().seconds;
        struct Step {
            double at;
            int probe; // −1: pair, −2: welcome
        };
        QList<Step> steps;
        if (pairAt >= 0)
            steps << Step{pairAt, -1};
        if (welcomeAt >= 0)
            steps << Step{welcomeAt, -2};
        for (int i = 0; i < probes.size(); ++i)
            steps << Step{probes[i], i};
        // Changes before probes at the same moment.
        std::stable_sort(steps.begin(), steps.end(), [](const Step &a, const Step &b) {
            // In the row with a welcome at 3 s there is also a probe at 3: the welcome goes first,
            // so the probe sees the link back. Changes that share a moment count as equal and the
            // stable sort keeps pair before welcome.
            return a.at < b.at || (a.at == b.at && a.probe < 0 && b.probe >= 0);
        });
        for (const Step &step : steps) {
            // The clock moves before the change is made, so the pill times a lost link from the
            // step's own moment.
            f.clock.setNow(Date(start + step.at));
            if (step.probe == -1)
                f.s.pair();
            else if (step.probe == -2)
                f.s.welcome({}, {PartnerID::a, PartnerID::b});
            f.settle();
            if (step.probe >= 0) {
                const QString at = QString::number(step.at);
                QVERIFY2(f.pill->showsReconnecting() == reconnecting[step.probe], qPrintable(at));
                QVERIFY2((f.pill->line() == QStringLiteral("reconnecting\u2026")) == reconnecting[step.probe],
                         qPrintable(at + QStringLiteral(": ") + f.pill->line()));
            }
        }
        // A wait called off by the link coming back is dropped, not left to fire.
        if (welcomeAt >= 0)
            QCOMPARE(f.clock.pendingCount(), 0);
    }

    // The heart of a line that ends in one is drawn in the thread colour, the words in the glass ink.
    void heartColour_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<bool>("heart");
        QTest::newRow("an arrival") << "you're with Bo \u2665" << true;
        QTest::newRow("already together") << "you're already together \u2665" << true;
        QTest::newRow("here, no heart") << "Bo's here" << false;
        QTest::newRow("a heart inside the name is only text") << "\u2665's away" << false;
    }
    void heartColour()
    {
        QFETCH(QString, line);
        QFETCH(bool, heart);
        PresencePill::Look look;
        look.line = line;
        look.face = PersonFace{QStringLiteral("Bo"), std::nullopt, true, 28, true};
        QRectF capsule;
        const QImage image = painted(look, &capsule);
        const QRectF text = PresencePill::lineRect(capsule, line);
        const QRectF heartBox = PresencePill::heartRect(text, line);
        QCOMPARE(heartBox.isValid(), heart);
        if (heart) {
            // The image is drawn at twice the scale, so the box's logical centre is doubled to
            // find its pixel.
            const QColor middle = image.pixelColor((heartBox.center() * 2).toPoint());
            QVERIFY2(distance(middle, DS::thread) <= 2, qPrintable(middle.name()));
            // The words before it carry no thread colour.
            const QRectF words(text.left(), text.top(), heartBox.left() - text.left() - 2, text.height());
            // The strip ends two units before the heart, so the heart's softened edge is not
            // counted among the words. The wide tolerance of 40 makes this the stricter way round:
            // even a colour that is only roughly thread fails.
            QVERIFY(!anyNear(colours(image, words), DS::thread, 40));
        } else {
            QVERIFY(!anyNear(colours(image, text), DS::thread, 40));
        }
        // The words are in the glass's ink.
        QVERIFY(anyNear(colours(image, text), DS::Glass::ink, 24));
    }

    void faceInputs_data()
    {
        QTest::addColumn<Setup>("setup");
        QTest::addColumn<bool>("withStore");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("picture");
        QTest::addColumn<bool>("here");
        QTest::addColumn<bool>("showsPresence");
        QTest::addColumn<qreal>("opacity");
        QTest::newRow("paired and here") << Setup::partnerHere << true << "Bo" << true << true << true << 1.0;
        QTest::newRow("paired and away") << Setup::partnerAway << true << "Bo" << true << false << true << 1.0;
        QTest::newRow("no store, no picture") << Setup::partnerHere << false << "Bo" << false << true << true << 1.0;
        // This setup has b online without being paired, so isHere stays true and only
        // showsPresence keeps the dot from being drawn.
        QTest::newRow("not paired: faded, no picture, no mark")
            << Setup::partnerNotPaired << true << "Bo" << false << true << false << 0.6;
        QTest::newRow("refused: no presence mark") << Setup::rejected << true << "Bo" << true << false << false << 1.0;
        QTest::newRow("nobody named") << Setup::partnerAwayNoNames << true << "your person" << true << false << true
                                      << 1.0;
    }
    void faceInputs()
    {
        QFETCH(Setup, setup);
        QFETCH(bool, withStore);
        QFETCH(QString, name);
        QFETCH(bool, picture);
        QFETCH(bool, here);
        QFETCH(bool, showsPresence);
        QFETCH(qreal, opacity);
        Fixture f;
        QImage bo(8, 8, QImage::Format_ARGB32);
        bo.fill(Qt::blue);
        f.faces.setFace(bo, PartnerID::b);
        // The store may be null, and the pill then has no picture. The face is put in before the
        // pill is made, so this does not depend on the pill noticing a later change, which the
        // next test covers.
        f.pill = std::make_unique<PresencePill>(f.m(), withStore ? &f.faces : nullptr, f.clock);
        f.apply(setup);
        f.settle();
        const PersonFace &face = f.pill->face();
        QCOMPARE(face.name, name);
        QCOMPARE(face.image.has_value(), picture);
        // Equal cache keys mean the pill shares the stored image and has not converted or redrawn
        // it.
        if (picture)
            QCOMPARE(face.image->cacheKey(), bo.cacheKey());
        QCOMPARE(face.isHere, here);
        QCOMPARE(face.showsPresence, showsPresence);
        QCOMPARE(face.size, 28.0);
        QCOMPARE(f.pill->faceOpacity(), opacity);
        QCOMPARE(f.pill->look().faceOpacity, opacity);
    }

    // A new face in the store reaches the pill without any other change.
    void aNewFaceIsShown()
    {
        Fixture f;
        f.build();
        f.apply(Setup::partnerHere);
        f.settle();
        QVERIFY(!f.pill->face().image);
        QImage bo(8, 8, QImage::Format_ARGB32);
        bo.fill(Qt::blue);
        f.faces.setFace(bo, PartnerID::b);
        f.settle();
        QVERIFY(f.pill->face().image);
    }

    void initials_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("initial"); // "" for the heart
        QTest::newRow("a name") << "Bo" << "b";
        QTest::newRow("trimmed") << "  Ada " << "a";
        // The accented letter is an e and a combining mark, and the emoji below takes two UTF-16
        // units, so cutting after the first QChar would break both; the initial has to be a whole
        // visible character.
        QTest::newRow("an accent stays on its letter") << QStringLiteral("E\u0301mile") << QStringLiteral("e\u0301");
        QTest::newRow("an emoji stays whole") << QStringLiteral("\U0001F98Ax") << QStringLiteral("\U0001F98A");
        QTest::newRow("empty") << "" << "";
        QTest::newRow("blank") << "   " << "";
        // The two fallback names would both give a y, so they get the heart just as an empty name
        // does.
        QTest::newRow("the fallback for oneself") << "you" << "";
        QTest::newRow("the fallback for the partner") << "your person" << "";
    }
    void initials()
    {
        QFETCH(QString, name);
        QFETCH(QString, initial);
        QCOMPARE(PersonFace::initial(name), initial.isEmpty() ? PersonFace::heart : initial);
    }

    // The face's look: the tint or the picture, and the dot only when asked, green here, grey away.
    void faceDrawing_data()
    {
        QTest::addColumn<bool>("picture");
        QTest::addColumn<bool>("showsPresence");
        QTest::addColumn<bool>("here");
        QTest::newRow("here") << false << true << true;
        QTest::newRow("away") << false << true << false;
        QTest::newRow("no mark") << false << false << true;
        QTest::newRow("a picture") << true << true << true;
    }
    void faceDrawing()
    {
        QFETCH(bool, picture);
        QFETCH(bool, showsPresence);
        QFETCH(bool, here);
        QImage blue(10, 10, QImage::Format_ARGB32);
        blue.fill(QColor(0, 0, 255));
        const PersonFace face{QStringLiteral("Bo"), picture ? std::optional(blue) : std::nullopt, here, 28,
                                     showsPresence};
        // A circle of 28 with 6 units free around it in the 40 × 40 image, so a dot at its edge is
        // not cut off.
        const QRectF circle(6, 6, 28, 28);
        const QImage image = paintedImage(QSize(40, 40), [&](QPainter &p) { face.paint(p, circle); }, 2);
        // Just inside the ring on the leading side: the soft tint, or the picture.
        const QColor inside = image.pixelColor(QPoint(6 + 4, 20) * 2);
        // The sample at (10, 20) is 4 units in from the left of the circle at half its height,
        // away from the letter in the middle.
        QVERIFY2(distance(inside, picture ? QColor(0, 0, 255) : DS::threadSoft) <= 3, qPrintable(inside.name()));
        const QColor dot = image.pixelColor((PersonFace::dotRect(circle).center() * 2).toPoint());
        if (showsPresence)
            QVERIFY2(distance(dot, here ? PersonFace::hereDot : PersonFace::awayDot) <= 2,
                     qPrintable(dot.name()));
        else
            QVERIFY2(distance(dot, PersonFace::hereDot) > 40 && distance(dot, PersonFace::awayDot) > 40,
                     qPrintable(dot.name()));
    }

    // A change of line cross-fades on the glass's appearing spring and the capsule's width follows.
    void lineChanges()
    {
        Fixture f;
        // Unlike lines(), the setup comes before the pill is built, so "Bo's away" is its first
        // line and has nothing to fade from.
        f.apply(Setup::partnerAway);
        f.build();
        QCOMPARE(f.pill->line(), QStringLiteral("Bo's away"));
        // The first line is shown as it is.
        QVERIFY(!f.pill->change().isMoving());
        QCOMPARE(f.pill->sizeHint().width(), int(PresencePill::capsuleSize(QStringLiteral("Bo's away")).width()));
        f.s.roster({PartnerID::a}, SlotNames(QStringLiteral("Ada"), QStringLiteral("Bo")), {PartnerID::a});
        f.settle();
        QCOMPARE(f.pill->line(), QStringLiteral("bring them over"));
        QVERIFY(f.pill->change().isMoving());
        QCOMPARE(f.pill->change().animation().duration(), DS::Glass::appear.durationMs());
        const PresencePill::Look look = f.pill->look();
        QCOMPARE(look.previousLine, QStringLiteral("Bo's away"));
        // At the start of the change the look carries both lines and the width is still the old
        // one's; it moves to the new width as the spring runs, so setting the animation to its
        // full duration shows the end without waiting.
        QCOMPARE(look.change, 0.0);
        QCOMPARE(f.pill->sizeHint().width(), int(PresencePill::capsuleSize(QStringLiteral("Bo's away")).width()));
        f.pill->change().animation().setCurrentTime(f.pill->change().animation().duration());
        QCOMPARE(f.pill->sizeHint().width(),
                 int(PresencePill::capsuleSize(QStringLiteral("bring them over")).width()));
    }

    // In the footer's place, the pill's width follows its line as the change plays.
    void inTheFootersPlace()
    {
        Fixture f;
        f.apply(Setup::partnerAway);
        // Declared after the fixture, the footer is destroyed before it, and the pill placed in it
        // goes before the model, faces and clock it refers to.
        EditorFooter footer;
        footer.placeRow(QRect(0, 0, 900, EditorFooter::rowHeight));
        footer.show();
        auto *pill = new PresencePill(f.m(), &f.faces, f.clock);
        footer.setPill(pill);
        const QString away = QStringLiteral("Bo's away"), over = QStringLiteral("bring them over");
        QCOMPARE(pill->width(), int(PresencePill::capsuleSize(away).width()));
        f.s.roster({PartnerID::a}, SlotNames(QStringLiteral("Ada"), QStringLiteral("Bo")), {PartnerID::a});
        f.settle();
        QCOMPARE(pill->line(), over);
        pill->change().animation().setCurrentTime(pill->change().animation().duration());
        // A new size hint reaches the footer's layout through the event loop, so the width is only
        // up to date after this.
        QCoreApplication::processEvents();
        QCOMPARE(pill->width(), int(PresencePill::capsuleSize(over).width()));
        // Still ending where the seal's slot begins.
        QCOMPARE(pill->geometry().right() + 1, footer.row().right() + 1 - EditorFooter::sealSlot - EditorFooter::spacing);
    }

    // A very long name is cut, the heart kept.
    void longNames()
    {
        const QString name(200, QLatin1Char('m'));
        const QString line = QStringLiteral("you're with ") + name + PresencePill::heartEnding;
        // Two hundred letters are far wider than the limit, so the line must be cut. The extra
        // unit allows for rounding, here and where the heart's right edge is compared with the
        // text's.
        QVERIFY(PresencePill::lineWidth(line) <= PresencePill::maxLineWidth + 1);
        const QRectF text = PresencePill::lineRect(QRectF(0, 0, 400, 38), line);
        QVERIFY(PresencePill::heartRect(text, line).right() <= text.right() + 1);
    }

    void clicks()
    {
        Fixture f;
        f.apply(Setup::partnerHere);
        f.build();
        // Outside a footer nothing gives the pill a size, and the two clicks depend on it: (1, 1)
        // must fall outside the rounded capsule and the middle inside.
        f.pill->resize(f.pill->sizeHint());
        QSignalSpy opened(f.pill.get(), &PresencePill::opened);
        // The capsule's cut-away corner is not the button.
        QTest::mouseClick(f.pill.get(), Qt::LeftButton, {}, QPoint(1, 1));
        QVERIFY(!f.m().isPresentingBoardPage());
        QCOMPARE(opened.size(), 0);
        QTest::mouseClick(f.pill.get(), Qt::LeftButton, {}, f.pill->rect().center());
        QVERIFY(f.m().isPresentingBoardPage());
        QCOMPARE(opened.size(), 1);
    }
};

QTEST_MAIN(TestPresencePill)
#include "tst_presence_pill.moc"
