/*
 * Writes logged operations as JSON, reads them back, and rebuilds a couple's board from its
 * checkpoint and log. read() loads the stored board, puts its tombstones in, then sends each
 * logged batch through decode() and apply(). apply() bounds the tombstones after each batch, so
 * the board it returns depends on the cap and on the order of the batches. forgottenBefore is
 * carried by reference through that chain.
 */
#include "RoomBoardLog.h"

#include <algorithm>

namespace plinket::RoomBoardLog {

namespace {

// Keeps the newest `cap` deletions: finds the time of the cap-th newest in linear time, forgets
// what is older, and remembers up to when deletions were forgotten.
void boundTombstones(Board &board, std::int64_t &forgottenBefore, int tombstoneCap)
{
    auto &tombstones = board.tombstones;
    const auto cap = qsizetype(tombstoneCap);
    if (tombstones.size() <= cap)
        return;
    std::vector<double> times;
    times.reserve(std::size_t(tombstones.size()));
    for (const Date at : std::as_const(tombstones))
        times.push_back(at.seconds);
    // The cap must be at least 1, because nth is dereferenced. With times 1, 4, 4, 4, 9 and a cap
    // of 3, nth is index 2 and oldestKept is 4: the first loop drops 1, the second drops one of
    // the 4s, and three stay.
    const auto nth = times.end() - cap;
    std::nth_element(times.begin(), nth, times.end());
    const double oldestKept = *nth;
    std::optional<double> newestForgotten;
    const auto forget = [&](auto &it) {
        // The time is read before erase(), which moves the iterator on.
        newestForgotten = std::max(newestForgotten.value_or(it->seconds), it->seconds);
        it = tombstones.erase(it);
    };
    for (auto it = tombstones.begin(); it != tombstones.end();) {
        if (it->seconds < oldestKept)
            forget(it);
        else
            ++it;
    }
    // Ties at the boundary: any of them may go, but always the same ones for the same board.
    for (auto it = tombstones.begin(); it != tombstones.end() && tombstones.size() > cap;) {
        if (it->seconds == oldestKept)
            forget(it);
        else
            ++it;
    }
    // Taking the larger value means the mark never moves back, even when this round forgot only
    // older deletions.
    if (newestForgotten)
        forgottenBefore = std::max(forgottenBefore, Wire::milliseconds(Date(*newestForgotten)));
}

} // namespace

std::string encode(const std::vector<Op> &ops)
{
    Json array = Json::array();
    for (const Op &op : ops)
        array.push_back(op.toJson());
    return Wire::dump(array);
}

std::vector<Op> decode(const std::string &text)
{
    const Json array = Wire::parse(text);
    if (!array.is_array())
        throw WireError(WireError::Kind::typeMismatch, "ops", "the logged operations are not a list");
    std::vector<Op> out;
    out.reserve(array.size());
    for (const Json &op : array)
        out.push_back(Op::fromJson(op));
    return out;
}

BoardLogic::ApplyResult apply(std::vector<Op> ops, Board board, std::int64_t at, std::int64_t &forgottenBefore,
                              int tombstoneCap)
{
    BoardLogic::ApplyResult result = BoardLogic::apply(std::move(ops), std::move(board), Wire::date(at));
    boundTombstones(result.board, forgottenBefore, tombstoneCap);
    return result;
}

std::optional<Current> read(RoomStorage &storage, const QString &coupleId, bool recentToo, int tombstoneCap)
{
    const auto stored = storage.board(coupleId);
    if (!stored)
        return std::nullopt;
    Current out;
    out.board = Board::fromJson(Wire::parse(stored->json));
    // The tombstones go in before the replay, so that apply() counts and bounds the full set from
    // the first batch on.
    out.board.tombstones.reserve(stored->tombstones.size());
    for (auto it = stored->tombstones.cbegin(); it != stored->tombstones.cend(); ++it)
        out.board.tombstones.insert(it.key(), Wire::date(it.value()));
    out.forgottenBefore = stored->forgottenBefore;
    for (LoggedBatch &batch : storage.loggedBatches(coupleId, stored->logAfter, recentToo)) {
        out.board = apply(decode(batch.ops), std::move(out.board), batch.at, out.forgottenBefore, tombstoneCap).board;
        out.unfolded.push_back(Unfolded{batch.batchId, batch.at});
    }
    return out;
}

} // namespace plinket::RoomBoardLog
