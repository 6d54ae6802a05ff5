/*
 * Maps the board's mode to a canvas fitting: desktop fills, otherwise it fits.
 */
#include "widgets/support/BoardMode.h"

namespace plinket {

CanvasTransform transform(BoardMode mode, const QRectF &viewRect)
{
    return mode == BoardMode::desktop ? VirtualCanvas::aspectFill(viewRect) : VirtualCanvas::aspectFit(viewRect);
}

} // namespace plinket
