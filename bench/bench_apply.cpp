// Applying one batch of 100 upserts to a board of 60 items.

#include "BenchBoards.h"

#include <cstdlib>

using namespace plinket;

namespace {

const Date at(1700009999);

// 100 upserts that move items already on the board (each a newer version), walking the list so
// that every kind is edited in its share.
std::vector<Op> movingBatch(const Board &board, bool skipInk)
{
    std::vector<Op> ops;
    std::size_t i = 0;
    while (ops.size() < std::size_t(BoardSpec::maxOpsPerBatch)) {
        BoardItem item = board.items[i % board.items.size()];
        ++i;
        if (skipInk && item.kind() == ItemKind::doodle)
            continue;
        item.center += QPointF(3, -2);
        item.updatedAt = item.updatedAt + 100 + double(i) * 0.001;
        ops.push_back(Op::upsert(std::move(item)));
    }
    return ops;
}

void checkWhole(const Board &board, const std::vector<Op> &ops)
{
    const auto result = BoardLogic::apply(ops, board, at);
    if (!result.rejected.empty() || result.applied.size() != ops.size()) {
        std::fprintf(stderr, "the batch was not applied whole\n");
        std::exit(EXIT_FAILURE);
    }
}

// The caller keeps its batch and board: apply copies both.
double timeCopied(const Board &board, const std::vector<Op> &ops)
{
    checkWhole(board, ops);
    return bench::bestMicroseconds(15, 20, [&] { bench::keep(BoardLogic::apply(ops, board, at)); });
}

// The caller hands its batch and board over, as the app does with a batch from the room: only
// the apply call itself is timed.
double timeMoved(const Board &board, const std::vector<Op> &ops)
{
    double best = 1e300;
    for (int round = 0; round < 15; ++round) {
        double total = 0;
        constexpr int reps = 20;
        for (int i = 0; i < reps; ++i) {
            std::vector<Op> batch = ops;
            Board copy = board;
            const double start = bench::threadMicroseconds();
            auto result = BoardLogic::apply(std::move(batch), std::move(copy), at);
            total += bench::threadMicroseconds() - start;
            bench::keep(result);
        }
        best = std::min(best, total / reps);
    }
    return best;
}

} // namespace

int main()
{
    const Board board = bench::maximalBoard();
    const auto mixed = movingBatch(board, false);
    const auto withoutInk = movingBatch(board, true);
    std::int64_t inkUpserts = 0;
    for (const Op &op : mixed)
        inkUpserts += op.asUpsert()->item.kind() == ItemKind::doodle;

    bench::figure("ink_upserts_in_mixed_batch", double(inkUpserts), "ops");
    bench::figure("apply_100_upserts_mixed", timeMoved(board, mixed) / 1000, "ms");
    bench::figure("apply_100_upserts_without_ink", timeMoved(board, withoutInk) / 1000, "ms");
    bench::figure("apply_100_upserts_mixed_inputs_copied", timeCopied(board, mixed) / 1000, "ms");
    bench::figure("apply_100_upserts_without_ink_inputs_copied", timeCopied(board, withoutInk) / 1000, "ms");
    return EXIT_SUCCESS;
}
