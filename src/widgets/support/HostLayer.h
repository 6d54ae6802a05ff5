#pragma once

// A layer over the whole of a host widget, which owns it: it keeps the host's size, stays above the
// host's other children (those the host takes in later too) and takes no input. The layers that
// draw over a screen's controls (the shadows of its glass, the ring where the keyboard is) are
// made on it. Main thread.

#include <QWidget>

namespace plinket {

class HostLayer : public QWidget {
    Q_OBJECT
public:
    explicit HostLayer(QWidget *host);

    QWidget *host() const { return m_host; }
    // Whether `event` changes where a widget the layer draws over shows: it came, went, moved,
    // grew or changed parents.
    static bool movesWidget(const QEvent *event);

protected:
    // Follows the host; a layer that watches other widgets too hands the host's events here.
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *m_host;
};

} // namespace plinket
