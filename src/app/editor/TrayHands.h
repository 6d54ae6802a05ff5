#pragma once

// The editor's tray state: the one-line hint shown under the tray. The tray, the pen case, the
// corner and the marker write it; the caption shows it.

#include <QObject>
#include <QString>

#include <optional>

namespace plinket {

// Main thread.
class TrayHands : public QObject {
    Q_OBJECT
public:
    explicit TrayHands(QObject *parent = nullptr);

    // The hint; none hides the caption.
    const std::optional<QString> &label() const { return m_label; }
    // Always stores; announces only a change (none ↔ a text, or a different text).
    void setLabel(std::optional<QString> label);

signals:
    void labelChanged();

private:
    std::optional<QString> m_label;
};

} // namespace plinket
