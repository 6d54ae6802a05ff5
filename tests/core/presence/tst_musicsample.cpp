/*
 * Checks how a loosely typed answer from a music player's script becomes a MusicSample, and how
 * that sample yields the now-playing value and the artwork query. The parser reads a list by
 * position: a state word, four texts, a duration and a position. It tells two outcomes apart: an
 * answer it cannot use gives no sample, while a recognised state with too few items gives a
 * stopped one. The helpers build a well-formed answer and the matching samples, so a row spells
 * out just what differs.
 */
#include "core/presence/MusicSample.h"
#include "core/presence/MusicScripts.h"

#include <QTest>

#include <limits>

using namespace plinket;
using S = ScriptValue;

Q_DECLARE_METATYPE(plinket::ScriptValue)
Q_DECLARE_METATYPE(plinket::MusicSource)
Q_DECLARE_METATYPE(std::optional<plinket::MusicSample>)

namespace {
// Builds the seven items in the order the parser reads them. The default position, 12.3456 s, has
// a fraction finer than a millisecond, so the expected 12345 also shows that the rest is cut off,
// not rounded.
QList<S> track(const char *state, S duration = S::number(200), S position = S::number(12.3456))
{
    return {S::string(state), S::string("Song"), S::string("Band"), S::string("Record"), S::string("key-1"), duration,
            position};
}

// A stopped sample carries empty texts and zero times and still names its source.
MusicSample stopped(MusicSource source)
{
    return MusicSample{PlaybackState::stopped, {}, {}, {}, {}, 0, 0, source};
}

// Mirrors the texts of track(), so the two helpers have to be changed together. Times are already
// in milliseconds here.
MusicSample playing(MusicSource source, std::int64_t durationMs, std::int64_t progressMs,
                    PlaybackState state = PlaybackState::playing)
{
    return MusicSample{state, "Song", "Band", "Record", "key-1", durationMs, progressMs, source};
}
} // namespace

class TestMusicSample : public QObject {
    Q_OBJECT
private slots:
    // The state word comes first: it must be a known word without extra spaces, though its case
    // does not matter. Then the length counts: below seven items the result is stopped, even if
    // the word says playing.
    void parse_data()
    {
        QTest::addColumn<ScriptValue>("answer");
        QTest::addColumn<MusicSource>("source");
        QTest::addColumn<std::optional<MusicSample>>("expected");
        const auto music = MusicSource::appleMusic;
        const auto spotify = MusicSource::spotify;
        const std::optional<MusicSample> nothing;

        QTest::newRow("not a list") << S::string("playing") << music << nothing;
        QTest::newRow("empty list") << S::list({}) << music << nothing;
        QTest::newRow("first item missing") << S::list({S::missing()}) << music << nothing;
        QTest::newRow("first item a list") << S::list({S::list({S::string("playing")})}) << music << nothing;
        QTest::newRow("unknown state word") << S::list(track("fast forwarding")) << music << nothing;
        QTest::newRow("state word with space") << S::list(track(" playing")) << music << nothing;
        QTest::newRow("stopped answer") << MusicScripts::stoppedAnswer("stopped") << music
                                       << std::optional(stopped(music));
        QTest::newRow("short list saying playing is stopped") << S::list({S::string("playing")}) << spotify
                                                            << std::optional(stopped(spotify));
        QList<S> six = track("paused");
        six.removeLast();
        QTest::newRow("six items paused is stopped") << S::list(six) << music << std::optional(stopped(music));
        // A full list does not help if the state is stopped: the track's texts and times are
        // dropped.
        QTest::newRow("seven items stopped drops the track") << S::list(track("stopped")) << music
                                                           << std::optional(stopped(music));
        QTest::newRow("capitals match") << S::list(track("PLAYING")) << music
                                       << std::optional(playing(music, 200000, 12345));
        QTest::newRow("music seconds") << S::list(track("playing")) << music << std::optional(playing(music, 200000, 12345));
        // Spotify's duration is already in milliseconds, so 200 stays 200, while Apple Music's 200
        // s becomes 200000. The position is in seconds for both.
        QTest::newRow("spotify milliseconds") << S::list(track("playing")) << spotify
                                             << std::optional(playing(spotify, 200, 12345));
        QTest::newRow("paused keeps fields") << S::list(track("paused")) << music
                                            << std::optional(playing(music, 200000, 12345, PlaybackState::paused));
        // Items past the seventh are allowed, so a script may append values without breaking the
        // parser.
        QList<S> eight = track("playing");
        eight.append(S::string("extra"));
        QTest::newRow("items after the seventh ignored") << S::list(eight) << music
                                                       << std::optional(playing(music, 200000, 12345));
        QTest::newRow("missing duration is 0") << S::list(track("playing", S::missing())) << music
                                              << std::optional(playing(music, 0, 12345));
        QTest::newRow("position as text") << S::list(track("playing", S::number(200), S::string("1.5"))) << music
                                         << std::optional(playing(music, 200000, 1500));
        // -1.0009 s is -1000.9 ms and becomes -1000; rounding down would give -1001. Negative
        // positions are passed on, not raised to zero.
        QTest::newRow("negative position truncates toward zero")
            << S::list(track("playing", S::number(200), S::number(-1.0009))) << music
            << std::optional(playing(music, 200000, -1000));
        QTest::newRow("position as a boolean") << S::list(track("playing", S::number(200), S::boolean(true))) << music
                                              << std::optional(playing(music, 200000, 1000));
        // A time that is present but cannot be held as a whole number discards the entire sample,
        // while a missing duration merely counts as 0.
        QTest::newRow("infinite duration gives nothing")
            << S::list(track("playing", S::number(std::numeric_limits<double>::infinity()))) << spotify << nothing;
        QTest::newRow("not-a-number position gives nothing")
            << S::list(track("playing", S::number(200), S::number(std::nan("")))) << music << nothing;
        // 1e16 s is 1e19 ms, above the 64-bit limit of about 9.22e18. Converting such a double to
        // an integer is undefined in C++, so the range has to be checked first.
        QTest::newRow("duration beyond 64 bits gives nothing") << S::list(track("playing", S::number(1e16))) << music
                                                              << nothing;
        QTest::newRow("position text inf gives nothing") << S::list(track("playing", S::number(1), S::string("inf")))
                                                        << music << nothing;
        // Text positions accept other types: the number 3 reads as "3.0" and a missing value as an
        // empty string, without losing the sample.
        QList<S> numbersAsText = track("playing");
        numbersAsText[1] = S::number(3);
        numbersAsText[4] = S::missing();
        MusicSample numberTitle = playing(music, 200000, 12345);
        numberTitle.title = "3.0";
        numberTitle.trackKey = "";
        QTest::newRow("number in a text position") << S::list(numbersAsText) << music << std::optional(numberTitle);
    }
    void parse()
    {
        QFETCH(ScriptValue, answer);
        QFETCH(MusicSource, source);
        QFETCH(std::optional<MusicSample>, expected);
        const auto sample = MusicSampleParser::parse(answer, source);
        // Compared first, because a failure here returns from the test; the dereference below then
        // cannot meet an empty sample.
        QCOMPARE(sample.has_value(), expected.has_value());
        if (expected)
            QCOMPARE(*sample, *expected);
    }

    // The same number can fit for one source and overflow for the other: 9.3e15 is fine as
    // milliseconds, but as seconds it becomes 9.3e18 ms, just past the limit. Fractions of a
    // millisecond are cut off, so 200.9999 gives 200.
    void durationUnits()
    {
        QCOMPARE(MusicSampleParser::durationMs(200, MusicSource::appleMusic), std::optional<std::int64_t>(200000));
        QCOMPARE(MusicSampleParser::durationMs(200, MusicSource::spotify), std::optional<std::int64_t>(200));
        QCOMPARE(MusicSampleParser::durationMs(200.9999, MusicSource::spotify), std::optional<std::int64_t>(200));
        QCOMPARE(MusicSampleParser::durationMs(9.3e15, MusicSource::spotify), std::optional<std::int64_t>(9300000000000000));
        QCOMPARE(MusicSampleParser::durationMs(9.3e18, MusicSource::spotify), std::nullopt);
        QCOMPARE(MusicSampleParser::durationMs(9.3e15, MusicSource::appleMusic), std::nullopt);
    }

    // Only the playing state sets the flag. Paused and stopped samples keep their position,
    // duration and texts, because nowPlaying() copies what the sample holds.
    void nowPlaying_data()
    {
        QTest::addColumn<int>("state");
        QTest::addColumn<bool>("isPlaying");
        QTest::newRow("playing") << int(PlaybackState::playing) << true;
        QTest::newRow("paused keeps the position") << int(PlaybackState::paused) << false;
        QTest::newRow("stopped") << int(PlaybackState::stopped) << false;
    }
    void nowPlaying()
    {
        QFETCH(int, state);
        QFETCH(bool, isPlaying);
        const MusicSample sample = playing(MusicSource::appleMusic, 200000, 42000, PlaybackState(state));
        const QUrl art(QStringLiteral("https://is1.mzstatic.com/a/600x600bb.jpg"));
        // The position comes with the moment it was sampled, here with half a second, so that
        // fraction must survive.
        const NowPlaying expected{isPlaying, 42000, Date(1700000000.5), 200000, "Song", "Band", art, MusicSource::appleMusic};
        QCOMPARE(sample.nowPlaying(Date(1700000000.5), art), expected);
        QCOMPARE(sample.nowPlaying(Date(3), std::nullopt).artworkURL, std::nullopt);
    }

    // The query takes the source, track key, title and artist. Record, state and times stay out,
    // so a change of position alone does not alter it.
    void artworkQuery()
    {
        const MusicSample sample = playing(MusicSource::spotify, 200, 10);
        QCOMPARE(sample.artworkQuery(), (ArtworkQuery{MusicSource::spotify, "key-1", "Song", "Band"}));
    }
};

QTEST_GUILESS_MAIN(TestMusicSample)
#include "tst_musicsample.moc"
