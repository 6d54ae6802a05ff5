/*
 * Checks the two display names: how they are cleaned and compared, and how a typed name is stored,
 * shown and sent to the room. The static helpers are tested on plain values, the rest through a
 * model with a fake clock and a server whose request lines are counted. A typed name is stored and
 * shown at once but sent after a pause in typing, so tests advance the clock for the pause and
 * then give the real event loop time for the request.
 */
#include "fakes/app/ModelHarness.h"

#include <QSignalSpy>
#include <QTest>

using namespace plinket;
using namespace plinket::test;

using Names = std::map<PartnerID, QString>;
// The alias is needed: the comma in std::map<PartnerID, QString> would split the macro's argument
// in two.
Q_DECLARE_METATYPE(Names)

namespace {
const QString couple = QStringLiteral("c0ffee");

// Counts the requests that reached the harness's server for this person's own name; other requests
// are left out.
int nameRequests(const ModelHarness &h)
{
    int n = 0;
    for (const QByteArray &line : h.snapshots.requestLines())
        n += line.contains("/names/self") ? 1 : 0;
    return n;
}
} // namespace

class TestAppModelNames : public QObject {
    Q_OBJECT

private slots:
    void bothNames_data();
    void bothNames();
    void typingANameWhilePaired();
    void typingANameWhileUnpaired();
    void clearingMyName();
};

void TestAppModelNames::bothNames_data()
{
    QTest::addColumn<PartnerID>("me");
    QTest::addColumn<QString>("mine");
    QTest::addColumn<QString>("theirs");
    QTest::addColumn<Names>("expected");
    // Trimming turns " Ada " into "Ada", and "ada" then counts as the same name, so the partner's
    // entry is left out and slot b stays unnamed.
    QTest::newRow("the same name in another case is dropped") << PartnerID::a << " Ada " << "ada" << Names{{PartnerID::a, "Ada"}};
    QTest::newRow("slot b, only theirs") << PartnerID::b << "" << "Bo" << Names{{PartnerID::a, "Bo"}};
    QTest::newRow("spaces only") << PartnerID::a << "  " << " \n" << Names{};
    QTest::newRow("both") << PartnerID::b << "Bo" << "Ada" << Names{{PartnerID::b, "Bo"}, {PartnerID::a, "Ada"}};
}

void TestAppModelNames::bothNames()
{
    QFETCH(PartnerID, me);
    QFETCH(QString, mine);
    QFETCH(QString, theirs);
    QFETCH(Names, expected);
    QVERIFY(AppModel::names(me, mine, theirs) == expected);
    QVERIFY(AppModel::isSameName(QStringLiteral(" Ada"), QStringLiteral("ADA\n")));
    QVERIFY(AppModel::isSameName(QString(), QStringLiteral(" ")));
    QVERIFY(!AppModel::isSameName(QStringLiteral("Ada"), QStringLiteral("Adam")));
}

void TestAppModelNames::typingANameWhilePaired()
{
    ModelHarness h;
    AppModel &m = h.build();
    h.restoreWith(testToken(couple, PartnerID::b));
    QSignalSpy names(&m, &AppModel::partnerNamesChanged);
    for (const QString &typed : {QStringLiteral("A"), QStringLiteral("Ad"), QStringLiteral("Ada ")}) {
        m.setMyDisplayName(typed);
        // Three keystrokes half a second apart span 1.5 s, yet no request may go out, as the pause
        // starts anew with each of them.
        h.advance(0.5);
    }
    QCOMPARE(h.settings->value("myDisplayName").toString(), QString("Ada"));
    QVERIFY(m.partnerNames() == (Names{{PartnerID::b, "Ada"}}));
    QVERIFY(m.presence().names == m.partnerNames());
    QCOMPARE(names.count(), 3);
    QCOMPARE(nameRequests(h), 0); // every keystroke restarted the pause
    // Now 0.8 s have passed since the last keystroke, which is enough for the one request with the
    // finished name.
    h.advance(0.3);
    QTRY_COMPARE(nameRequests(h), 1);

    // Only a trailing space more: nothing new is stored or sent.
    m.setMyDisplayName(QStringLiteral("Ada  "));
    h.advance(1);
    QCOMPARE(names.count(), 3);
    // A real wait, since a stray request would travel through the event loop and not by the fake
    // clock.
    QTest::qWait(20);
    QCOMPARE(nameRequests(h), 1);
}

void TestAppModelNames::typingANameWhileUnpaired()
{
    ModelHarness h;
    AppModel &m = h.build();
    m.setMyDisplayName(QStringLiteral("Ada"));
    h.advance(1);
    // Without a pairing the model stands in slot a, so the name shows up there.
    QVERIFY(m.partnerNames() == (Names{{PartnerID::a, "Ada"}}));
    QTest::qWait(20);
    QCOMPARE(nameRequests(h), 0);
}

void TestAppModelNames::clearingMyName()
{
    ModelHarness h;
    h.settings->setValue("myDisplayName", "Ada");
    AppModel &m = h.build();
    h.restoreWith(testToken(couple, PartnerID::a));
    m.setMyDisplayName(QString());
    QCOMPARE(h.settings->value("myDisplayName").toString(), QString());
    // An emptied name is stored as an empty value; the key itself is not removed.
    QVERIFY(h.settings->contains("myDisplayName"));
    QVERIFY(m.partnerNames() == (Names{{PartnerID::a, "Ada"}})); // the shown name stays
}

QTEST_MAIN(TestAppModelNames)
#include "tst_appmodel_names.moc"
