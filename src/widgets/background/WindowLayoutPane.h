#pragma once

// One pane of the painted window: whose it is, where it is drawn and what it shows, a person's
// city view or a curtain. Made by WindowLayout (which names it WindowLayout::Pane).

#include "core/board/Vocabulary.h"
#include "widgets/cityview/CityViewKey.h"
#include "core/sync/Here.h"

#include <QDebug>
#include <QRectF>
#include <QString>

#include <optional>

namespace plinket {

// What a pane shows: the city view of a person's place, or a curtain while that person shares none.
struct WindowLayoutPaneContent {
    enum class Kind { view, curtain };

    Kind kind = Kind::curtain;
    PartnerID person = PartnerID::a;
    std::optional<Here> here;       // set for a view
    std::optional<CityViewKey> key; // set for a view

    static WindowLayoutPaneContent view(const Here &here, const CityViewKey &key, PartnerID person)
    {
        return {Kind::view, person, here, key};
    }
    static WindowLayoutPaneContent curtain(PartnerID person) { return {Kind::curtain, person, std::nullopt, std::nullopt}; }

    bool operator==(const WindowLayoutPaneContent &) const = default;
};

struct WindowLayoutPane {
    enum class CaptionEdge { leading, trailing };

    QString id;  // "a" or "b" for a person's pane, "whole" for the shared one
    QRectF rect; // a glass rectangle clipped to the backdrop, or the union of both
    WindowLayoutPaneContent content;
    CaptionEdge captionEdge = CaptionEdge::leading;
    bool isWhole = false;

    // Rectangles compare exactly (QRectF's own == is fuzzy).
    bool operator==(const WindowLayoutPane &o) const
    {
        return id == o.id && rect.x() == o.rect.x() && rect.y() == o.rect.y() && rect.width() == o.rect.width()
               && rect.height() == o.rect.height() && content == o.content && captionEdge == o.captionEdge
               && isWhole == o.isWhole;
    }
};

QDebug operator<<(QDebug d, const WindowLayoutPane &pane);

} // namespace plinket
