#pragma once

// The editor's tray state: the one-line hint shown under the tray, and the ghost of what is being
// carried or flown from the tray. The tray, the pen case, the corner and the marker write the
// hint; the caption shows it. The tray's flows write the ghost; the ghost layer draws it.

#include "app/compose/tray/TrayPayload.h"

#include <QObject>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <QUuid>

#include <functional>
#include <optional>

namespace plinket {

// Main thread.
class TrayHands : public QObject {
    Q_OBJECT
public:
    struct Ghost {
        TrayPayload payload;
        // The id the new item will have: a fresh one for every lift and every click.
        QUuid id;
        // The icon's frame, in window points: where it came from and goes home to.
        QRectF home;
        // Where it is now, in window points.
        QPointF location;
        bool overBoard = false;
        // Where a clicked icon's item goes up, in canvas points; none for a ghost carried by hand.
        std::optional<QPointF> spot;
        bool goingHome = false;

        // All seven fields, exactly.
        bool operator==(const Ghost &o) const;
    };

    explicit TrayHands(QObject *parent = nullptr);

    // The hint; none hides the caption.
    const std::optional<QString> &label() const { return m_label; }
    // Always stores; announces only a change (none ↔ a text, or a different text).
    void setLabel(std::optional<QString> label);

    const std::optional<Ghost> &ghost() const { return m_ghost; }
    // Always stores; announces only a change (none ↔ a ghost, or a different ghost).
    void setGhost(std::optional<Ghost> ghost);
    // Changes the ghost where it is (nothing without one) and always announces it.
    void modifyGhost(const std::function<void(Ghost &)> &change);

signals:
    void labelChanged();
    void ghostChanged();

private:
    std::optional<QString> m_label;
    std::optional<Ghost> m_ghost;
};

} // namespace plinket
