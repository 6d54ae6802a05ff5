/*
 * Pins down how a playback sample is projected to another moment and how it travels as JSON. The
 * projection tests build a sample at a fixed instant through track(), then ask for position,
 * completed fraction or disk angle some seconds away, so no real clock is involved. The JSON tests
 * go through Wire::encode and Wire::decode and check exact text, round-trip equality and the kind
 * of error. Qt Test pairs a _data slot with the slot of the same name and runs the latter once per
 * row, so column names and types must match the QFETCH lines.
 */
#include "core/sync/NowPlaying.h"
#include "support/TestSupport.h"

#include <QTest>

#include <limits>

using namespace plinket;
using Kind = WireError::Kind;

namespace {
// Given in seconds: jsonKeyOrderAndRoundTrip expects the same instant on the wire as
// 1700000000000, in milliseconds. Offsets added to it are seconds too, so t0 + 2.5 lies 2500 ms
// after the sample.
const Date t0(1700000000);

// Leaves artworkURL unset. The title, artist and source are spelled out again in the text that
// jsonKeyOrderAndRoundTrip expects, so a change here has to be made there as well.
NowPlaying track(bool playing, std::int64_t progressMs, std::int64_t durationMs)
{
    NowPlaying n;
    n.isPlaying = playing;
    n.progressMs = progressMs;
    n.sampledAt = t0;
    n.durationMs = durationMs;
    n.title = QStringLiteral("Harvest Moon");
    n.artist = QStringLiteral("Neil");
    n.source = MusicSource::appleMusic;
    return n;
}
} // namespace

class TestNowPlaying : public QObject {
    Q_OBJECT
private slots:
    void progress_data()
    {
        QTest::addColumn<bool>("playing");
        QTest::addColumn<qint64>("progressMs");
        QTest::addColumn<qint64>("durationMs");
        QTest::addColumn<double>("after");
        QTest::addColumn<qint64>("expected");
        QTest::newRow("paused stands still") << false << qint64(42000) << qint64(180000) << 100.0 << qint64(42000);
        QTest::newRow("playing moves on") << true << qint64(42000) << qint64(180000) << 2.5 << qint64(44500);
        // An instant before the sample counts as no time passed: the position stays at 42000
        // instead of running back to 32000.
        QTest::newRow("sample in the future") << true << qint64(42000) << qint64(180000) << -10.0 << qint64(42000);
        // 179000 + 5000 would be 184000, which is cut to the duration.
        QTest::newRow("capped at the duration") << true << qint64(179000) << qint64(180000) << 5.0 << qint64(180000);
        QTest::newRow("stays at the duration") << true << qint64(179000) << qint64(180000) << 500.0 << qint64(180000);
        // A duration of zero or less means there is no upper limit, so the same 184000 now comes
        // through uncut.
        QTest::newRow("no cap without a duration") << true << qint64(179000) << qint64(0) << 5.0 << qint64(184000);
        QTest::newRow("no cap with a negative duration") << true << qint64(179000) << qint64(-5) << 5.0 << qint64(184000);
        // The cap holds for a paused sample with no time passed, so it cannot be applied only
        // where elapsed time is added.
        QTest::newRow("paused beyond the duration") << false << qint64(200000) << qint64(180000) << 0.0 << qint64(180000);
        QTest::newRow("duration of one millisecond caps") << true << qint64(0) << qint64(1) << 1.0 << qint64(1);
        // 1.0009 s makes 1000.9 ms; rounding would give 1001.
        QTest::newRow("fraction dropped, not rounded") << true << qint64(0) << qint64(0) << 1.0009 << qint64(1000);
        // -1500 + 0.5 is -1499.5, which truncates to -1499. Flooring would give -1500, and so
        // would cutting the elapsed 0.5 ms to 0 before adding it. The row also shows that a
        // negative position is not raised to zero.
        QTest::newRow("negative position toward zero") << true << qint64(-1500) << qint64(0) << 0.0005 << qint64(-1499);
    }
    void progress()
    {
        QFETCH(bool, playing);
        QFETCH(qint64, progressMs);
        QFETCH(qint64, durationMs);
        QFETCH(double, after);
        QFETCH(qint64, expected);
        QCOMPARE(track(playing, progressMs, durationMs).progressMsAt(t0 + after), expected);
    }

    void progressNearTheIntegerLimitDoesNotOverflow()
    {
        // 1e9 s is 1e12 ms, far more than the 10 left below the limit, so the sum has to saturate.
        // The duration is 0 so that the cap cannot hide an overflow.
        const NowPlaying n = track(true, std::numeric_limits<std::int64_t>::max() - 10, 0);
        QCOMPARE(n.progressMsAt(t0 + 1e9), std::numeric_limits<std::int64_t>::max());
        // With no time passed, the lowest value must come back exactly as it went in.
        const NowPlaying m = track(true, std::numeric_limits<std::int64_t>::min(), 0);
        QCOMPARE(m.progressMsAt(t0), std::numeric_limits<std::int64_t>::min());
    }

    void fractionComplete_data()
    {
        QTest::addColumn<qint64>("progressMs");
        QTest::addColumn<qint64>("durationMs");
        QTest::addColumn<double>("fraction");
        QTest::newRow("no duration") << qint64(5000) << qint64(0) << 0.0;
        QTest::newRow("negative duration") << qint64(5000) << qint64(-1) << 0.0;
        // The position itself may be negative, but the fraction is held between 0 and 1.
        QTest::newRow("negative progress") << qint64(-5000) << qint64(10000) << 0.0;
        QTest::newRow("halfway") << qint64(5000) << qint64(10000) << 0.5;
        QTest::newRow("at the end") << qint64(10000) << qint64(10000) << 1.0;
        QTest::newRow("beyond the end") << qint64(20000) << qint64(10000) << 1.0;
    }
    void fractionComplete()
    {
        QFETCH(qint64, progressMs);
        QFETCH(qint64, durationMs);
        QFETCH(double, fraction);
        // The sample is paused, so the 3 seconds must not count: 5000 of 10000 stays 0.5, where a
        // playing sample would have reached 0.8.
        QCOMPARE(track(false, progressMs, durationMs).fractionComplete(t0 + 3), fraction);
    }

    void diskAngle_data()
    {
        QTest::addColumn<bool>("playing");
        QTest::addColumn<qint64>("progressMs");
        QTest::addColumn<double>("after");
        QTest::addColumn<double>("angle");
        QTest::addColumn<double>("normalized");
        // The disk turns 30 degrees per second of position, so 12000 ms is one full turn: 360 raw
        // and 0 normalized. The 50 seconds add nothing while paused.
        QTest::newRow("paused full turn") << false << qint64(12000) << 50.0 << 360.0 << 0.0;
        QTest::newRow("playing from zero") << true << qint64(0) << 1.5 << 45.0 << 45.0;
        // The raw angle keeps its sign; the normalized one is brought into the range from 0 up to
        // 360, so -30 becomes 330.
        QTest::newRow("negative position") << false << qint64(-1000) << 0.0 << -30.0 << 330.0;
        // The angle uses the uncapped position: 179 + 11 = 190 s gives 5700 degrees, and taking
        // off 15 turns (5400) leaves 300. With the position capped at 180 s it would be 5400 and
        // 0, and the disk would stop at the end of the track.
        QTest::newRow("past the end is not capped") << true << qint64(179000) << 11.0 << 5700.0 << 300.0;
    }
    void diskAngle()
    {
        QFETCH(bool, playing);
        QFETCH(qint64, progressMs);
        QFETCH(double, after);
        QFETCH(double, angle);
        QFETCH(double, normalized);
        const NowPlaying n = track(playing, progressMs, 180000);
        QCOMPARE(n.diskAngle(t0 + after), angle);
        QCOMPARE(n.normalizedDiskAngle(t0 + after), normalized);
    }

    void jsonKeyOrderAndRoundTrip()
    {
        NowPlaying n = track(true, 42000, 180000);
        n.artworkURL = QUrl(QStringLiteral("https://art.example/covers/a%20b.jpg?size=600"));
        const std::string text = Wire::encode(n);
        // Compared as raw text because decoding would accept another key order. It also fixes that
        // artworkURL is written between artist and source, and that %20 stays escaped.
        QCOMPARE(text, std::string("{\"isPlaying\":true,\"progressMs\":42000,\"sampledAt\":1700000000000,\"durationMs\":180000,"
                                   "\"title\":\"Harvest Moon\",\"artist\":\"Neil\","
                                   "\"artworkURL\":\"https://art.example/covers/a%20b.jpg?size=600\",\"source\":\"appleMusic\"}"));
        QCOMPARE(Wire::decode<NowPlaying>(text), n);
    }

    // What a URL reads as writes and reads back as the same value, however loosely it came.
    void artworkReadsBackAsWritten_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("written");
        QTest::newRow("plain") << "https://art.example/a.jpg" << "https://art.example/a.jpg";
        QTest::newRow("escaped space") << "https://art.example/a%20b.jpg?size=600" << "https://art.example/a%20b.jpg?size=600";
        // The first # opens the fragment; the two after it belong to its content and are written
        // as %23.
        QTest::newRow("hashes in the fragment") << "https://art.example/a.jpg?size=600###" << "https://art.example/a.jpg?size=600#%23%23";
    }
    void artworkReadsBackAsWritten()
    {
        QFETCH(QString, url);
        QFETCH(QString, written);
        // artworkURL comes last here, although encode writes it before source, so decoding must
        // not depend on key order.
        const std::string text = "{\"isPlaying\":false,\"progressMs\":1,\"sampledAt\":0,\"durationMs\":2,\"title\":\"t\","
                                 "\"artist\":\"a\",\"source\":\"spotify\",\"artworkURL\":\""
            + url.toStdString() + "\"}";
        const NowPlaying n = Wire::decode<NowPlaying>(text);
        // QVERIFY leaves the function on failure, which keeps the next line from dereferencing an
        // empty value.
        QVERIFY(n.artworkURL);
        QCOMPARE(n.artworkURL->toString(QUrl::FullyEncoded), written);
        QCOMPARE(Wire::decode<NowPlaying>(Wire::encode(n)), n);
    }

    void artworkIsOptional_data()
    {
        QTest::addColumn<QString>("extra");
        QTest::newRow("absent") << "";
        QTest::newRow("null") << ",\"artworkURL\":null";
    }
    void artworkIsOptional()
    {
        QFETCH(QString, extra);
        // The unknown key "extra" must be ignored when reading, and the encoded text below shows
        // it is not carried along. An absent URL and a null one both end up as no key at all.
        const std::string text = "{\"isPlaying\":false,\"progressMs\":1,\"sampledAt\":0,\"durationMs\":2,\"title\":\"t\","
                                 "\"artist\":\"a\",\"source\":\"spotify\",\"extra\":true"
            + extra.toStdString() + "}";
        const NowPlaying n = Wire::decode<NowPlaying>(text);
        QVERIFY(!n.artworkURL);
        QVERIFY(n.source == MusicSource::spotify);
        QCOMPARE(Wire::encode(n), std::string("{\"isPlaying\":false,\"progressMs\":1,\"sampledAt\":0,\"durationMs\":2,"
                                              "\"title\":\"t\",\"artist\":\"a\",\"source\":\"spotify\"}"));
    }

    void malformedJson_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<WireError::Kind>("kind");
        const QString head = "{\"isPlaying\":true,\"progressMs\":1,\"sampledAt\":0,\"durationMs\":2,\"title\":\"t\",\"artist\":\"a\"";
        // The value has the right JSON type but names no known source, so it counts as corrupted
        // data, not as a type mismatch.
        QTest::newRow("unknown source") << head + ",\"source\":\"tidal\"}" << Kind::dataCorrupted;
        QTest::newRow("no source") << head + "}" << Kind::keyNotFound;
        // 1.5 is a number, so the type fits; it fails because it is not a whole one. Decoding must
        // reject it, not truncate it.
        QTest::newRow("fractional progress") << "{\"isPlaying\":true,\"progressMs\":1.5,\"sampledAt\":0,\"durationMs\":2,"
                                                "\"title\":\"t\",\"artist\":\"a\",\"source\":\"spotify\"}"
                                             << Kind::dataCorrupted;
        QTest::newRow("playing as text") << "{\"isPlaying\":\"yes\",\"progressMs\":1,\"sampledAt\":0,\"durationMs\":2,"
                                            "\"title\":\"t\",\"artist\":\"a\",\"source\":\"spotify\"}"
                                         << Kind::typeMismatch;
        // An empty string is an error, unlike null or a missing key, which artworkIsOptional
        // accepts.
        QTest::newRow("empty artwork URL") << head + ",\"artworkURL\":\"\",\"source\":\"spotify\"}" << Kind::dataCorrupted;
        QTest::newRow("artwork URL not a URL") << head + ",\"artworkURL\":\"http://a b\",\"source\":\"spotify\"}" << Kind::dataCorrupted;
    }
    void malformedJson()
    {
        QFETCH(QString, text);
        QFETCH(WireError::Kind, kind);
        QVERIFY(test::throwsWire([&] { Wire::decode<NowPlaying>(text.toStdString()); }, kind));
    }
};

// Runs without a GUI application, so no display is needed. The moc include after it is required
// because the Q_OBJECT class is defined in a source file.
QTEST_GUILESS_MAIN(TestNowPlaying)
#include "tst_nowplaying.moc"
