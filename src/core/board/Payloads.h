#pragma once

// The content particular to each item kind. A payload body never names its kind: the item
// writes "kind" beside it and reads the body by that kind.

#include "core/board/Ink.h"
#include "core/board/RichText.h"
#include "core/board/Vocabulary.h"
#include "core/board/Wire.h"

#include <QDebug>
#include <QString>
#include <QUuid>

#include <cstdint>
#include <optional>
#include <variant>

namespace plinket {

// A note: its document, paper and pin, and when it comes down (none: kept).
struct NotePayload {
    PMNode pm;                     // "pm"
    QString paper;                 // "paper": a paper id ("butter", "blush", …); not checked
    QString pin;                   // "pin": a pin or tape id; not checked
    std::optional<Date> expiresAt; // "expiresAt": written only when set

    bool operator==(const NotePayload &) const = default;

    bool isKept() const { return !expiresAt; }
    // expiresAt = one note lifespan (a day) after `aDayFrom`, rounded to whole milliseconds so
    // that it survives the JSON round trip. Throws WireError(invalidValue) for a time whose
    // milliseconds do not fit 64 bits.
    void comeDown(Date aDayFrom);

    Json toJson() const;
    static NotePayload fromJson(const Json &json);
};

// A photo print.
struct PhotoPayload {
    QUuid mediaId;                // "mediaId": written lower case, read in either case
    QString caption;              // "caption"
    std::optional<Date> takenAt;  // "takenAt": written only when set
    std::optional<double> aspect; // "aspect": width ÷ height; none gives the default print aspect

    bool operator==(const PhotoPayload &) const = default;

    Json toJson() const;
    static PhotoPayload fromJson(const Json &json);
};

// A die-cut sticker.
struct StickerPayload {
    QUuid mediaId;     // "mediaId"
    double aspect = 1; // "aspect": width ÷ height of the cut-out

    bool operator==(const StickerPayload &) const = default;

    Json toJson() const;
    static StickerPayload fromJson(const Json &json);
};

// The countdown chip.
struct CountdownPayload {
    Date targetDate; // "targetDate"
    QString label;   // "label"

    bool operator==(const CountdownPayload &) const = default;

    Json toJson() const;
    static CountdownPayload fromJson(const Json &json);
};

// The record that shows one person's music.
struct NowPlayingSlotPayload {
    PartnerID slot = PartnerID::a; // "slot"

    bool operator==(const NowPlayingSlotPayload &) const = default;

    Json toJson() const;
    static NowPlayingSlotPayload fromJson(const Json &json);
};

// The window that shows one person's place.
struct LocationPayload {
    PartnerID slot = PartnerID::a; // "slot"

    bool operator==(const LocationPayload &) const = default;

    Json toJson() const;
    static LocationPayload fromJson(const Json &json);
};

// The clocks-and-weather card.
struct TimezonesPayload {
    TemperatureUnit units = TemperatureUnit::celsius; // "units": "c" or "f"

    bool operator==(const TimezonesPayload &) const = default;

    Json toJson() const;
    static TimezonesPayload fromJson(const Json &json);
};

// The calendar page: no fields. Written as {}; any JSON value reads as it.
struct CalendarPayload {
    bool operator==(const CalendarPayload &) const = default;

    Json toJson() const;
    static CalendarPayload fromJson(const Json &json);
};

enum class PomodoroPhase { resting, block, coolDown };
template <> struct EnumText<PomodoroPhase> {
    static constexpr std::array<std::pair<PomodoroPhase, const char *>, 3> cases{{
        {PomodoroPhase::resting, "resting"}, {PomodoroPhase::block, "block"}, {PomodoroPhase::coolDown, "coolDown"}}};
};

// The pomodoro block card. The only body that writes nulls: all five keys are always present.
struct PomodoroPayload {
    std::int64_t minutes = 0;              // "minutes"
    PomodoroPhase phase = PomodoroPhase::resting; // "phase"
    std::optional<Date> startedAt;         // "startedAt"
    std::optional<PartnerID> startedBy;    // "startedBy"
    std::optional<Date> joinedAt;          // "joinedAt"

    bool operator==(const PomodoroPayload &) const = default;

    Json toJson() const;
    static PomodoroPayload fromJson(const Json &json);
};

using PayloadVariant = std::variant<NotePayload, PhotoPayload, CountdownPayload, NowPlayingSlotPayload, LocationPayload,
                                    TimezonesPayload, CalendarPayload, PomodoroPayload, StickerPayload, DoodlePayload>;

// One payload of any kind. The alternatives follow ItemKind's order, so the index is the kind.
// Use std::visit / std::get_if, or the accessors below.
struct Payload : PayloadVariant {
    using PayloadVariant::PayloadVariant;
    using PayloadVariant::operator=;

    bool operator==(const Payload &o) const
    {
        return static_cast<const PayloadVariant &>(*this) == static_cast<const PayloadVariant &>(o);
    }

    ItemKind kind() const { return static_cast<ItemKind>(index()); }

    // The carried struct when the payload is of that kind, nullptr otherwise.
    const NotePayload *note() const { return std::get_if<NotePayload>(this); }
    const PhotoPayload *photo() const { return std::get_if<PhotoPayload>(this); }
    const CountdownPayload *countdown() const { return std::get_if<CountdownPayload>(this); }
    const NowPlayingSlotPayload *nowPlayingSlot() const { return std::get_if<NowPlayingSlotPayload>(this); }
    const LocationPayload *location() const { return std::get_if<LocationPayload>(this); }
    const TimezonesPayload *timezones() const { return std::get_if<TimezonesPayload>(this); }
    const CalendarPayload *calendar() const { return std::get_if<CalendarPayload>(this); }
    const PomodoroPayload *pomodoro() const { return std::get_if<PomodoroPayload>(this); }
    const StickerPayload *sticker() const { return std::get_if<StickerPayload>(this); }
    const DoodlePayload *doodle() const { return std::get_if<DoodlePayload>(this); }
    NotePayload *note() { return std::get_if<NotePayload>(this); }
    PhotoPayload *photo() { return std::get_if<PhotoPayload>(this); }
    CountdownPayload *countdown() { return std::get_if<CountdownPayload>(this); }
    NowPlayingSlotPayload *nowPlayingSlot() { return std::get_if<NowPlayingSlotPayload>(this); }
    LocationPayload *location() { return std::get_if<LocationPayload>(this); }
    TimezonesPayload *timezones() { return std::get_if<TimezonesPayload>(this); }
    CalendarPayload *calendar() { return std::get_if<CalendarPayload>(this); }
    PomodoroPayload *pomodoro() { return std::get_if<PomodoroPayload>(this); }
    StickerPayload *sticker() { return std::get_if<StickerPayload>(this); }
    DoodlePayload *doodle() { return std::get_if<DoodlePayload>(this); }

    // The carried struct's body. Throws WireError(invalidValue) for a non-finite number (and
    // the other refusals of the rich-text and ink writers).
    Json toJson() const;
    // Reads a body by the given kind, never by its contents; a calendar accepts any value.
    // Throws WireError.
    static Payload fromJson(const Json &json, ItemKind kind);
};

static_assert(std::variant_size_v<PayloadVariant> == 10);

QDebug operator<<(QDebug d, const Payload &p);

} // namespace plinket
