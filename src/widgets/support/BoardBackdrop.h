#pragma once

// What the board view paints behind its items, in view coordinates: the painted window with its
// panes or curtains. The view asks it to paint the damaged part of the viewport and repaints when
// it says it changed. Main thread.

#include "core/board/Vocabulary.h"
#include "core/board/Wire.h"
#include "core/sync/BoardPresence.h"

#include <QObject>
#include <QRectF>
#include <QRegion>
#include <QString>

#include <vector>

class QPainter;
class QWidget;

namespace plinket {

struct BoardEnvironment;

// A live button the host places over the backdrop (the backdrop draws everything else): where it
// sits in view coordinates and what it asks for.
struct BackdropButton {
    enum class Action { connect, openSettings };
    Action action = Action::connect;
    PartnerID person = PartnerID::a; // whose curtained pane holds it
    QString label;
    qreal unit = 1;                  // the window's layout unit, the button's own scale
    QRectF rect;                     // the capsule at rest (unscaled), in view coordinates

    bool operator==(const BackdropButton &o) const
    {
        return action == o.action && person == o.person && label == o.label && unit == o.unit
               && rect.topLeft() == o.rect.topLeft() && rect.size() == o.rect.size();
    }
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

    // The environment of the view's items (clock, stores, ambient gate, hidden curtain words).
    virtual void setEnvironment(const BoardEnvironment &) {}
    // The widget the backdrop is painted on: its visibility runs and stops the backdrop's motion.
    virtual void attach(QWidget *) {}
    // The size of the view it stands behind, told before the first paint so that buttons() is
    // known at once (paint() also sets it).
    virtual void setSize(QSizeF) {}
    // The buttons the host places above the backdrop, for the size last set or painted.
    virtual std::vector<BackdropButton> buttons() const { return {}; }
    // What the view's opaque items hide of the backdrop (view coordinates): the backdrop need not
    // keep it up to date, and brings it up to date once it shows again.
    virtual void setCovered(const QRegion &) {}

Q_SIGNALS:
    // The picture changed within `area` (view coordinates; a null rectangle: anywhere); the view
    // repaints it.
    void changed(const QRectF &area);
    // buttons() changed.
    void buttonsChanged();
};

} // namespace plinket
