#pragma once

// What the board view paints behind its items, in view coordinates: the painted window with its
// panes or curtains. The view asks it to paint the damaged part of the viewport and repaints when
// it says it changed. Main thread.

#include "background/WindowCurtainWords.h"
#include "board/BoardPresence.h"
#include "board/Vocabulary.h"
#include "board/Wire.h"

#include <QList>
#include <QObject>
#include <QRectF>

class QPainter;

namespace plinket {

// A button of the curtain words: the backdrop paints the words around it but not the button, which
// the board view makes a live item over the backdrop (so it can be hovered and clicked under the
// items). `rect` is in view coordinates; `unit` is the window's layout unit the button is sized by.
struct CurtainButtonSpot {
    WindowCurtainWords::Button button = WindowCurtainWords::Button::none;
    QRectF rect;
    qreal unit = 1;
    bool operator==(const CurtainButtonSpot &) const = default;
};

class BoardBackdrop : public QObject {
    Q_OBJECT
public:
    struct Inputs {
        BackgroundID background = BackgroundID::butter;
        BoardPresence presence;
        bool isEditable = false;
        bool operator==(const Inputs &) const = default;
    };

    using QObject::QObject;
    ~BoardBackdrop() override = default;

    virtual void setInputs(const Inputs &inputs) = 0;
    // Paints the backdrop of a `viewSize` view; the painter is in view coordinates and clipped to
    // what needs painting.
    virtual void paint(QPainter &painter, QSizeF viewSize) = 0;
    // The curtain-word buttons shown in a `viewSize` view (none unless editable). A change of them
    // comes with changed().
    virtual QList<CurtainButtonSpot> curtainButtons(QSizeF viewSize) const
    {
        Q_UNUSED(viewSize);
        return {};
    }

Q_SIGNALS:
    // The picture changed; the view repaints it.
    void changed();
};

// Stand-in until the painted window is wired in: the board's background colour, flat. It shows
// no window, no panes, no curtain and no curtain words.
class PlainBackdrop final : public BoardBackdrop {
    Q_OBJECT
public:
    using BoardBackdrop::BoardBackdrop;
    void setInputs(const Inputs &inputs) override;
    void paint(QPainter &painter, QSizeF viewSize) override;
    QColor colour() const;

private:
    Inputs m_inputs;
};

} // namespace plinket
