#pragma once

// The closures through which the board reports what a person asked for. Every field is a
// BoardCallback: calling one that holds nothing does nothing, so a default-constructed value
// and inert() are both safe to call everywhere (an empty std::function would throw).

#include "core/board/BoardItem.h"

#include <QPointF>
#include <QString>
#include <QUuid>

#include <functional>
#include <optional>
#include <type_traits>
#include <utility>

namespace plinket {

template <typename... Args>
class BoardCallback {
public:
    BoardCallback() = default;
    template <typename F>
        requires(!std::is_same_v<std::remove_cvref_t<F>, BoardCallback>
                 && std::is_constructible_v<std::function<void(Args...)>, F>)
    BoardCallback(F &&f) : m_function(std::forward<F>(f))
    {
    }

    void operator()(Args... args) const
    {
        if (m_function)
            m_function(std::forward<Args>(args)...);
    }
    // Whether a closure was given.
    explicit operator bool() const { return bool(m_function); }

private:
    std::function<void(Args...)> m_function;
};

struct BoardCallbacks {
    BoardCallback<std::optional<QUuid>> onSelect;  // a click on an item, or on the empty board
    BoardCallback<QUuid> onDragBegan;
    BoardCallback<QUuid, QPointF, QPointF> onDragChanged; // proposed centre, pointer (global)
    BoardCallback<QUuid, QPointF, QPointF> onDragEnded;
    BoardCallback<QUuid, double> onRotateEnded;    // degrees, settled
    BoardCallback<QUuid, double> onScaleEnded;     // factor, clamped
    BoardCallback<QUuid, bool> onKeep;             // keep it up (true) or let it come down
    BoardCallback<QUuid> onActivate;
    BoardCallback<QUuid> onReplaceMedia;
    BoardCallback<QUuid> onDelete;
    BoardCallback<QUuid> onCaptionBegin;
    BoardCallback<QUuid, QString> onCaptionCommit;
    BoardCallback<> onLocationConnect;
    BoardCallback<> onLocationOpenPrivacy;
    BoardCallback<> onCalendarConnect;
    BoardCallback<BoardItem, int> onBlockStart;    // the card, minutes
    BoardCallback<BoardItem> onBlockJoin;
    BoardCallback<BoardItem> onBlockCoolDown;
    BoardCallback<BoardItem> onBlockDone;
    BoardCallback<BoardItem> onBlockRang;
    BoardCallback<QUuid> onWipeInk;

    // Every field does nothing: the desktop's board, which takes no input.
    static BoardCallbacks inert() { return {}; }
};

} // namespace plinket
