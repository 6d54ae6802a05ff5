/*
 * Checks what a window's caption says: which state a person's window is in, the line of text for
 * that state, and the single character standing for a name. The state rows start from one base
 * presence and change a copy of it, then compare the result at a fixed time. The text and initial
 * rows feed their inputs straight in, so each of the three functions is tested apart from the
 * others.
 */
#include "widgets/background/WindowCaption.h"

#include <QTest>

using namespace plinket;
using namespace plinket::WindowCaption;
using Case = State::Case;

// QTest carries column values in QVariant, so these types must be registered before addColumn and
// QFETCH use them. The macro has to stand at global scope, hence the full names.
Q_DECLARE_METATYPE(plinket::BoardPresence)
Q_DECLARE_METATYPE(plinket::PartnerID)
Q_DECLARE_METATYPE(plinket::WindowCaption::State)

namespace {

// A fixed time keeps the ages exact, so a row one second from a limit can't drift with the clock.
const Date kNow(1'700'000'000);

// The age moves sampledAt alone; since stays one day before kNow. Two places of equal age
// therefore differ in their label and nothing else.
Here placeAt(const QString &label, double ageSeconds)
{
    Here h;
    h.lat = 38.72;
    h.lon = -9.14;
    h.label = label;
    h.tz = QStringLiteral("Europe/Lisbon");
    h.since = kNow - 86400.0;
    h.sampledAt = kNow - ageSeconds;
    return h;
}

// Paired both ways, this computer is a, sharing closed, nobody's place known.
BoardPresence presence()
{
    // Rows that leave a field alone rest on empty(): "me closed" needs its sharing to be closed,
    // and "partner paired without a place" needs b to be paired.
    BoardPresence p = BoardPresence::empty();
    p.me = PartnerID::a;
    return p;
}

// Takes the presence by value, so a row's change stays in its own copy. The std::function
// parameter type is what lets the rows pass lambdas taking auto &.
BoardPresence with(BoardPresence p, const std::function<void(BoardPresence &)> &change)
{
    change(p);
    return p;
}

} // namespace

class TestWindowCaption : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void state_data()
    {
        QTest::addColumn<BoardPresence>("presence");
        QTest::addColumn<PartnerID>("person");
        QTest::addColumn<State>("expected");

        // These two ages straddle the limit for a partner: 599 s still counts as here, 600 s is
        // already quiet.
        const Here lisbon = placeAt(QStringLiteral("Lisbon"), 599);
        const Here stale = placeAt(QStringLiteral("Lisbon"), 600);
        const Here dayOld = placeAt(QStringLiteral("Porto"), 86400);

        QTest::newRow("partner sampled 599 s ago") << with(presence(), [&](auto &p) { p.here[PartnerID::b] = lisbon; })
                                                   << PartnerID::b << State::at(lisbon);
        QTest::newRow("partner sampled 600 s ago") << with(presence(), [&](auto &p) { p.here[PartnerID::b] = stale; })
                                                   << PartnerID::b << State::quietAt(stale);
        QTest::newRow("my own place is never quiet") << with(presence(), [&](auto &p) { p.here[PartnerID::a] = dayOld; })
                                                     << PartnerID::a << State::at(dayOld);
        QTest::newRow("me closed") << presence() << PartnerID::a << State::of(Case::closed);
        QTest::newRow("me asking")
            << with(presence(), [](auto &p) { p.locationSharing = LocationSharing::asking; }) << PartnerID::a
            << State::of(Case::asking);
        QTest::newRow("me sharing without a place yet")
            << with(presence(), [](auto &p) { p.locationSharing = LocationSharing::sharing; }) << PartnerID::a
            << State::of(Case::asking);
        QTest::newRow("me denied")
            << with(presence(), [](auto &p) { p.locationSharing = LocationSharing::denied; }) << PartnerID::a
            << State::of(Case::denied);
        QTest::newRow("partner paired without a place") << presence() << PartnerID::b << State::of(Case::waiting);
        QTest::newRow("partner's sharing state is not mine")
            << with(presence(), [](auto &p) { p.locationSharing = LocationSharing::denied; }) << PartnerID::b
            << State::of(Case::waiting);
        // Pairing outranks a place: b's sample is fresh, yet the expected state is notConnected.
        QTest::newRow("unpaired partner with a place")
            << with(presence(), [&](auto &p) { p.paired = {PartnerID::a}; p.here[PartnerID::b] = lisbon; })
            << PartnerID::b << State::of(Case::notConnected);
        // Whether the slot is mine is settled before pairing, so an empty paired set still gives
        // closed.
        QTest::newRow("my slot unpaired still reads mine")
            << with(presence(), [](auto &p) { p.paired = {}; }) << PartnerID::a << State::of(Case::closed);
        // With me unset, a's 600 s old place goes quiet; the "me = b" row expects a place of that
        // age to stay at when it is one's own.
        QTest::newRow("without me, a is a partner too")
            << with(presence(), [&](auto &p) { p.me.reset(); p.here[PartnerID::a] = stale; }) << PartnerID::a
            << State::quietAt(stale);
        QTest::newRow("without me, an unpaired slot is not connected")
            << with(presence(), [&](auto &p) { p.me.reset(); p.paired = {PartnerID::b}; p.here[PartnerID::a] = lisbon; })
            << PartnerID::a << State::of(Case::notConnected);
        QTest::newRow("without me, no place is waiting")
            << with(presence(), [](auto &p) { p.me.reset(); p.locationSharing = LocationSharing::sharing; })
            << PartnerID::b << State::of(Case::waiting);
        QTest::newRow("me = b") << with(presence(), [&](auto &p) { p.me = PartnerID::b; p.here[PartnerID::b] = stale; })
                                << PartnerID::b << State::at(stale);
    }
    void state()
    {
        QFETCH(BoardPresence, presence);
        QFETCH(PartnerID, person);
        QFETCH(State, expected);
        // Qualified because plain state would name this test slot; place and initial below need
        // the same.
        const State got = WindowCaption::state(person, presence, kNow);
        QCOMPARE(got, expected);
        // Equal states must hash alike under the same seed, or hashed containers would miss them.
        QCOMPARE(qHash(got, 5), qHash(expected, 5));
    }

    void statesDifferByPlace()
    {
        const State lisbon = State::at(placeAt(QStringLiteral("Lisbon"), 0));
        const State porto = State::at(placeAt(QStringLiteral("Porto"), 0));
        QVERIFY(lisbon != porto);
        QVERIFY(lisbon != State::quietAt(*lisbon.place));
        // Unequal values may collide in general; this pair shows that the label reaches the hash.
        QVERIFY(qHash(lisbon) != qHash(porto));
    }

    void place_data()
    {
        QTest::addColumn<State>("state");
        QTest::addColumn<bool>("isMine");
        QTest::addColumn<QString>("line");
        const Here lisbon = placeAt(QStringLiteral("Lisbon"), 0);
        // A quiet partner reads the same as a present one, so the text alone doesn't tell them
        // apart.
        QTest::newRow("partner here") << State::at(lisbon) << false << "Sam · Lisbon";
        QTest::newRow("partner quiet") << State::quietAt(lisbon) << false << "Sam · Lisbon";
        QTest::newRow("mine here") << State::at(lisbon) << true << "Lisbon";
        QTest::newRow("closed") << State::of(Case::closed) << true << "your window";
        QTest::newRow("asking") << State::of(Case::asking) << true << "your window";
        QTest::newRow("denied") << State::of(Case::denied) << true << "your window";
        QTest::newRow("waiting") << State::of(Case::waiting) << false << "Sam";
        QTest::newRow("not connected") << State::of(Case::notConnected) << false << "Sam";
    }
    void place()
    {
        QFETCH(State, state);
        QFETCH(bool, isMine);
        QFETCH(QString, line);
        // "Sam" is passed for my own window too, where the expected line leaves it out.
        QCOMPARE(WindowCaption::place(QStringLiteral("Sam"), state, isMine), line);
    }

    void initial_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("letter");
        QTest::newRow("trimmed and upper-cased") << "  ana  " << "A";
        QTest::newRow("line breaks trimmed") << "\n\tbo " << "B";
        QTest::newRow("empty") << "" << "♥";
        QTest::newRow("only spaces") << "   " << "♥";
        // The two placeholder names match after trimming and by exact case, so "You" gives Y.
        QTest::newRow("you") << "you" << "♥";
        QTest::newRow("your person") << " your person " << "♥";
        QTest::newRow("You is a name") << "You" << "Y";
        QTest::newRow("one letter may become two") << QString::fromUtf8("ßara") << "SS";
        // The e and its accent are two UTF-16 units but one character; taking the first unit would
        // lose the accent.
        QTest::newRow("a letter with a combining mark")
            << QString::fromUtf8("e\u0301mile") << QString::fromUtf8("E\u0301");
        QTest::newRow("an emoji sequence is one character")
            << QString::fromUtf8("\U0001F469\u200D\U0001F469\u200D\U0001F467 fam")
            << QString::fromUtf8("\U0001F469\u200D\U0001F469\u200D\U0001F467");
    }
    void initial()
    {
        QFETCH(QString, name);
        QFETCH(QString, letter);
        QCOMPARE(WindowCaption::initial(name), letter);
    }
};

// A QCoreApplication is enough here, as nothing is drawn. The moc include has to follow because
// the Q_OBJECT class is declared in a .cpp.
QTEST_GUILESS_MAIN(TestWindowCaption)
#include "tst_windowcaption.moc"
