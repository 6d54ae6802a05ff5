#pragma once

// The root of every desktop window: the model's board, read-only, in desktop mode, or black once
// the model is gone. The desktop windows' controller builds one root per screen through
// builder() and, on every refresh, hands the same root the model's state of that moment.
// Main thread.

#include "core/board/Board.h"
#include "widgets/support/BoardCallbacks.h"
#include "widgets/support/BoardDecoration.h"
#include "widgets/support/BoardMode.h"
#include "core/sync/BoardPresence.h"
#include "widgets/desktop/DesktopBoardWindow.h"
#include "app/shell/BoardSurfaceContext.h"
#include "widgets/support/BoardEnvironment.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

namespace plinket {

class AppModel;
class BoardView;

// Exactly what a desktop root hands its board view.
struct DesktopBoardInputs {
    Board board;
    BoardPresence presence;
    BoardMode mode = BoardMode::desktop;
    // Only the arriving and falling marks; everything else empty.
    BoardDecoration decoration;
    BoardCallbacks callbacks;
    QString coupleId;
    // The environment given, with the stores and the ambient switch filled in.
    BoardEnvironment environment;
};

class DesktopBoardRoot final : public QWidget {
    Q_OBJECT
public:
    using Context = BoardSurfaceContext;

    // The root's kind as the controller knows it.
    static inline const QString kind = QStringLiteral("desktopBoard");
    // The couple id a board without a token is drawn with.
    static inline const QString unpairedCoupleId = QStringLiteral("plinket");

    // The inputs for the model's current state; none without a model.
    static std::optional<DesktopBoardInputs> inputs(const AppModel *model, const Context &context);
    // For the desktop windows' controller: every build reads the model anew through the weak
    // pointer, so roots built or refreshed after the model is gone show black.
    static DesktopRootBuilder builder(QPointer<AppModel> model, Context context);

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
    QPointer<BoardView> m_view;
    std::function<std::unique_ptr<BoardBackdrop>()> m_makeBackdrop;
    bool m_black = true;
};

} // namespace plinket
