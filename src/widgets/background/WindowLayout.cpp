/*
 * Lays out a two-sash window for a backdrop and flattens it into the lists of numbers its shaders
 * take. The WindowLayout constructor works from the outside in, from sashes to glass to glazing
 * bars, then picks one pane across both glasses or one for each. WindowLight needs that finished
 * layout, since it reads each side's light through the panes. frameUniforms() and
 * curtainUniforms() combine the stored geometry with such a light, by position, so the order of
 * their values must match what the readers expect.
 */
#include "widgets/background/WindowLayout.h"

#include <algorithm>
#include <cmath>

namespace plinket {

namespace {

// The standardised readings of a rectangle.
qreal minX(const QRectF &r) { return r.normalized().left(); }
// A backdrop too small for its frame gives negative sizes, and these readings swap the edges back:
// top 10 with height -4 reads as minY 6, maxY 10, height 4.
qreal minY(const QRectF &r) { return r.normalized().top(); }
qreal maxX(const QRectF &r) { return r.normalized().right(); }
qreal maxY(const QRectF &r) { return r.normalized().bottom(); }
qreal width(const QRectF &r) { return r.normalized().width(); }
qreal height(const QRectF &r) { return r.normalized().height(); }

QString slot(PartnerID p) { return toString(p); }

} // namespace

QDebug operator<<(QDebug d, const WindowLayoutPane &pane)
{
    QDebugStateSaver saver(d);
    d.nospace() << "Pane(" << pane.id << " " << pane.rect << " "
                << (pane.content.kind == WindowLayoutPaneContent::Kind::view ? "view of " : "curtain of ")
                << toString(pane.content.person);
    if (pane.content.key)
        d << " " << *pane.content.key;
    d << (pane.captionEdge == WindowLayoutPane::CaptionEdge::leading ? " leading" : " trailing") << (pane.isWhole ? " whole" : "")
      << ")";
    return d;
}

WindowLayout::WindowLayout(QSizeF backdrop, const BoardPresence &presence, const DS::Window::Style &windowStyle)
    : style(windowStyle), size(backdrop)
{
    const qreal W = size.width();
    const qreal H = size.height();
    // 800 points high gives 0.8; below 300 the unit stays at 0.3, so the frame parts stop
    // shrinking with the backdrop.
    const qreal u = std::max<qreal>(0.3, H / 1000); // the width never changes it
    unit = u;
    const qreal g = u * DS::Window::sashGap;
    const qreal m = u * DS::Window::seam / 2;
    const qreal fs = u * style.frameSide;
    const qreal ft = u * style.frameTop;
    const qreal fb = u * style.frameBottom;

    const qreal sashTop = g + ft;
    // Leaves the bottom edge at H - fb - g. With H 500, g 4, ft 20 and fb 30 the sash starts at
    // 24, is 442 high and ends at 466.
    const qreal sashHeight = H - fb - g - (g + ft);
    sashes[0] = QRectF(g + fs, sashTop, W / 2 - m - fs - g, sashHeight);
    sashes[1] = QRectF(W / 2 + m, sashTop, W - fs - g - W / 2 - m, sashHeight);

    const qreal st = u * style.stile;
    const qreal tr = u * style.topRail;
    const qreal br = u * style.bottomRail;
    const qreal ms = u * style.meetingStile;
    // The meeting stile on the inner side of each sash, the stile on the outer side.
    glass[0] = QRectF(minX(sashes[0]) + st, minY(sashes[0]) + tr, width(sashes[0]) - st - ms, height(sashes[0]) - tr - br);
    glass[1] = QRectF(minX(sashes[1]) + ms, minY(sashes[1]) + tr, width(sashes[1]) - ms - st, height(sashes[1]) - tr - br);

    for (qreal r : style.rows)
        rows.push_back(minY(glass[0]) + r * height(glass[0]));
    for (int side = 0; side < 2; ++side) {
        // Only the lines between columns: three columns on glass 300 wide starting at 50 give 150
        // and 250, and a single column gives none.
        for (int k = 1; k < style.columns; ++k)
            columns[size_t(side)].push_back(minX(glass[size_t(side)]) + width(glass[size_t(side)]) * k / style.columns);
    }
    bar = u * style.bar;
    fastenerY = minY(glass[0]) + height(glass[0]) / 2;

    // Each glass clipped to the backdrop; no overlap leaves a null rectangle.
    const QRectF bounds(0, 0, W, H);
    // Only the panes use the clipped rectangles; `glass` keeps its full extent for the uniforms.
    const std::array<QRectF, 2> clips{glass[0].normalized().intersected(bounds), glass[1].normalized().intersected(bounds)};

    const auto here = [&](PartnerID p) -> const Here * {
        const auto found = presence.here.find(p);
        return found != presence.here.end() ? &found->second : nullptr;
    };
    const Here *ha = here(PartnerID::a);
    const Here *hb = here(PartnerID::b);

    if (ha && hb && CityViewKey::areTogether(*ha, *hb)) {
        // One view of the western person's place (a on a tie) across both glasses; a null clip
        // drops out of the union.
        const PartnerID p = ha->lon <= hb->lon ? PartnerID::a : PartnerID::b;
        const Here &h = p == PartnerID::a ? *ha : *hb;
        // The union also spans the stiles between the glasses: 50 to 390 and 410 to 750 become 50
        // to 750, so the view runs on behind them.
        panes.push_back({QStringLiteral("whole"), clips[0].united(clips[1]),
                         Content::view(h, CityViewKey::together(h), p), Pane::CaptionEdge::leading, true});
        return;
    }
    std::array<PartnerID, 2> order{PartnerID::a, PartnerID::b};
    if (ha && hb && hb->lon < ha->lon)
        order = {PartnerID::b, PartnerID::a}; // the western person on the left
    for (size_t i = 0; i < 2; ++i) {
        const PartnerID p = order[i];
        const Here *mine = here(p);
        const Here *theirs = here(other(p));
        const Content content = mine ? Content::view(*mine, CityViewKey(*mine, theirs ? std::optional<Here>(*theirs) : std::nullopt), p)
                                     : Content::curtain(p);
        // The id follows the person and the caption edge follows the side, so someone who changes
        // sides keeps their id.
        panes.push_back({slot(p), clips[i], content, i == 0 ? Pane::CaptionEdge::leading : Pane::CaptionEdge::trailing, false});
    }
}

std::vector<float> WindowLayout::frameUniforms(const WindowLight &light) const
{
    std::vector<float> v;
    // Positions are fixed, and clearGlass() in WindowFrame.cpp reads glass from 1 and 5, sash
    // edges at 11 and 13, the bar width at 17, rows from 18 and columns from 21. A value inserted
    // earlier shifts all of these.
    v.reserve(43);
    const auto put = [&v](double x) { v.push_back(float(x)); };
    const auto corners = [&](const QRectF &r) {
        put(minX(r));
        put(minY(r));
        put(maxX(r));
        put(maxY(r));
    };
    // A missing line is written as `absent` rather than left out, so later values keep their
    // positions.
    const auto nth = [](const std::vector<qreal> &list, size_t i) { return i < list.size() ? double(list[i]) : double(absent); };
    put(unit);
    corners(glass[0]);
    corners(glass[1]);
    corners(sashes[0]);
    corners(sashes[1]);
    put(bar);
    for (size_t i = 0; i < 3; ++i) // only the first three rows reach the shader
        put(nth(rows, i));
    // Two slots a side: column lines beyond the second are not passed on.
    for (size_t side = 0; side < 2; ++side)
        for (size_t i = 0; i < 2; ++i)
            put(nth(columns[side], i));
    put(unit * style.ovolo);
    put(unit * DS::Window::bead);
    put(unit * DS::Window::sashGap);
    put(light.lamp);
    for (float c : light.left.color)
        v.push_back(c);
    for (float c : light.right.color)
        v.push_back(c);
    v.push_back(light.left.day);
    v.push_back(light.right.day);
    put(7.3);
    v.push_back(DS::Window::material(style.finish));
    put(style.warmth);
    put(style.fade);
    put(1.0);
    put(fastenerY);
    return v;
}

// Any side other than 0 counts as the right one. Both curtains get the same mean daylight: 0.2 and
// 0.6 give 0.4.
std::vector<float> WindowLayout::curtainUniforms(int side, const WindowLight &light, qreal origin) const
{
    const qreal W = size.width();
    const bool left = side == 0;
    const QRectF &sash = sashes[left ? 0 : 1];
    return {float(unit),
            float(left ? 0 : W / 2),
            float(left ? W / 2 : W),
            float(W / 2),
            left ? 1.0f : -1.0f,
            0.0f, // the curtain view writes its time here
            0.0f, // and its motion flag here
            float(light.lamp),
            0.96f,
            0.94f,
            0.90f,
            float(1 - light.lamp),
            float((double(light.left.day) + double(light.right.day)) / 2),
            float(maxY(sash) + 6 * unit),
            float(style.warmth),
            float(style.fade),
            left ? 3.1f : 5.7f,
            float(origin)};
}

WindowLight::WindowLight(const WindowLayout &layout, const BoardPresence &presence, Date at, const QTimeZone &localZone)
    : lamp(RoomLight::lamp(presence, at, localZone))
{
    const WindowLayoutPane *first = layout.panes.empty() ? nullptr : &layout.panes[0];
    // A single pane spans both glasses, so both sides take their light through it.
    const WindowLayoutPane *second = layout.panes.size() > 1 ? &layout.panes[1] : first;
    left = RoomLight::through(first, at, lamp);
    right = RoomLight::through(second, at, lamp);
}

WindowLight WindowLight::forFrame() const
{
    // Lights that round alike give equal uniforms, and WindowFrame::request() ignores a key it has
    // already asked for. A lamp of 0.51 becomes 16/32, or 0.5. These steps are multiples of 1/256,
    // so WindowFrame::rounded() leaves them unchanged.
    const auto step = [](double v, double steps) { return std::round(v * steps) / steps; };
    const auto stepped = [&](RoomLight light) {
        for (float &c : light.color)
            c = float(step(c, 128));
        light.day = float(step(light.day, 64));
        return light;
    };
    return WindowLight(stepped(left), stepped(right), step(lamp, 32));
}

} // namespace plinket
