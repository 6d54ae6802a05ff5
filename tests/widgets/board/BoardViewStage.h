#pragma once

// The board view tests' fixture: sample items by number and a board view on a fake clock, shown at
// a given size in one mode, over a backdrop that offers the curtain buttons a test places.

#include "widgets/background/WindowCurtainWords.h"
#include "widgets/support/BoardBackdrop.h"
#include "widgets/board/BoardView.h"

#include "design/ImageProbe.h"
#include "fakes/widgets/FakeViewClock.h"
#include "fakes/widgets/SampleItems.h"

#include <QPaintEvent>
#include <QPainter>
#include <QScreen>
#include <QWidget>

#include <cstdlib>

namespace plinket::test {

inline QUuid uuid(int n)
{
    return QUuid::fromString(QStringLiteral("{00000000-0000-4000-8000-%1}").arg(n, 12, 10, QLatin1Char('0')));
}

inline BoardItem item(ItemKind kind, int n, std::int64_t z)
{
    BoardItem out = sampleItem(kind, uuid(n));
    out.z = z;
    return out;
}

inline BoardItem inkOn(int n, std::int64_t z, const QUuid &host)
{
    BoardItem out = item(ItemKind::doodle, n, z);
    out.payload.doodle()->on = host;
    return out;
}

inline QList<QUuid> ids(const std::vector<BoardItem> &items)
{
    QList<QUuid> out;
    for (const BoardItem &i : items)
        out << i.id;
    return out;
}

// What the view's window holds on screen now: what its paints left in the backing store.
inline QImage onScreen(QWidget &view)
{
    return view.screen()->grabWindow(view.window()->winId()).toImage().convertToFormat(QImage::Format_RGB32);
}

// Where a widget it filters was asked to paint, all together.
struct Exposures : QObject {
    QRegion painted;
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            painted += static_cast<QPaintEvent *>(event)->region();
        return false;
    }
};

// A backdrop that offers the curtain buttons a test places, while editable and sized, as the
// window does; it remembers the size and view it was told.
class ButtonBackdrop final : public BoardBackdrop {
public:
    std::vector<BackdropButton> spots;
    bool editable = false;
    QSizeF size;
    QWidget *attached = nullptr;
    void setInputs(const Inputs &inputs) override
    {
        editable = inputs.isEditable;
        emit buttonsChanged();
    }
    void setSize(QSizeF s) override { size = s; }
    void attach(QWidget *view) override { attached = view; }
    QColor colour = Qt::gray; // what the window shows
    int paints = 0;
    void paint(QPainter &painter, QSizeF viewSize) override
    {
        ++paints;
        painter.fillRect(QRectF(QPointF(), viewSize), colour);
    }
    std::vector<BackdropButton> buttons() const override
    {
        return editable && !size.isEmpty() ? spots : std::vector<BackdropButton>{};
    }
    void setCovered(const QRegion &c) override
    {
        coverChanges += c != covered ? 1 : 0;
        covered = c;
    }
    QRegion covered; // what the view last said its items hide
    int coverChanges = 0;
    void changeIn(const QRectF &area) { emit changed(area); }
    void offer(std::vector<BackdropButton> next)
    {
        spots = std::move(next);
        emit buttonsChanged();
    }
};

using Action = BackdropButton::Action;

inline BackdropButton spot(Action action, QPointF at, qreal unit = 0.5)
{
    BackdropButton out;
    out.action = action;
    out.label = action == Action::connect ? QStringLiteral("open my window") : QStringLiteral("turn it on in settings");
    out.unit = unit;
    out.rect = QRectF(at, CurtainButton::capsuleSize(action == Action::connect ? CurtainButton::Kind::accent
                                                                                : CurtainButton::Kind::regular,
                                                      out.label, unit));
    return out;
}

// A board view on a fake clock, shown at a given size, in one mode.
struct Stage {
    FakeViewClock clock;
    ButtonBackdrop *backdrop = new ButtonBackdrop;
    BoardView view{std::unique_ptr<BoardBackdrop>(backdrop)};
    Board board;
    BoardPresence presence;
    BoardDecoration decoration;
    BoardCallbacks callbacks;
    BoardMode mode;

    explicit Stage(BoardMode m = BoardMode::editor, QSize size = QSize(800, 400)) : mode(m)
    {
        view.setEnvironment(environment());
        // What the desktop's items hide goes when a test says, not between its counts on a slow machine.
        view.stillRest().setInterval(600'000);
        view.resize(size);
        view.show();
    }
    // What the view is shown in: the fake clock, no ambient motion, times in UTC.
    BoardEnvironment environment()
    {
        BoardEnvironment out;
        out.clock = &clock;
        out.ambientEnabled = false;
        out.timeZone = QTimeZone::utc();
        return out;
    }
    void build() { view.setInputs(board, presence, mode, decoration, callbacks, QStringLiteral("couple")); }
    // The whole board as the view paints it, onto white.
    QImage painted()
    {
        QImage image = blankImage(view.viewport()->size(), 1, Qt::white);
        QPainter painter(&image);
        view.paintBoard(painter);
        return image;
    }
};

} // namespace plinket::test
