#pragma once

// The tray's drag state: the one-line hint under the tray. Main thread.

#include <QObject>
#include <QString>

#include <optional>

namespace plinket {

class TrayHands : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    const std::optional<QString> &label() const { return m_label; }
    // Always stores; signals only for none ↔ text or a different text.
    void setLabel(std::optional<QString> label);

signals:
    void labelChanged();

private:
    std::optional<QString> m_label;
};

} // namespace plinket
