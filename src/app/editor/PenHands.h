#pragma once

// The editor's pen: the tool in hand (none while editing as usual), the marker's ink and nib, and
// the strokes the eraser has touched in the gesture under way. Ink and nib stay while no tool is
// in hand, so the next pick-up draws with the last choice. Main thread.

#include "core/board/InkEraser.h"
#include "design/DesignInk.h"

#include <QObject>
#include <QSet>
#include <QString>

#include <optional>

namespace plinket {

class PenHands : public QObject {
    Q_OBJECT
public:
    enum class Tool { marker, eraser };

    explicit PenHands(QObject *parent = nullptr);

    const std::optional<Tool> &tool() const { return m_tool; }
    const QString &ink() const { return m_ink; }
    double nib() const { return m_nib; }
    const QSet<InkRef> &erasing() const { return m_erasing; }

    // Each always stores, and announces only a change.
    void setTool(std::optional<Tool> tool);
    void setInk(const QString &ink);
    void setNib(double nib);
    void setErasing(const QSet<InkRef> &erasing);

signals:
    void toolChanged();
    void inkChanged();
    void nibChanged();
    void erasingChanged();

private:
    std::optional<Tool> m_tool;
    QString m_ink = QString::fromLatin1(DS::Ink::first);
    double m_nib = DS::Ink::firstNib;
    QSet<InkRef> m_erasing;
};

} // namespace plinket
