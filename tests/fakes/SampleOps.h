#pragma once

// Small, valid operation lists for tests of the outbox and the sync client.

#include "core/board/Board.h"

#include <QUuid>

#include <vector>

namespace plinket::test {

// `count` operations: deletions of fresh identifiers at whole-millisecond times, every third one a
// background change.
inline std::vector<Op> sampleOps(int count = 2)
{
    std::vector<Op> ops;
    for (int i = 0; i < count; ++i) {
        if (i % 3 == 2)
            ops.push_back(Op::setBackground(BackgroundID::sage));
        else
            ops.push_back(Op::remove(QUuid::createUuid(), Date(1700000000.0 + i)));
    }
    return ops;
}

// An upsert that cannot be written: its item's centre is not a number.
inline Op unwritableOp()
{
    BoardItem item;
    item.id = QUuid::createUuid();
    item.center = QPointF(std::numeric_limits<double>::quiet_NaN(), 10);
    item.payload = CountdownPayload{Date(1700000000), QStringLiteral("trip")};
    return Op::upsert(item);
}

} // namespace plinket::test
