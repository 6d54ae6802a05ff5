/*
 * Defines the board's enums and pairs each with a table of its texts, held in an EnumText
 * specialisation. toString works from the enum value, and the stream operator at the end prints
 * that text for any enum with such a table.
 */
#pragma once

// The small vocabulary of the board: people, backgrounds, item kinds, units, activity, players.

#include "core/board/EnumText.h"

#include <QDebug>
#include <QHashFunctions>

namespace plinket {

enum class PartnerID { a, b };
enum class BackgroundID { butter, blush, sage, sky, lilac, oat };
enum class ItemKind { note, photo, countdown, nowPlayingSlot, location, timezones, calendar, pomodoro, sticker, doodle };
enum class TemperatureUnit { celsius, fahrenheit };
enum class Activity { idle, editing };
enum class MusicSource { spotify, appleMusic };

template <> struct EnumText<PartnerID> {
    static constexpr std::array<std::pair<PartnerID, const char *>, 2> cases{{{PartnerID::a, "a"}, {PartnerID::b, "b"}}};
};
// The array length is written out by hand and must grow with the enum. A length larger than the
// rows given still compiles and leaves a last row with a null text; one too small does not
// compile.
template <> struct EnumText<BackgroundID> {
    static constexpr std::array<std::pair<BackgroundID, const char *>, 6> cases{{
        {BackgroundID::butter, "butter"}, {BackgroundID::blush, "blush"}, {BackgroundID::sage, "sage"},
        {BackgroundID::sky, "sky"}, {BackgroundID::lilac, "lilac"}, {BackgroundID::oat, "oat"}}};
};
template <> struct EnumText<ItemKind> {
    static constexpr std::array<std::pair<ItemKind, const char *>, 10> cases{{
        {ItemKind::note, "note"}, {ItemKind::photo, "photo"}, {ItemKind::countdown, "countdown"},
        {ItemKind::nowPlayingSlot, "nowPlayingSlot"}, {ItemKind::location, "location"},
        {ItemKind::timezones, "timezones"}, {ItemKind::calendar, "calendar"}, {ItemKind::pomodoro, "pomodoro"},
        {ItemKind::sticker, "sticker"}, {ItemKind::doodle, "doodle"}}};
};
// The texts here are single letters, unlike the enumerator names, so the two must not be used for
// each other.
template <> struct EnumText<TemperatureUnit> {
    static constexpr std::array<std::pair<TemperatureUnit, const char *>, 2> cases{{
        {TemperatureUnit::celsius, "c"}, {TemperatureUnit::fahrenheit, "f"}}};
};
template <> struct EnumText<Activity> {
    static constexpr std::array<std::pair<Activity, const char *>, 2> cases{{{Activity::idle, "idle"}, {Activity::editing, "editing"}}};
};
template <> struct EnumText<MusicSource> {
    static constexpr std::array<std::pair<MusicSource, const char *>, 2> cases{{
        {MusicSource::spotify, "spotify"}, {MusicSource::appleMusic, "appleMusic"}}};
};

inline PartnerID other(PartnerID p) { return p == PartnerID::a ? PartnerID::b : PartnerID::a; }

// The desktop identifier of the player the source stands for.
inline QString bundleID(MusicSource s)
{
    // Everything but spotify takes the second branch, so a further source would need a case of its
    // own.
    return s == MusicSource::spotify ? QStringLiteral("com.spotify.client") : QStringLiteral("com.apple.Music");
}

// The constraint limits this to enums with a table; without it the template would compete for
// every type streamed to QDebug. The saver restores the caller's spacing after nospace.
template <typename E>
    requires requires { EnumText<E>::cases; }
QDebug operator<<(QDebug d, E value)
{
    QDebugStateSaver saver(d);
    d.nospace() << toString(value);
    return d;
}

} // namespace plinket
