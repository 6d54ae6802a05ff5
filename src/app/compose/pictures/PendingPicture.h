#pragma once

// A picture waiting for the choice between a print and a sticker: its own id, the bytes as they
// were picked, dropped or pasted (never re-encoded), and the board point where it goes up. The
// app model holds at most one; the choice shows it.

#include <QByteArray>
#include <QPointF>
#include <QUuid>

namespace plinket {

struct PendingPicture {
    QUuid id;
    QByteArray data;
    QPointF centre;

    bool operator==(const PendingPicture &) const = default;
};

} // namespace plinket
