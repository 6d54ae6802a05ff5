/*
 * Stores pen strokes compactly: each coordinate is rounded to quarter points and written as the
 * whole-number step from the point before it. Reading adds the steps up again and multiplies by
 * 0.25. toJson and WireSize::of share the same rounding and stepping helpers, so they refuse the
 * same coordinates and agree on the numbers they write or count. A doodle wraps its strokes with a
 * width, a height and, where it has one, the item it is drawn on.
 */
#include "core/board/Ink.h"

#include "core/board/JsonDebug.h"
#include "core/board/WireSize.h"

#include <cmath>

namespace plinket {

namespace {

// Ink is long and these run for every point. Below 2^52 in magnitude the truncating cast and
// the fraction it leaves are both exact, so rounding half away from zero needs no library call.
constexpr double kExactCast = 4503599627370496.0; // 2^52

// The two comparisons add or take away one when the dropped fraction reaches a half: 2.5 leaves
// 0.5 and gives 3, −2.5 leaves −0.5 and gives −3. Callers must keep x below kExactCast in
// magnitude, or the cast may not fit.
inline std::int64_t roundSmall(double x)
{
    const std::int64_t t = std::int64_t(x);
    const double f = x - double(t);
    return t + (f >= 0.5) - (f <= -0.5);
}

// round(v × 4), halves away from zero, for any value.
double quarter(double v)
{
    const double x = v * 4.0;
    return std::abs(x) < kExactCast ? double(roundSmall(x)) : std::round(x);
}

// Takes the values that roundSmall cannot, including NaN and infinity, since those fail the
// magnitude test in quarterSteps. The range test below is a negated "inside", because every
// comparison with NaN is false and a plain "outside" test would let it through to the cast.
[[gnu::noinline]] std::int64_t largeQuarterSteps(double x)
{
    const double q = std::round(x);
    // -2^63 is exact as a double; 2^63 is the first value past the range.
    if (!(q >= -9223372036854775808.0 && q < 9223372036854775808.0))
        throw WireError(WireError::Kind::invalidValue, "p",
                        "Unable to encode the ink coordinate " + std::to_string(x / 4) + " in quarter points.");
    return static_cast<std::int64_t>(q);
}

// round(v × 4) as an integer; throws WireError(invalidValue) when it is not finite or too large.
inline std::int64_t quarterSteps(double v)
{
    const double x = v * 4.0;
    return std::abs(x) < kExactCast ? roundSmall(x) : largeQuarterSteps(x);
}

[[noreturn, gnu::noinline]] void stepOverflow()
{
    throw WireError(WireError::Kind::invalidValue, "p", "An ink step does not fit in 64 bits.");
}

// Two coordinates that each fit can still lie too far apart: from −2^62 to 2^62 is 2^63, one past
// the largest value. Plain signed subtraction would be undefined there.
inline std::int64_t step(std::int64_t to, std::int64_t from)
{
    std::int64_t out;
    if (__builtin_sub_overflow(to, from, &out)) [[unlikely]]
        stepOverflow();
    return out;
}

} // namespace

bool InkStroke::operator==(const InkStroke &o) const
{
    // The lengths are compared first, since the loop below indexes both lists by the size of this
    // one.
    if (ink != o.ink || width != o.width || points.size() != o.points.size())
        return false;
    for (std::size_t i = 0; i < points.size(); ++i)
        if (points[i].x() != o.points[i].x() || points[i].y() != o.points[i].y())
            return false;
    return true;
}

// Gives the points a stroke has after being written and read: 10.3 × 4 is 41.2, rounded to 41, so
// 10.25. Unlike toJson it does not throw for a non-finite coordinate, which simply stays
// non-finite.
InkStroke InkStroke::quantized() const
{
    InkStroke out{ink, width, {}};
    out.points.reserve(points.size());
    for (const QPointF &p : points)
        out.points.emplace_back(quarter(p.x()) * 0.25, quarter(p.y()) * 0.25);
    return out;
}

Json InkStroke::toJson() const
{
    Json p = Json::array();
    // Reaches the array inside the Json value to reserve room for an x and a y per point, so long
    // strokes do not regrow it.
    p.get_ref<Json::array_t &>().reserve(points.size() * 2);
    std::int64_t px = 0;
    std::int64_t py = 0;
    for (const QPointF &point : points) {
        const std::int64_t qx = quarterSteps(point.x());
        const std::int64_t qy = quarterSteps(point.y());
        // Points (10.25, 5) and (10.5, 4.75) are (41, 20) and (42, 19) in quarters and are written
        // as 41, 20, 1, −1. The first step is taken from zero and so holds the absolute position.
        // Each step is the difference of two rounded positions, so rounding errors do not build up
        // along the stroke.
        p.push_back(step(qx, px));
        p.push_back(step(qy, py));
        px = qx;
        py = qy;
    }
    Json out = Json::object();
    out.emplace("c", Wire::string(ink));
    out.emplace("s", Wire::number(width));
    out.emplace("p", std::move(p));
    return out;
}

InkStroke InkStroke::fromJson(const Json &json)
{
    Wire::requireObject(json, "strokes");
    InkStroke stroke;
    stroke.ink = Wire::readString(json, "c");
    stroke.width = Wire::readDouble(json, "s");
    const Json &p = Wire::requireArray(json, "p");
    // An empty list is refused too, so a stroke read here has at least one point. The even count
    // also keeps p[i + 1] in range.
    if (p.size() < 2 || p.size() % 2 != 0)
        throw WireError(WireError::Kind::dataCorrupted, "p", "points come in pairs");
    stroke.points.reserve(p.size() / 2);
    std::int64_t sx = 0;
    std::int64_t sy = 0;
    for (std::size_t i = 0; i < p.size(); i += 2) {
        const std::int64_t dx = Wire::asInt64(p[i], "p");
        const std::int64_t dy = Wire::asInt64(p[i + 1], "p");
        // The running totals are checked at each addition, because steps that fit one by one can
        // still add up past 64 bits.
        if (__builtin_add_overflow(sx, dx, &sx) || __builtin_add_overflow(sy, dy, &sy))
            throw WireError(WireError::Kind::dataCorrupted, "p", "An ink point does not fit in 64 bits.");
        stroke.points.emplace_back(static_cast<double>(sx) * 0.25, static_cast<double>(sy) * 0.25);
    }
    return stroke;
}

Json DoodlePayload::toJson() const
{
    Json out = Json::object();
    out.emplace("w", Wire::number(width));
    out.emplace("h", Wire::number(height));
    out.emplace("strokes", Wire::array(strokes, [](const InkStroke &s) { return s.toJson(); }));
    // Ink on the glass has no "on" key, and the optional read in fromJson turns its absence back
    // into none.
    if (on)
        out.emplace("on", Wire::uuid(*on));
    return out;
}

DoodlePayload DoodlePayload::fromJson(const Json &json)
{
    Wire::requireObject(json, "payload");
    DoodlePayload payload;
    payload.width = Wire::readDouble(json, "w");
    payload.height = Wire::readDouble(json, "h");
    payload.strokes = Wire::readArray<InkStroke>(json, "strokes", InkStroke::fromJson);
    payload.on = Wire::readOptionalUuid(json, "on");
    return payload;
}

// Walks the points as toJson does but only counts. For the steps 41, 20, 1, −1 the digits come to
// 7, sign included, and the four elements are handed to container(). It throws where toJson would,
// which BoardLogic::encodedSize turns into no size.
std::int64_t WireSize::of(const InkStroke &stroke)
{
    std::int64_t steps = 0;
    std::int64_t digits = 0;
    std::int64_t px = 0;
    std::int64_t py = 0;
    for (const QPointF &point : stroke.points) {
        const std::int64_t qx = quarterSteps(point.x());
        const std::int64_t qy = quarterSteps(point.y());
        digits += integer(step(qx, px)) + integer(step(qy, py));
        steps += 2;
        px = qx;
        py = qy;
    }
    return container(3) + key("c") + string(stroke.ink) + key("s") + number(stroke.width) + key("p")
        + container(steps) + digits;
}

std::int64_t WireSize::of(const DoodlePayload &payload)
{
    std::int64_t n = key("w") + number(payload.width) + key("h") + number(payload.height) + key("strokes")
        + container(std::int64_t(payload.strokes.size()));
    for (const InkStroke &s : payload.strokes)
        n += of(s);
    if (payload.on)
        n += key("on") + uuid;
    // The member count must follow the same `on` test as toJson: three keys, or four with a host.
    return n + container(payload.on ? 4 : 3);
}

QDebug operator<<(QDebug d, const InkStroke &s) { return debugJson(d, "InkStroke", s); }
QDebug operator<<(QDebug d, const DoodlePayload &p) { return debugJson(d, "DoodlePayload", p); }

} // namespace plinket
