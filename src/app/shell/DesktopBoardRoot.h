#pragma once

// The root of every desktop window: the model's board, read-only, in desktop mode, or black once
// the model is gone. The desktop windows' controller builds one root per screen through
// builder(); each root then follows the board feed, handing its view the feed's value with one
// call whenever the feed announces one. Main thread.

#include "widgets/board/BoardView.h"
#include "core/board/Board.h"
#include "widgets/support/BoardCallbacks.h"
#include "widgets/support/BoardDecoration.h"
#include "widgets/support/BoardMode.h"
#include "core/sync/BoardPresence.h"
#include "widgets/desktop/DesktopBoardWindow.h"
#include "app/model/BoardFeed.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

namespace plinket {

// Exactly what a desktop root hands its board view.
using DesktopBoardInputs = BoardViewInputs;

class DesktopBoardRoot final : public QWidget {
    Q_OBJECT
public:
    using Context = BoardSurfaceContext;

    // The root's kind as the controller knows it.
    static inline const QString kind = QStringLiteral("desktopBoard");
    // The couple id a board without a token is drawn with.
    static inline const QString unpairedCoupleId = QStringLiteral("plinket");

    // The desktop's inputs from the feed's value: desktop mode, inert, the ambient switch as the
    // desktop setting; none without a model.
    static std::optional<DesktopBoardInputs> inputs(const std::optional<BoardFeedState> &state);
    // For the desktop windows' controller: every root follows the feed; without a feed (gone) a
    // root shows black.
    static DesktopRootBuilder builder(QPointer<BoardFeed> feed);

    explicit DesktopBoardRoot(QWidget *parent = nullptr);
    ~DesktopBoardRoot() override;

    // None: black. The board view is made on the first inputs and kept afterwards.
    void setInputs(const std::optional<DesktopBoardInputs> &inputs);
    // The board view while it shows the board; null while black.
    BoardView *boardView() const;
    bool isBlack() const { return m_black; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    // Takes the feed's value of the moment.
    void pull();

    QPointer<BoardFeed> m_feed;
    QPointer<BoardView> m_view;
    std::function<std::unique_ptr<BoardBackdrop>()> m_makeBackdrop;
    bool m_black = true;
};

} // namespace plinket
