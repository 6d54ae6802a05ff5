#pragma once

// One open note edit: where the note sat on the board when it was opened, and what a cancel
// puts back. Made by the editor when a note opens; the overlay only reads it.

#include "core/board/RichText.h"

#include <QPointF>
#include <QString>
#include <QUuid>

#include <optional>

namespace plinket {

struct NoteEditSession {
    QUuid id;
    // The note's centre in the board area's own coordinates.
    QPointF boardCentre;
    double rotation = 0;
    double boardScale = 1;
    double writingScale = 1;
    std::optional<PMNode> originalDocument;
    QString originalPaper;
    bool isNew = false;
    // Set together: the centre and the scale the opening starts from (a tray icon's frame).
    std::optional<QPointF> openFrom;
    std::optional<double> openScale;

    bool operator==(const NoteEditSession &) const = default;
};

} // namespace plinket
