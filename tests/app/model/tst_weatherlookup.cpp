// The weather part of the app model on its own: a place without weather or with a stale one is
// fetched, a fresh one is not, a failed fetch says nothing, and a new place or a stop ends the
// fetch under way so that its answer never arrives.

#include "app/model/WeatherLookup.h"

#include "fakes/Gate.h"

#include <QSignalSpy>
#include <QTest>

using namespace plinket;
using namespace plinket::test;

namespace {

// One fixed instant serves both as the lookup's clock and as the base for every sample time, so
// ages come out exact and no row depends on how long the test runs.
constexpr double nowSeconds = 1'750'000'000;

// Answers through a gate with a weather of the coordinate's latitude as its temperature.
class GatedWeather final : public WeatherFetching {
public:
    // Keeps a reference to the gate, so the gate must outlive this object and any fetch still
    // waiting in it.
    explicit GatedWeather(Gate &gate, bool fails = false) : m_gate(gate), m_fails(fails) { }
    QCoro::Task<Weather> weather(double lat, double lon) override
    {
        // Noted before the wait, so a fetch that is held or fails later still shows that it was
        // asked. A longitude of 9.0 prints as "9", which gives "48.5,9".
        asked << QStringLiteral("%1,%2").arg(lat).arg(lon);
        // The gate and the flag are taken into locals before the wait. After it the coroutine no
        // longer reads this object, so a held fetch can still finish if the object has gone
        // meanwhile.
        Gate &gate = m_gate;
        const bool fails = m_fails;
        co_await gate.pass();
        if (fails)
            throw std::runtime_error("no weather");
        Weather w;
        w.tempC = lat;
        w.sampledAt = Date(nowSeconds);
        co_return w;
    }
    QStringList asked;

private:
    Gate &m_gate;
    bool m_fails;
};

// Longitude is fixed at 9, and the latitude tells places apart. The age counts seconds back from
// nowSeconds; without one, the place's weather is left as it was constructed.
Here placeAt(double lat, std::optional<double> weatherAge = std::nullopt)
{
    Here here;
    here.lat = lat;
    here.lon = 9;
    if (weatherAge) {
        Weather w;
        w.sampledAt = Date(nowSeconds - *weatherAge);
        here.weather = w;
    }
    return here;
}

// The gate and the flag stand before the lookup because its factory reads them through this
// pointer. Members are destroyed in reverse order, so the lookup goes before the gate that its
// fetches wait in.
struct Lookup {
    Gate gate;
    bool fails = false;
    std::shared_ptr<GatedWeather> sources;
    WeatherLookup lookup{[this](CancelToken) {
                             // Each run of the factory makes a new source and reads the flag at
                             // that moment, so a test sets it before refresh(). Afterwards sources
                             // points to the latest one only.
                             sources = std::make_shared<GatedWeather>(gate, fails);
                             return sources;
                         },
                         [] { return Date(nowSeconds); }};
    QSignalSpy arrived{&lookup, &WeatherLookup::arrived};
};

} // namespace

class TestWeatherLookup : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void fetchedUnlessFresh_data()
    {
        QTest::addColumn<std::optional<double>>("weatherAge");
        QTest::addColumn<bool>("fetched");
        QTest::newRow("no weather") << std::optional<double>() << true;
        // The limit itself still counts as fresh: an age of exactly staleAfter asks for nothing,
        // and one second more causes a fetch.
        QTest::newRow("fresh") << std::optional<double>(Weather::staleAfter) << false;
        QTest::newRow("stale") << std::optional<double>(Weather::staleAfter + 1) << true;
    }

    void fetchedUnlessFresh()
    {
        QFETCH(std::optional<double>, weatherAge);
        QFETCH(bool, fetched);
        Lookup l;
        l.lookup.refresh(placeAt(48.5, weatherAge));
        QCoreApplication::processEvents();
        QCOMPARE(l.arrived.count(), fetched ? 1 : 0);
        // Fetching is still reported here after the answer has arrived, so the flag does not drop
        // with the signal.
        QCOMPARE(l.lookup.isFetching(), fetched);
        if (fetched) {
            const QList<QVariant> args = l.arrived.takeFirst();
            QCOMPARE(args.at(0).toDouble(), 48.5);
            QCOMPARE(args.at(1).toDouble(), 9.0);
            QCOMPARE(args.at(2).value<Weather>().tempC, 48.5);
        }
    }

    void aFailedFetchSaysNothing()
    {
        Lookup l;
        l.fails = true;
        l.lookup.refresh(placeAt(48.5));
        QCoreApplication::processEvents();
        // Shows that the fetch did run. Without this check, a lookup that never asked would pass
        // the zero count below.
        QCOMPARE(l.sources->asked, QStringList{QStringLiteral("48.5,9")});
        QCOMPARE(l.arrived.count(), 0);
    }

    void aNewPlaceOrAStopEndsTheFetchUnderWay()
    {
        Lookup l;
        // The closed gate keeps the first fetch waiting while the second place comes in, so there
        // is something to end.
        l.gate.close();
        l.lookup.refresh(placeAt(1));
        l.lookup.refresh(placeAt(2));
        l.gate.open();
        // Once no one waits at the gate, both fetches have been let through. The extra round of
        // events then gives a late answer its chance to arrive, so the count of one means that the
        // first was dropped.
        QTRY_COMPARE(l.gate.waiting(), 0);
        QCoreApplication::processEvents();
        QCOMPARE(l.arrived.count(), 1);
        QCOMPARE(l.arrived.first().at(0).toDouble(), 2.0);

        l.gate.close();
        l.lookup.refresh(placeAt(3));
        l.lookup.stop();
        QVERIFY(!l.lookup.isFetching());
        l.gate.open();
        QTRY_COMPARE(l.gate.waiting(), 0);
        QCoreApplication::processEvents();
        // The spy keeps counting through the whole test: the one signal is that of place 2, and
        // place 3 has added none.
        QCOMPARE(l.arrived.count(), 1);
    }
};

QTEST_MAIN(TestWeatherLookup)
#include "tst_weatherlookup.moc"
