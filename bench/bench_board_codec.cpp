// Decoding and encoding a maximal board, against a bare nlohmann-json parse and dump of the same
// text measured in the same run.

#include "BenchBoards.h"

#include <cstdlib>

using namespace plinket;

// Encodes the board once, stops with a failure if that text does not decode and encode back
// unchanged, then times the four operations with equal rounds and repetitions and prints the ratio
// last.
int main()
{
    const Board board = bench::maximalBoard();
    const std::string text = Wire::encode(board);
    // Compares the value and then the text, since a codec that lost something would make its
    // timings meaningless.
    if (Wire::decode<Board>(text) != board || Wire::encode(Wire::decode<Board>(text)) != text) {
        std::fprintf(stderr, "the board does not survive a round trip\n");
        return EXIT_FAILURE;
    }

    constexpr int rounds = 15;
    constexpr int reps = 20;
    const double decode = bench::bestMicroseconds(rounds, reps, [&] { bench::keep(Wire::decode<Board>(text)); });
    const double encode = bench::bestMicroseconds(rounds, reps, [&] { bench::keep(Wire::encode(board)); });
    const double parse = bench::bestMicroseconds(rounds, reps, [&] { bench::keep(Json::parse(text)); });
    // Parsed once outside the timed lambda, so that the dump figure holds no parsing.
    const Json tree = Json::parse(text);
    const double dump = bench::bestMicroseconds(rounds, reps, [&] { bench::keep(tree.dump()); });

    bench::figure("board_bytes", double(text.size()), "bytes");
    bench::figure("decode", decode, "us");
    bench::figure("encode", encode, "us");
    bench::figure("bare_parse", parse, "us");
    bench::figure("bare_dump", dump, "us");
    bench::figure("ours", decode + encode, "us");
    bench::figure("floor", parse + dump, "us");
    // Both directions are summed before dividing: 300 + 200 us over 150 + 100 us prints 2.000.
    std::printf("ratio: %.3f\n", (decode + encode) / (parse + dump));
    return EXIT_SUCCESS;
}
