// A text frame from a computer, as the room takes it: read, filtered, logged, applied to a board
// and passed on. The room must be able to answer whatever it cannot read; what it logs must replay
// as the batch it applied; what it passes on and stores must read back alike; and a batch applied
// again (as after a resend) leaves the board as it was.

#include "FuzzCheck.h"
#include "RoomBoardLog.h"
#include "RoomFrame.h"

#include <optional>

namespace {

using namespace plinket;

void applyBatch(const QUuid &batchId, std::vector<Op> ops, bool huge)
{
    constexpr std::int64_t at = 1'700'000'000'000;
    std::int64_t forgottenBefore = 0;
    RoomFrame::Kept kept = RoomFrame::keep(std::move(ops), Board{}, forgottenBefore);
    std::string logged;
    try {
        logged = RoomBoardLog::encode(kept.ops);
    } catch (const WireError &) {
        return; // answered "bad_message": nothing is applied
    }
    // (Beyond 2^53 milliseconds a time may replay a millisecond away: see fuzz::holdsHugeNumber.)
    fuzz::check(huge || RoomBoardLog::decode(logged) == kept.ops, "the logged batch replays as another batch", logged);

    BoardLogic::ApplyResult result = RoomBoardLog::apply(kept.ops, Board{}, at, forgottenBefore, 10'000);
    const std::string relayed = RoomFrame::encode(ServerMessage(ServerMessage::Ops{batchId, PartnerID::b, result.applied})).toStdString();
    fuzz::check(ServerMessage::fromJson(Wire::parse(relayed)) == ServerMessage(ServerMessage::Ops{batchId, PartnerID::b, result.applied}),
                "the batch passed on reads back as another", relayed);

    const std::string stored = Wire::encode(result.board);
    Board reread = Board::fromJson(Wire::parse(stored));
    Board withoutTombstones = result.board;
    withoutTombstones.tombstones.clear();
    fuzz::check(huge || reread == withoutTombstones, "the stored board reads back as another", stored);

    std::int64_t forgottenAgain = forgottenBefore;
    const Board before = result.board;
    BoardLogic::ApplyResult again = RoomBoardLog::apply(result.applied, before, at, forgottenAgain, 10'000);
    fuzz::check(again.board == before, "a batch applied twice changes the board again", logged);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const RoomFrame::Frame frame = RoomFrame::read(QByteArrayView(reinterpret_cast<const char *>(data), qsizetype(size)));
    if (const auto *unreadable = std::get_if<RoomFrame::Unreadable>(&frame)) {
        // The answer must itself be a message the computer can read.
        const ServerMessage answer(ServerMessage::Error{ServerErrorCode::badMessage(), unreadable->message});
        std::string text;
        try {
            text = RoomFrame::encode(answer).toStdString();
        } catch (const WireError &error) {
            fuzz::failed("the room cannot write its answer to an unreadable frame", error.what());
        }
        fuzz::check(ServerMessage::fromJson(Wire::parse(text)) == answer, "the room's answer reads as another", text);
        return 0;
    }
    const auto *message = std::get_if<ClientMessage>(&frame);
    if (!message)
        return 0;
    if (const auto *ops = message->as<ClientMessage::Ops>()) {
        applyBatch(ops->batchId, ops->ops, fuzz::holdsHugeNumber(Wire::parse(fuzz::text(data, size))));
    } else if (const auto *presence = message->as<ClientMessage::Presence>()) {
        const ServerMessage relayed(ServerMessage::Presence{PartnerID::a, presence->nowPlaying, presence->here, presence->activity});
        std::string text;
        try {
            text = RoomFrame::encode(relayed).toStdString();
        } catch (const WireError &) {
            return 0; // answered "that presence cannot be passed on"
        }
        fuzz::check(ServerMessage::fromJson(Wire::parse(text)) == relayed, "the presence passed on reads as another", text);
    }
    return 0;
}
