/*
 * Holds the AppleScript text for each player and builds answers in the shape those scripts return.
 * Both scripts come from one template and differ only in the application and the track key
 * expression. player() goes the other way and finds the player from a script's text.
 */
#include "core/presence/MusicScripts.h"

namespace plinket::MusicScripts {

namespace {
// trackKeyItem is inserted as AppleScript code, not as a quoted string, so it can refer to
// activeTrack. The returned order is a contract with MusicSampleParser::parse(), which reads by
// index: key at 4, duration at 5, position at 6.
QString script(const QString &application, const QString &trackKeyItem)
{
    return QStringLiteral("tell application id \"%1\"\n"
                          "    set stateText to (player state as text)\n"
                          "    if stateText is \"stopped\" then return {stateText}\n"
                          "    set activeTrack to current track\n"
                          "    return {stateText, name of activeTrack, artist of activeTrack, album of activeTrack, "
                          "%2, duration of activeTrack, player position}\n"
                          "end tell")
        .arg(application, trackKeyItem);
}

ScriptValue numberOrMissing(std::optional<double> value)
{
    // An unknown number still fills its place, so an absent duration does not shift the position
    // from index 6 to 5.
    return value ? ScriptValue::number(*value) : ScriptValue::missing();
}
} // namespace

const QString &appleMusic()
{
    // Built once on first use and kept until the program ends, so the returned reference stays
    // valid.
    static const QString text = script(bundleID(MusicSource::appleMusic), QStringLiteral("persistent ID of activeTrack"));
    return text;
}

const QString &spotify()
{
    static const QString text = script(bundleID(MusicSource::spotify), QStringLiteral("spotify url of activeTrack"));
    return text;
}

const QString &source(MusicSource player)
{
    // Every player other than Spotify gets the Apple Music script, so a further player would need
    // its own branch here and in notificationName().
    return player == MusicSource::spotify ? spotify() : appleMusic();
}

std::optional<MusicSource> player(const QString &scriptSource)
{
    for (const MusicSource candidate : allCases<MusicSource>()) {
        // The whole text must match exactly; a script that differs by one space belongs to no
        // player.
        if (scriptSource == source(candidate))
            return candidate;
    }
    return std::nullopt;
}

QString notificationName(MusicSource player)
{
    return player == MusicSource::spotify ? QStringLiteral("com.spotify.client.PlaybackStateChanged")
                                          : QStringLiteral("com.apple.Music.playerInfo");
}

ScriptValue stoppedAnswer(const QString &stateText)
{
    // One item, like the script's early return, which parse() turns into a stopped sample for any
    // state word it knows.
    return ScriptValue::list({ScriptValue::string(stateText)});
}

ScriptValue trackAnswer(const QString &stateText, const QString &name, const QString &artist, const QString &album,
                        const QString &trackKey, std::optional<double> duration, std::optional<double> position)
{
    // Same seven items in the same order as the script's return line; the two and the indexes in
    // parse() have to change together.
    return ScriptValue::list({ScriptValue::string(stateText), ScriptValue::string(name), ScriptValue::string(artist),
                              ScriptValue::string(album), ScriptValue::string(trackKey), numberOrMissing(duration),
                              numberOrMissing(position)});
}

} // namespace plinket::MusicScripts
