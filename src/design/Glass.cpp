#include "Glass.h"

namespace plinket {

namespace {

QColor withOpacity(QColor colour, double opacity)
{
    colour.setAlphaF(float(colour.alphaF() * opacity));
    return colour;
}

} // namespace

QColor GlassRole::fill() const
{
    switch (m_kind) {
    case Kind::prominent:
        return withOpacity(m_colour, DS::Glass::prominentFill);
    case Kind::panel:
        return withOpacity(DS::Glass::cream, DS::Glass::panelFill);
    case Kind::regular:
        break;
    }
    return withOpacity(DS::Glass::cream, DS::Glass::regularFill);
}

QDebug operator<<(QDebug d, const GlassRole &role)
{
    QDebugStateSaver saver(d);
    switch (role.kind()) {
    case GlassRole::Kind::prominent:
        d.nospace() << "prominent(" << role.colour().name(QColor::HexArgb) << ")";
        break;
    case GlassRole::Kind::regular:
        d.nospace() << "regular";
        break;
    case GlassRole::Kind::panel:
        d.nospace() << "panel";
        break;
    }
    return d;
}

} // namespace plinket
