/*
 * Checks the stream of fixes made from Qt's positioning, with a platform source the test drives by
 * hand. A factory given to QtPositionSource supplies the platform source, fixes() starts it and
 * returns a stream that owns it, and each update or error sent by the test must come out as a fix,
 * an ending or nothing. The conversion of a single update is tested apart from the stream. The
 * rest is about how streams end: by cancelling, by destruction, by an error, or because there was
 * no platform source.
 */
#include "platform/location/qtpositioning/QtPositionSource.h"

#include "fakes/FakeSleeper.h"
#include "support/TestSupport.h"

#include <QGeoPositionInfo>
#include <QGeoPositionInfoSource>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>

#include <cmath>
#include <limits>

using namespace plinket;
using namespace plinket::test;

namespace {

// A platform source that records what it is asked and delivers what the test says.
class PlatformSource final : public QGeoPositionInfoSource {
public:
    // It has no QObject parent, so the stream that receives it is its only owner.
    PlatformSource() : QGeoPositionInfoSource(nullptr) {}

    QGeoPositionInfo lastKnownPosition(bool = false) const override { return {}; }
    PositioningMethods supportedPositioningMethods() const override { return AllPositioningMethods; }
    int minimumUpdateInterval() const override { return 0; }
    Error error() const override { return m_error; }
    void startUpdates() override { ++starts; }
    void stopUpdates() override
    {
        ++stops;
        if (stopsSeen)
            ++*stopsSeen;
    }
    void requestUpdate(int = 0) override {}

    void deliver(const QGeoPositionInfo &info) { Q_EMIT positionUpdated(info); }
    void fail(Error e)
    {
        // The error is stored before the signal, so a receiver that calls error() sees the same
        // value as the one it was sent.
        m_error = e;
        Q_EMIT errorOccurred(e);
    }

    int starts = 0;
    int stops = 0;
    int *stopsSeen = nullptr; // counted outside, for a source that is gone

private:
    Error m_error = NoError;
};

QGeoPositionInfo info(double lat, double lon, std::optional<double> accuracy, qint64 ms)
{
    QGeoPositionInfo i(QGeoCoordinate(lat, lon), QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC));
    // Without a value the attribute is left unset, which is a different input from an attribute
    // holding -1 or NaN. The data rows below need both kinds.
    if (accuracy)
        i.setAttribute(QGeoPositionInfo::HorizontalAccuracy, *accuracy);
    return i;
}

} // namespace

class TestQtPositionSource : public QObject {
    Q_OBJECT
private slots:
    void updateBecomesAFix_data()
    {
        QTest::addColumn<std::optional<double>>("accuracy");
        QTest::addColumn<std::optional<double>>("expected");
        QTest::newRow("known accuracy") << std::optional<double>(35.5) << std::optional<double>(35.5);
        QTest::newRow("zero is known") << std::optional<double>(0.0) << std::optional<double>(0.0);
        // A negative or NaN accuracy has to become an empty optional and not a number. Zero in the
        // row above is kept, so a test for truth or for greater than zero would be wrong.
        QTest::newRow("negative means unknown") << std::optional<double>(-1.0) << std::optional<double>();
        QTest::newRow("not a number means unknown")
            << std::optional<double>(std::numeric_limits<double>::quiet_NaN()) << std::optional<double>();
        QTest::newRow("missing") << std::optional<double>() << std::optional<double>();
    }
    void updateBecomesAFix()
    {
        QFETCH(std::optional<double>, accuracy);
        QFETCH(std::optional<double>, expected);
        const auto fix = QtPositionStream::fixFrom(info(52.52, 13.405, accuracy, 1700000000123));
        QVERIFY(fix);
        QCOMPARE(fix->lat, 52.52);
        QCOMPARE(fix->lon, 13.405);
        QCOMPARE(fix->accuracy, expected);
        // The update's time is in milliseconds and Date counts seconds, so 1700000000123 becomes
        // 1700000000.123 with the fraction kept.
        QCOMPARE(fix->at, Date(1700000000.123));
    }

    void updateWithoutAPlaceIsSkipped()
    {
        // A default QGeoPositionInfo has no valid coordinate, and that alone must give an empty
        // result.
        QVERIFY(!QtPositionStream::fixFrom(QGeoPositionInfo()));
    }

    void streamDeliversAndStopsTheUpdatesWhenCancelled()
    {
        auto *platform = new PlatformSource;
        // The pointer turns null when the platform source is deleted, which lets the test see who
        // destroyed it without touching freed memory.
        QPointer<PlatformSource> watch(platform);
        QtPositionSource source([platform] { return platform; });
        auto stream = source.fixes();
        QSignalSpy fixes(stream.get(), &LocationStream::fixed);
        QSignalSpy ended(stream.get(), &LocationStream::ended);
        // The updates have been started by fixes() itself, without a turn of the event loop.
        QCOMPARE(platform->starts, 1);

        platform->deliver(info(1, 2, 5.0, 1000));
        platform->deliver(QGeoPositionInfo()); // no place: skipped
        platform->fail(QGeoPositionInfoSource::UpdateTimeoutError); // slow, not over
        platform->deliver(info(3, 4, std::nullopt, 2000));
        // Four events went in and two fixes come out: the empty update and the time-out add
        // nothing, and neither ends the stream. The second fix has no accuracy, and its 2000 ms
        // become Date(2).
        QCOMPARE(fixes.count(), 2);
        QCOMPARE(fixes.at(1).at(0).value<LocationFix>(), (LocationFix{3, 4, std::nullopt, Date(2)}));
        QCOMPARE(ended.count(), 0);

        stream->cancel();
        QCOMPARE(platform->stops, 1);
        // An update that arrives after cancel must not reach the consumer, so the count stays at
        // 2.
        platform->deliver(info(5, 6, 1.0, 3000));
        QCOMPARE(fixes.count(), 2);
        stream.reset();
        QVERIFY(!watch); // the platform source goes with its stream
    }

    void destroyingTheStreamStopsTheUpdates()
    {
        auto *platform = new PlatformSource;
        QPointer<PlatformSource> watch(platform);
        int stops = 0;
        platform->stopsSeen = &stops;
        QtPositionSource source([platform] { return platform; });
        // Drops the stream without cancelling it first. The stop is counted in a local because the
        // platform source and its own counter are gone by the next line.
        source.fixes().reset();
        QCOMPARE(stops, 1);
        QVERIFY(!watch);
    }

    void refusalEndsTheStreamOnce_data()
    {
        QTest::addColumn<QGeoPositionInfoSource::Error>("error");
        QTest::addColumn<int>("refusals");
        QTest::newRow("access refused") << QGeoPositionInfoSource::AccessError << 1;
        QTest::newRow("closed") << QGeoPositionInfoSource::ClosedError << 0;
        QTest::newRow("unknown") << QGeoPositionInfoSource::UnknownSourceError << 0;
    }
    void refusalEndsTheStreamOnce()
    {
        QFETCH(QGeoPositionInfoSource::Error, error);
        auto *platform = new PlatformSource;
        int refusals = 0;
        QtPositionSource source([platform] { return platform; }, [&refusals] { ++refusals; });
        auto stream = source.fixes();
        QSignalSpy fixes(stream.get(), &LocationStream::fixed);
        QSignalSpy ended(stream.get(), &LocationStream::ended);
        platform->fail(error);
        // The second error and the late fix must change nothing: one ending, no fix and one stop,
        // and for AccessError a single call of the refusal callback.
        platform->fail(error);
        platform->deliver(info(1, 2, 5.0, 1000));
        QCOMPARE(ended.count(), 1);
        QCOMPARE(fixes.count(), 0);
        QCOMPARE(platform->stops, 1);
        // Only the system's refusal of this application is reported as one.
        QTEST(refusals, "refusals");
    }

    void noPlatformSourceEndsAfterTheConsumerConnected()
    {
        QtPositionSource source([]() -> QGeoPositionInfoSource * { return nullptr; });
        auto stream = source.fixes();
        QSignalSpy ended(stream.get(), &LocationStream::ended);
        // A stream is returned even without a platform source. Its ending has to wait for the
        // event loop: sent from inside fixes(), it would be lost, since nobody can connect before
        // the call returns.
        QCOMPARE(ended.count(), 0);
        QTRY_COMPARE(ended.count(), 1);
    }
};

QTEST_GUILESS_MAIN(TestQtPositionSource)
#include "tst_qtpositionsource.moc"
