#include "app/editor/TrayHands.h"

namespace plinket {

TrayHands::TrayHands(QObject *parent) : QObject(parent) {}

void TrayHands::setLabel(std::optional<QString> label)
{
    const bool changed = label != m_label;
    m_label = std::move(label);
    if (changed)
        emit labelChanged();
}

} // namespace plinket
