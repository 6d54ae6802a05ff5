#pragma once

// An app model in the states the shell's menus and windows tell apart: unpaired, paired and
// connected with the partner online or away, refused by the room, with batches waiting, and with
// a pomodoro card on the board. Built on ModelHarness (virtual time, scripted room).

#include "fakes/app/ModelHarness.h"
#include "support/BoardSamples.h"

#include <QTest>

namespace plinket::test {

struct ShellModel {
    static inline const QString couple = QStringLiteral("c0ffee");

    ModelHarness h;
    AppModel *m = nullptr;

    ShellModel() { m = &h.build(); }

    // Takes a couple token as `me`; not yet connected.
    void pair(PartnerID me = PartnerID::a) { h.restoreWith(testToken(couple, me)); }
    // Connected: the room's welcome with this board, who is online, the names and who is paired.
    void welcome(const Board &board = {}, std::vector<PartnerID> online = {PartnerID::a},
                 SlotNames names = SlotNames(QStringLiteral("Ada"), QStringLiteral("Bo")),
                 std::vector<PartnerID> paired = {PartnerID::a, PartnerID::b})
    {
        ServerMessage::Welcome w;
        w.board = board;
        w.roster = std::move(online);
        w.names = std::move(names);
        w.paired = std::move(paired);
        h.deliver(w);
    }
    void roster(std::vector<PartnerID> online, SlotNames names = SlotNames(QStringLiteral("Ada"), QStringLiteral("Bo")),
                std::vector<PartnerID> paired = {PartnerID::a, PartnerID::b})
    {
        ServerMessage::Roster r;
        r.online = std::move(online);
        r.names = std::move(names);
        r.paired = std::move(paired);
        h.deliver(r);
    }
    // The room refuses this computer's token.
    void reject()
    {
        QTest::ignoreMessage(QtCriticalMsg, "the room no longer knows this computer's token");
        h.deliver(ServerMessage::Error{ServerErrorCode::unauthorized(), QStringLiteral("no")});
    }
    // Sends `count` batches the room never acknowledges.
    void sendUnacknowledged(int count)
    {
        static const BackgroundID backgrounds[] = {BackgroundID::blush, BackgroundID::sky, BackgroundID::sage};
        for (int i = 0; i < count; ++i) {
            m->editor()->stageBackground(backgrounds[i % 3]);
            h.runAdvancing(m->sendDraft());
        }
    }

    // A pomodoro card: a block of `minutes` that `by` started `ago` seconds before now.
    BoardItem blockCard(PartnerID by, double ago, std::int64_t minutes = 25, QUuid id = uuidNumber(77)) const
    {
        PomodoroPayload p;
        p.minutes = minutes;
        p.phase = PomodoroPhase::block;
        p.startedAt = Date(h.now().seconds - ago);
        p.startedBy = by;
        BoardItem item = sampleItem(p, id);
        item.createdAt = Date(harnessEpoch - 1000);
        item.updatedAt = Date(harnessEpoch - 10);
        return item;
    }
    static Board boardWith(std::vector<BoardItem> items)
    {
        Board board;
        board.updatedAt = Date(harnessEpoch - 10);
        board.items = std::move(items);
        return board;
    }
};

} // namespace plinket::test
