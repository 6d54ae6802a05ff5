// This installation's identifier under "deviceId".

#include "app/services/DeviceIdentity.h"

#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

using namespace plinket;

// A stored value is kept if it is 36 characters long, whatever they are; otherwise a new UUID is
// made and stored.
class TestDeviceIdentity : public QObject {
    Q_OBJECT

private slots:
    void storedValues_data()
    {
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<bool>("kept");
        const QString decomposedE = QStringLiteral("e\u0301"); // one character, two code units
        QTest::newRow("nothing stored") << QVariant() << false;
        // 'z' is no hexadecimal digit, so this row shows that a stored value need not look like a
        // UUID.
        QTest::newRow("36 arbitrary characters") << QVariant(QString(36, u'z')) << true;
        QTest::newRow("35 characters") << QVariant(QString(35, u'z')) << false;
        QTest::newRow("37 characters") << QVariant(QString(37, u'z')) << false;
        // 35 letters and the two-unit e make 37 code units but 36 characters: characters are what
        // counts.
        QTest::newRow("36 characters in 37 code units") << QVariant(QString(35, u'z') + decomposedE) << true;
        // The reverse case: 34 + 2 = 36 code units, but only 35 characters.
        QTest::newRow("36 code units but 35 characters") << QVariant(QString(34, u'z') + decomposedE) << false;
        QTest::newRow("empty") << QVariant(QString()) << false;
        QTest::newRow("a number") << QVariant(123456) << false;
    }
    void storedValues()
    {
        QFETCH(QVariant, stored);
        QFETCH(bool, kept);
        QTemporaryDir dir;
        QSettings settings(dir.filePath(QStringLiteral("settings.ini")), QSettings::IniFormat);
        // An invalid QVariant stands for a missing key, so nothing is written for it.
        if (stored.isValid())
            settings.setValue(QStringLiteral("deviceId"), stored);

        const QString id = DeviceIdentity::id(settings);
        if (kept) {
            QCOMPARE(id, stored.toString());
        } else {
            // A random UUID in lower case: the third group starts with the version, 4, and the
            // fourth with 8, 9, a or b.
            static const QRegularExpression lowerUuid(QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$"));
            QVERIFY2(lowerUuid.match(id).hasMatch(), qPrintable(id));
        }
        // A new identifier must be stored at once, and the second call must return it instead of
        // making another.
        QCOMPARE(settings.value(QStringLiteral("deviceId")).toString(), id);
        QCOMPARE(DeviceIdentity::id(settings), id);
    }

    // Fails if the identifier were remembered in the process instead of in the settings handed in.
    void eachSettingsKeepsItsOwn()
    {
        QTemporaryDir dir;
        QSettings one(dir.filePath(QStringLiteral("one.ini")), QSettings::IniFormat);
        QSettings two(dir.filePath(QStringLiteral("two.ini")), QSettings::IniFormat);
        QVERIFY(DeviceIdentity::id(one) != DeviceIdentity::id(two));
    }
};

QTEST_GUILESS_MAIN(TestDeviceIdentity)
#include "tst_deviceidentity.moc"
