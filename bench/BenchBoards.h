#pragma once

// A maximal board for the benchmarks: 60 items of every kind, the ink items close to the item
// size limit, built from a fixed seed so that every run measures the same text.

#include "core/board/Board.h"
#include "core/board/BoardLogic.h"
#include "core/board/BoardSpec.h"

#include <QElapsedTimer>
#include <QUuid>

#include <algorithm>
#include <ctime>
#include <cstdio>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace plinket::bench {

inline QUuid idNumber(std::mt19937_64 &rng)
{
    QByteArray bytes(16, Qt::Uninitialized);
    for (auto &b : bytes)
        b = char(rng());
    bytes[6] = char((bytes[6] & 0x0f) | 0x40);
    bytes[8] = char((bytes[8] & 0x3f) | 0x80);
    return QUuid::fromRfc4122(bytes);
}

inline PMNode noteDocument(std::mt19937_64 &rng)
{
    static const QString words[] = {QStringLiteral("coffee"), QStringLiteral("at"), QStringLiteral("eight"),
                                    QStringLiteral("don't"), QStringLiteral("forget"), QStringLiteral("the"),
                                    QStringLiteral("plums ✿"), QStringLiteral("love you"), QStringLiteral("x")};
    std::vector<PMNode> paragraphs;
    for (int p = 0; p < 4; ++p) {
        std::vector<PMNode> runs;
        for (int r = 0; r < 4; ++r) {
            QString text;
            for (int w = 0; w < 4; ++w)
                text += words[rng() % 9] + u' ';
            std::optional<std::vector<PMMark>> marks;
            if (r == 1)
                marks = std::vector<PMMark>{PMMark::bold()};
            if (r == 2)
                marks = std::vector<PMMark>{PMMark::textColor(QStringLiteral("#c0392b")), PMMark::italic()};
            runs.push_back(PMNode::textNode(text, marks));
        }
        paragraphs.push_back(PMNode::paragraph(std::move(runs)));
    }
    return PMNode::doc(std::move(paragraphs));
}

// One wandering stroke in a 600 × 400 box, from its centre.
inline InkStroke wanderingStroke(std::mt19937_64 &rng)
{
    std::uniform_real_distribution<double> step(-6, 6);
    InkStroke stroke{QStringLiteral("ink.red"), 3.5, {}};
    QPointF p(300, 200);
    for (int i = 0; i < 120; ++i) {
        p += QPointF(step(rng), step(rng));
        p.setX(std::clamp(p.x(), 0.0, 600.0));
        p.setY(std::clamp(p.y(), 0.0, 400.0));
        stroke.points.push_back(p);
    }
    return stroke.quantized();
}

// Ink filling a 600 × 400 box with wandering strokes until the item's JSON is just under the limit.
inline DoodlePayload inkNearLimit(std::mt19937_64 &rng, const BoardItem &shell)
{
    DoodlePayload ink{600, 400, {}, std::nullopt};
    BoardItem probe = shell;
    for (;;) {
        ink.strokes.push_back(wanderingStroke(rng));
        probe.payload = ink;
        if (*BoardLogic::encodedSize(probe) > BoardSpec::maxItemJSONBytes) {
            ink.strokes.pop_back();
            return ink;
        }
    }
}

inline Board maximalBoard()
{
    std::mt19937_64 rng(20240601);
    Board board;
    board.background = BackgroundID::sage;
    board.threadTiedAt = Date(1700000000.123);
    board.updatedAt = Date(1700000500);
    for (int i = 0; i < int(BoardSpec::maxLiveItems); ++i) {
        BoardItem item;
        item.id = idNumber(rng);
        item.center = QPointF(100 + (i * 97) % 1400, 80 + (i * 53) % 840);
        item.rotationDegrees = double(int(rng() % 16) - 8) / 2;
        item.scale = i % 3 ? 1.0 : 1.25;
        item.z = i;
        item.author = i % 2 ? PartnerID::a : PartnerID::b;
        item.createdAt = Date(1700000000 + i);
        item.updatedAt = Date(1700000000.5 + i);
        switch (i % 6) {
        case 0:
        case 1:
            item.payload = NotePayload{noteDocument(rng), QStringLiteral("blush"), QStringLiteral("pin1"),
                                       Date(1700086400.0 + i)};
            break;
        case 2:
            item.payload = PhotoPayload{idNumber(rng), QStringLiteral("by the lake, last summer"), Date(1690000000),
                                        0.75};
            break;
        case 3:
            item.payload = StickerPayload{idNumber(rng), 1.3125};
            break;
        case 4: {
            const Payload widgets[] = {CountdownPayload{Date(1710000000), QStringLiteral("trip")},
                                       NowPlayingSlotPayload{PartnerID::a},
                                       LocationPayload{PartnerID::b},
                                       TimezonesPayload{TemperatureUnit::celsius},
                                       CalendarPayload{},
                                       PomodoroPayload{25, PomodoroPhase::block, Date(1700000100), PartnerID::a,
                                                       std::nullopt}};
            item.payload = widgets[(i / 6) % 6];
            break;
        }
        case 5:
            item.scale = 1.0;
            item.rotationDegrees = 0;
            item.payload = inkNearLimit(rng, item);
            break;
        }
        board.items.push_back(std::move(item));
    }
    return board;
}

// Ink of wandering strokes in a 600 × 400 box until the item's JSON is about `bytes` long.
inline DoodlePayload inkOfAbout(std::mt19937_64 &rng, const BoardItem &shell, std::int64_t bytes)
{
    DoodlePayload ink{600, 400, {}, std::nullopt};
    BoardItem probe = shell;
    for (;;) {
        ink.strokes.push_back(wanderingStroke(rng));
        probe.payload = ink;
        if (*BoardLogic::encodedSize(probe) >= bytes)
            return ink;
    }
}

// A board as a couple lives with it: 40 items (twenty notes with a few lines of text, prints
// with captions, stickers, a countdown, five ink drawings), about 80 KB of JSON.
inline Board livedInBoard(std::uint64_t seed)
{
    std::mt19937_64 rng(seed);
    Board board;
    board.background = BackgroundID::sage;
    board.threadTiedAt = Date(1700000000.123);
    board.updatedAt = Date(1700000500);
    for (int i = 0; i < 40; ++i) {
        BoardItem item;
        item.id = idNumber(rng);
        item.center = QPointF(100 + (i * 97) % 1400, 80 + (i * 53) % 840);
        item.rotationDegrees = double(int(rng() % 16) - 8) / 2;
        item.z = i;
        item.author = i % 2 ? PartnerID::a : PartnerID::b;
        item.createdAt = Date(1700000000 + i);
        item.updatedAt = Date(1700000000.5 + i);
        if (i < 20)
            item.payload = NotePayload{noteDocument(rng), QStringLiteral("blush"), QStringLiteral("pin1"), std::nullopt};
        else if (i < 28)
            item.payload = PhotoPayload{idNumber(rng), QStringLiteral("by the lake, last summer, with the dog"),
                                        Date(1690000000), 0.75};
        else if (i < 34)
            item.payload = StickerPayload{idNumber(rng), 1.3125};
        else if (i == 34)
            item.payload = CountdownPayload{Date(1710000000), QStringLiteral("our trip")};
        else
            item.payload = inkOfAbout(rng, item, 9000);
        board.items.push_back(std::move(item));
    }
    return board;
}

// A board whose cards change on their own at rest, laid out as people leave one: a countdown a
// month ahead (its digits roll every second) half over a note and half under a print, a running
// pomodoro block of the longest length (its figure every second, for three hours from `now`) over
// a record and under a note, both records with nothing playing, and a few more prints, notes and a
// sticker. Its ids come from a fixed seed.
inline Board liveCardsBoard(Date now)
{
    std::mt19937_64 rng(20240917);
    Board board;
    board.background = BackgroundID::sage;
    board.updatedAt = now;
    const auto put = [&](Payload payload, QPointF centre, double degrees) {
        BoardItem item;
        item.id = idNumber(rng);
        item.center = centre;
        item.rotationDegrees = degrees;
        item.z = std::int64_t(board.items.size());
        item.author = board.items.size() % 2 ? PartnerID::a : PartnerID::b;
        item.createdAt = now - 3600 + double(board.items.size());
        item.updatedAt = item.createdAt;
        item.payload = std::move(payload);
        board.items.push_back(std::move(item));
    };
    const auto note = [&] {
        return NotePayload{noteDocument(rng), QStringLiteral("butter"), QStringLiteral("pin1"), std::nullopt};
    };
    const auto print = [&] {
        return PhotoPayload{idNumber(rng), QStringLiteral("by the lake, last summer"), Date(1690000000), 0.75};
    };
    put(note(), QPointF(300, 300), -3);
    put(CountdownPayload{now + 30 * 86400.0, QString()}, QPointF(430, 440), 2);
    put(print(), QPointF(620, 500), 4);
    put(NowPlayingSlotPayload{PartnerID::a}, QPointF(900, 280), 0);
    put(PomodoroPayload{180, PomodoroPhase::block, now, PartnerID::a, std::nullopt}, QPointF(1010, 420), -2);
    put(note(), QPointF(1180, 500), 3);
    put(NowPlayingSlotPayload{PartnerID::b}, QPointF(1330, 230), 0);
    put(print(), QPointF(720, 780), -5);
    put(StickerPayload{idNumber(rng), 1.3125}, QPointF(1030, 790), 6);
    put(note(), QPointF(330, 760), 1);
    return board;
}

// CPU time of this thread, so that other work on a busy machine does not count.
inline double threadMicroseconds()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1e6 + double(ts.tv_nsec) / 1e3;
}

// The fastest of `rounds` timings of `fn` on one core, each the mean of `reps` calls, in
// microseconds.
template <typename Fn>
double bestMicroseconds(int rounds, int reps, Fn &&fn)
{
    double best = 1e300;
    for (int r = 0; r < rounds; ++r) {
        const double start = threadMicroseconds();
        for (int i = 0; i < reps; ++i)
            fn();
        best = std::min(best, (threadMicroseconds() - start) / reps);
    }
    return best;
}

// The median wall time of `repeats` runs of `fn`, in milliseconds.
inline double medianMs(const std::function<void()> &fn, int repeats)
{
    std::vector<double> times;
    for (int i = 0; i < repeats; ++i) {
        QElapsedTimer timer;
        timer.start();
        fn();
        times.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    std::nth_element(times.begin(), times.begin() + repeats / 2, times.end());
    return times[std::size_t(repeats / 2)];
}

// Keeps a computed value alive so that the optimiser cannot drop the work.
template <typename T>
void keep(const T &value)
{
    asm volatile("" : : "g"(&value) : "memory");
}

inline void figure(const char *name, double value, const char *unit)
{
    std::printf("%s: %.3f %s\n", name, value, unit);
}

} // namespace plinket::bench
