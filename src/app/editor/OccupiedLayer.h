#pragma once

// A layer over the whole board that shows only while it holds a widget. Qt paints every visible
// widget over the area it repaints beneath: an empty layer, shown, would take part in each of the
// board's repaints (a breathing curtain's strips among them) for nothing.
//
// Main thread.

#include <QChildEvent>
#include <QWidget>

namespace plinket {

class OccupiedLayer : public QWidget {
public:
    explicit OccupiedLayer(QWidget *parent = nullptr) : QWidget(parent) { hide(); }

protected:
    void childEvent(QChildEvent *event) override
    {
        QWidget::childEvent(event);
        // Shown as a widget comes (before it shows or takes the keys); hidden once the last goes.
        if (event->added() && event->child()->isWidgetType())
            show();
        else if (event->removed() && findChildren<QWidget *>(Qt::FindDirectChildrenOnly).isEmpty())
            hide();
    }
};

} // namespace plinket
