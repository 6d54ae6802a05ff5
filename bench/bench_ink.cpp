// Ink under a fast pointer: placing one long stroke across a full board, and one rub of the
// eraser. Prints the median time of each over repeated runs.

#include "core/board/InkEraser.h"
#include "core/board/InkPlacement.h"
#include "core/board/Placement.h"

#include <QElapsedTimer>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

using namespace plinket;
using InkGeometry::Polyline;

namespace {

// Writes n as twelve zero-padded decimal digits into the last group of a fixed id, so 41 ends in
// 000000000041. Equal numbers give equal ids, which lets ink name its host by number alone. n must
// not be negative, since a minus sign would break the id's format.
QUuid idNumber(int n)
{
    return QUuid::fromString(QStringLiteral("00000000-0000-4000-8000-%1").arg(n, 12, 10, QLatin1Char('0')));
}

BoardItem item(int n, Payload payload, QPointF center, std::int64_t z, double rotation)
{
    BoardItem i;
    i.id = idNumber(n);
    i.center = center;
    i.rotationDegrees = rotation;
    i.scale = 1;
    i.z = z;
    i.author = PartnerID::a;
    i.createdAt = Date(1700000000);
    i.updatedAt = Date(1700000000);
    i.payload = std::move(payload);
    return i;
}

// A wavy line of `count` points from one side of the canvas to the other.
Polyline wave(int count, double y, double amplitude, double turns)
{
    Polyline out;
    out.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        // f reaches exactly 1 at the last point, so x runs from 120 to 1480. count must be at
        // least 2, as a single point would divide zero by zero.
        const double f = double(i) / (count - 1);
        out.emplace_back(120 + 1360 * f, y + amplitude * std::sin(f * turns * 2 * M_PI));
    }
    return out;
}

// 60 items: 40 cards of several kinds in a loose grid, each fourth one carrying ink, and glass
// ink between them, every ink item holding 20 strokes of 100 points.
Board fullBoard()
{
    Board board;
    // n runs on through all three filling loops and supplies ids, so it must advance once per
    // item: cards take 1 to 40, hosted ink 41 to 50, glass ink 51 to 60.
    int n = 1;
    std::vector<QUuid> hosts;
    for (int row = 0; row < 5; ++row) {
        for (int col = 0; col < 8; ++col) {
            const QPointF c(150 + col * 185, 130 + row * 185);
            Payload p = NotePayload{PMNode::doc({}), QStringLiteral("butter"), QStringLiteral("pin"), std::nullopt};
            // The photo test comes first and wins where both match: row + col = 7 gives a photo,
            // while 2 gives a sticker.
            if ((row + col) % 3 == 1)
                p = PhotoPayload{idNumber(9000 + n), {}, std::nullopt, 0.8};
            else if ((row + col) % 5 == 2)
                p = StickerPayload{idNumber(9000 + n), 1.2};
            // Cards get z from 0 to 6, below the 10 and 11 given to ink, and tilts from -2 to 2
            // degrees.
            board.items.push_back(item(n, std::move(p), c, n % 7, (n % 5) - 2.0));
            if (col % 2 == 0 && row % 2 == 0)
                hosts.push_back(idNumber(n));
            ++n;
        }
    }
    auto strokes = [](double w, double h) {
        std::vector<InkStroke> out;
        for (int s = 0; s < 20; ++s) {
            Polyline pts;
            // Points are rounded to quarter units, so 2.8 becomes 2.75. Adding s to the sine's
            // phase gives each stroke a different course.
            for (int i = 0; i < 100; ++i)
                pts.emplace_back(std::round(4 * (w * i / 100.0)) / 4, std::round(4 * (h * (0.5 + 0.4 * std::sin(i * 0.2 + s)))) / 4);
            out.push_back(InkStroke{QStringLiteral("ink"), 3, std::move(pts)});
        }
        return out;
    };
    // Even rows and columns yield 12 hosts, but n passes 50 after ten of them, leaving the other
    // ten ink items for the glass.
    for (std::size_t h = 0; h < hosts.size() && n <= 50; ++h, ++n)
        board.items.push_back(item(n, DoodlePayload{280, 280, strokes(280, 280), hosts[h]}, {800, 500}, 10, 0));
    for (int g = 0; n <= 60; ++g, ++n)
        board.items.push_back(item(n, DoodlePayload{150, 60, strokes(150, 60), std::nullopt},
                                   QPointF(240 + 130 * g, 220 + 60 * (g % 4)), 11, 0));
    return board;
}

template <typename Fn>
double medianMs(int runs, Fn &&fn)
{
    std::vector<double> times;
    QElapsedTimer timer;
    for (int i = 0; i < runs; ++i) {
        timer.start();
        fn();
        times.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    std::sort(times.begin(), times.end());
    // With an even number of runs this is the upper of the two middle values, index 100 for 200
    // runs. runs must be at least 1, or there is no element to read.
    return times[times.size() / 2];
}

} // namespace

int main()
{
    const Board board = fullBoard();
    // Accepts every point on every item, so the placing time includes no real shape test.
    const auto surface = [](const BoardItem &, QPointF) { return true; };
    // Starts on the top-left note, runs over cards and the gaps between them.
    const Polyline stroke = wave(2000, 130, 60, 3);
    const Polyline rub = wave(500, 400, 150, 2);

    std::size_t placedItems = 0;
    const double placeMs = medianMs(200, [&] {
        // Restarts in each run, so all runs hand out the same ids, well clear of those used on the
        // board.
        int next = 100000;
        const auto out = InkPlacement::place(stroke, QStringLiteral("ink"), 4, board, PartnerID::a, Date(1700000100),
                                             surface, [&] { return idNumber(next++); });
        placedItems = out.size();
    });

    std::size_t erased = 0;
    const double eraseMs = medianMs(200, [&] {
        // Laid out anew in each run, so the erase time covers the whole rub: layout, hit tests and
        // the final change.
        const std::vector<InkLine> lines = InkEraser::lines(board);
        QSet<InkRef> hit;
        // Starting at the first point makes the first move zero-length, so 500 points give 500
        // calls.
        QPointF previous = rub.front();
        for (const QPointF &p : rub) {
            // The set keeps a line once even when several moves touch it; erasing then happens in
            // one step after the last move.
            hit.unite(InkEraser::touched(previous, p, 12, lines));
            previous = p;
        }
        const auto result = InkEraser::erasing(hit, board, Date(1700000100));
        erased = result.kept.size() + result.emptied.size();
    });

    std::size_t lineCount = 0;
    const double linesMs = medianMs(200, [&] { lineCount = InkEraser::lines(board).size(); });
    // Built once outside the timer, so the next figure holds only the hit tests, without layout or
    // the merging of hits.
    const std::vector<InkLine> lines = InkEraser::lines(board);
    const double touchedMs = medianMs(200, [&] {
        QPointF previous = rub.front();
        for (const QPointF &p : rub) {
            InkEraser::touched(previous, p, 12, lines);
            previous = p;
        }
    });

    std::printf("board_items: %zu items\n", board.items.size());
    std::printf("place_2000_point_stroke: %.3f ms\n", placeMs);
    std::printf("place_items_touched: %zu items\n", placedItems);
    // Already includes the kinds of work timed separately as layout and touched moves below, so
    // the three figures should not be added up.
    std::printf("erase_500_point_rub: %.3f ms\n", eraseMs);
    std::printf("erase_lines: %zu lines\n", lineCount);
    std::printf("erase_lines_layout: %.3f ms\n", linesMs);
    std::printf("erase_touched_500_moves: %.3f ms\n", touchedMs);
    std::printf("erase_items_changed: %zu items\n", erased);
    return 0;
}
