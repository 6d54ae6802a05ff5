/*
 * Tests two steps of handling a time zone name: a check of its form alone, and a lookup that
 * yields a zone or nothing. Each row states both results, because a name can pass the first step
 * and still fail the second. The refused rows are mostly names that would act as paths if joined
 * to a folder.
 */
#include "core/system/TimeZoneName.h"

#include <QTest>

using namespace plinket;

class TestTimeZoneName : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void names_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("shaped");
        QTest::addColumn<QByteArray>("zone"); // empty: no zone

        QTest::newRow("region/city") << "Europe/Berlin" << true << QByteArray("Europe/Berlin");
        QTest::newRow("three components") << "America/Argentina/Buenos_Aires" << true
                                          << QByteArray("America/Argentina/Buenos_Aires");
        QTest::newRow("hyphens") << "America/Port-au-Prince" << true << QByteArray("America/Port-au-Prince");
        QTest::newRow("offset zone") << "Etc/GMT+5" << true << QByteArray("Etc/GMT+5");
        QTest::newRow("one word") << "UTC" << true << QByteArray("UTC");
        // Well formed, yet no such zone exists: the form check passes and only the lookup says no.
        QTest::newRow("shaped but unknown") << "Nowhere/Special" << true << QByteArray();
        // An empty name must yield nothing; falling back to the computer's own zone would hide a
        // missing setting.
        QTest::newRow("empty is not the system zone") << "" << false << QByteArray();
        QTest::newRow("parent folder") << "../../../etc/localtime" << false << QByteArray();
        QTest::newRow("dot component") << "Europe/./Berlin" << false << QByteArray();
        QTest::newRow("absolute path") << "/etc/localtime" << false << QByteArray();
        QTest::newRow("empty component") << "Europe//Berlin" << false << QByteArray();
        QTest::newRow("trailing slash") << "Europe/Berlin/" << false << QByteArray();
        // A hyphen is fine inside a name, as in Port-au-Prince, but not as its first character.
        QTest::newRow("leading hyphen") << "-Europe" << false << QByteArray();
        QTest::newRow("space") << "Europe/Ber lin" << false << QByteArray();
        QTest::newRow("non-ASCII letter") << QString::fromUtf8("Europe/Zürich") << false << QByteArray();
        // "Europe/" has 7 characters, so 7 + 58 = 65, one over the limit; the next row has 7 + 57
        // = 64 and is still well formed.
        QTest::newRow("too long") << QStringLiteral("Europe/") + QString(58, QLatin1Char('a')) << false << QByteArray();
        QTest::newRow("64 characters") << QStringLiteral("Europe/") + QString(57, QLatin1Char('a')) << true << QByteArray();
    }
    void names()
    {
        QFETCH(QString, name);
        QFETCH(bool, shaped);
        QFETCH(QByteArray, zone);
        QCOMPARE(isZoneNameShaped(name), shaped);
        const auto named = plinket::zoneNamed(name);
        // An empty expected zone stands for no result, so the id is compared only when there is
        // one.
        QCOMPARE(named.has_value(), !zone.isEmpty());
        if (named)
            QCOMPARE(named->id(), zone);
    }
};

QTEST_GUILESS_MAIN(TestTimeZoneName)
#include "tst_timezonename.moc"
