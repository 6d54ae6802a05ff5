/*
 * Fills the whole view with the base colour of the chosen background preset.
 */
#include "widgets/support/BoardBackdrop.h"

#include "design/DesignPaper.h"

#include <QPainter>

namespace plinket {

void PlainBackdrop::setInputs(const Inputs &inputs)
{
    if (inputs == m_inputs)
        return;
    // Compared before m_inputs is overwritten; paint() uses only the background, so other changes
    // are stored without a repaint.
    const bool recoloured = inputs.background != m_inputs.background;
    m_inputs = inputs;
    if (recoloured)
        emit changed(QRectF());
}

QColor PlainBackdrop::colour() const
{
    return BackgroundPreset::preset(m_inputs.background).base;
}

void PlainBackdrop::paint(QPainter &painter, QSizeF viewSize)
{
    painter.fillRect(QRectF(QPointF(0, 0), viewSize), colour());
}

} // namespace plinket
