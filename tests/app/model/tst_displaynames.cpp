// The names part of the app model on its own: what it reads and stores, which partner names it
// takes, when this computer's name is shown and told to the room, and the names shown by slot.

#include "app/model/DisplayNames.h"

#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace plinket;

using Names = std::map<PartnerID, QString>;
// Lets the expected map travel through a QTest column. The alias is needed because the comma in
// std::map's arguments would split the macro's argument.
Q_DECLARE_METATYPE(Names)

namespace {

// A settings file of its own for each test. The directory is declared first because settings takes
// its path from it, and because members are destroyed in reverse: QSettings writes its file before
// the directory is removed.
struct Stored {
    QTemporaryDir dir;
    QSettings settings{dir.filePath(QStringLiteral("settings.ini")), QSettings::IniFormat};
};

} // namespace

// Each test builds DisplayNames on fresh settings, calls it directly and checks three things side
// by side: the names it returns, what is stored and which signals came.
class TestDisplayNames : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void readsWithoutWriting()
    {
        Stored s;
        s.settings.setValue(QStringLiteral("myDisplayName"), QStringLiteral(" Ada "));
        s.settings.setValue(QStringLiteral("partnerDisplayName"), QStringLiteral("Bo"));
        DisplayNames names(s.settings);
        // The stored name comes back with its spaces. Trimming happens only when names are put
        // together for showing, so remembered() below gives "Ada".
        QCOMPARE(names.mine(), QStringLiteral(" Ada "));
        QCOMPARE(names.partners(), QStringLiteral("Bo"));
        // Reading the settings doesn't show the names. They stay hidden until setMine or setShown
        // puts them there.
        QVERIFY(names.shown().empty());
        QCOMPARE(s.settings.value(QStringLiteral("myDisplayName")).toString(), QStringLiteral(" Ada "));
        QCOMPARE(names.remembered(PartnerID::b), (Names{{PartnerID::b, "Ada"}, {PartnerID::a, "Bo"}}));
    }

    void shownBySlot_data()
    {
        QTest::addColumn<QString>("mine");
        QTest::addColumn<QString>("theirs");
        QTest::addColumn<Names>("shown");
        QTest::newRow("both") << "Ada" << "Bo" << Names{{PartnerID::a, "Ada"}, {PartnerID::b, "Bo"}};
        QTest::newRow("trimmed") << " Ada " << "\tBo\n" << Names{{PartnerID::a, "Ada"}, {PartnerID::b, "Bo"}};
        // Names are compared trimmed and without regard to case, so " ada" equals "Ada". Mine
        // stays and the partner's is left out.
        QTest::newRow("theirs the same as mine") << "Ada" << " ada" << Names{{PartnerID::a, "Ada"}};
        QTest::newRow("mine empty") << " " << "Bo" << Names{{PartnerID::b, "Bo"}};
        QTest::newRow("none") << "" << "" << Names{};
    }

    void shownBySlot()
    {
        QFETCH(QString, mine);
        QFETCH(QString, theirs);
        QFETCH(Names, shown);
        QCOMPARE(DisplayNames::names(PartnerID::a, mine, theirs), shown);
    }

    void myNameIsStoredAndToldOnlyWhenNew()
    {
        Stored s;
        DisplayNames names(s.settings);
        QSignalSpy mine(&names, &DisplayNames::mineChanged);
        QSignalSpy shown(&names, &DisplayNames::shownChanged);
        // The result says whether the room should be told. Slot b is this computer's, so the
        // trimmed name appears under b.
        QVERIFY(names.setMine(QStringLiteral(" Ada "), PartnerID::b));
        QCOMPARE(mine.count(), 1);
        QCOMPARE(shown.count(), 1);
        QCOMPARE(names.shown(), (Names{{PartnerID::b, "Ada"}}));
        QCOMPARE(s.settings.value(QStringLiteral("myDisplayName")).toString(), QStringLiteral("Ada"));
        // The same name trimmed: stored again, not told again.
        QVERIFY(!names.setMine(QStringLiteral("Ada"), PartnerID::b));
        // mineChanged comes with each store, even of the same name, while shownChanged comes only
        // when the shown names differ.
        QCOMPARE(mine.count(), 2);
        QCOMPARE(shown.count(), 1);
        // An empty name is stored, shows nothing new and is not told.
        QVERIFY(!names.setMine(QString(), PartnerID::b));
        QCOMPARE(s.settings.value(QStringLiteral("myDisplayName")).toString(), QString());
        // The empty name is stored, but the last shown name stays in place.
        QCOMPARE(names.shown(), (Names{{PartnerID::b, "Ada"}}));
    }

    void partnerNamesTakenAndForgotten()
    {
        Stored s;
        DisplayNames names(s.settings);
        names.setMine(QStringLiteral("Ada"), PartnerID::a);
        // ignoreMessage also makes the test fail if this message doesn't come, so it checks that "
        // ADA " is refused as equal to "Ada". The blank name after it is dropped without a
        // message.
        QTest::ignoreMessage(QtInfoMsg, "ignoring a partner name equal to my own");
        names.remember(QStringLiteral(" ADA "));
        names.remember(QStringLiteral("  "));
        QCOMPARE(names.partners(), QString());
        QVERIFY(!s.settings.contains(QStringLiteral("partnerDisplayName")));
        names.remember(QStringLiteral(" Bo "));
        QCOMPARE(names.partners(), QStringLiteral("Bo"));
        QCOMPARE(s.settings.value(QStringLiteral("partnerDisplayName")).toString(), QStringLiteral("Bo"));

        names.setShown(names.remembered(PartnerID::a));
        QCOMPARE(names.shown(), (Names{{PartnerID::a, "Ada"}, {PartnerID::b, "Bo"}}));
        QSignalSpy shown(&names, &DisplayNames::shownChanged);
        // The argument is this computer's own slot, whose name is kept. The partner's name goes
        // from memory, settings and the shown names with a single signal.
        names.forgetPartner(PartnerID::a);
        QCOMPARE(names.partners(), QString());
        QVERIFY(!s.settings.contains(QStringLiteral("partnerDisplayName")));
        QCOMPARE(names.shown(), (Names{{PartnerID::a, "Ada"}}));
        QCOMPARE(shown.count(), 1);
    }
};

QTEST_MAIN(TestDisplayNames)
#include "tst_displaynames.moc"
