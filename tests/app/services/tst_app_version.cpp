// The version line: the program's values, and what stands in for a missing or non-text one.

#include "app/services/AppVersion.h"

#include <QCoreApplication>
#include <QTest>

using namespace plinket;

class TestAppVersion : public QObject {
    Q_OBJECT
private slots:
    void text_data()
    {
        QTest::addColumn<std::optional<QVariantMap>>("info");
        QTest::addColumn<QString>("expected");
        const QString v = AppVersion::shortVersionKey;
        const QString b = AppVersion::buildKey;
        QTest::newRow("both") << std::optional(QVariantMap{{v, QStringLiteral("2.1")}, {b, QStringLiteral("14")}})
                              << "plinket 2.1 (14)";
        QTest::newRow("no values at all") << std::optional<QVariantMap>() << "plinket 0.0 (1)";
        QTest::newRow("empty values") << std::optional(QVariantMap{}) << "plinket 0.0 (1)";
        // The double 2.1 is not turned into text: the version falls back to 0.0 while the build
        // keeps its 14. Each value is judged by itself, as the next row shows the other way round.
        QTest::newRow("a number, not text") << std::optional(QVariantMap{{v, 2.1}, {b, QStringLiteral("14")}})
                                            << "plinket 0.0 (14)";
        QTest::newRow("a build number as a number") << std::optional(QVariantMap{{v, QStringLiteral("2.1")}, {b, 14}})
                                                    << "plinket 2.1 (1)";
        // Empty text is still text, so the brackets stay empty and the 1 does not step in. The tag
        // comes through unescaped, which matters to whoever shows the line as rich text.
        QTest::newRow("text kept as it is") << std::optional(QVariantMap{{v, QStringLiteral("<b>3")}, {b, QString()}})
                                            << "plinket <b>3 ()";
    }
    void text()
    {
        QFETCH(std::optional<QVariantMap>, info);
        QFETCH(QString, expected);
        QCOMPARE(AppVersion::text(info), expected);
    }

    // The program's own: the application's version and the build number it was built with.
    void thisProgramsValues()
    {
        // Set before info() is called, because the version there is read from the application
        // object.
        QCoreApplication::setApplicationVersion(QStringLiteral("0.1.0"));
        const QVariantMap info = AppVersion::info();
        QCOMPARE(info.value(AppVersion::shortVersionKey), QVariant(QStringLiteral("0.1.0")));
        // The type matters as much as the value: a number here would make text() fall back to 1.
        QCOMPARE(info.value(AppVersion::buildKey).typeId(), int(QMetaType::QString));
        QVERIFY(!info.value(AppVersion::buildKey).toString().isEmpty());
        // The build number differs from build to build, so the expected line is put together from
        // info() and only its form is fixed.
        QCOMPARE(AppVersion::text(info), QStringLiteral("plinket 0.1.0 (") + info.value(AppVersion::buildKey).toString() + u')');
    }
};

QTEST_GUILESS_MAIN(TestAppVersion)
#include "tst_app_version.moc"
