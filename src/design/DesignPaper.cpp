/*
 * Maps the six background words to two separate colour sets, the board's background presets and
 * the note papers, and derives edges, fold shading and shell colours from them. Each set is a
 * table built on first use and then only read. Paper functions reach their table through color(),
 * so its blush fallback carries over to edge, hex text and fold; preset lookups fall back to oat
 * instead.
 */
#include "design/DesignPaper.h"

#include "design/DesignTokens.h"

#include <QHash>

namespace plinket {

const QHash<QString, BackgroundPreset> &BackgroundPreset::all()
{
    // Oat has the same base and breathe colour, so it alone shows no change while breathing.
    static const QHash<QString, BackgroundPreset> presets{
        {QStringLiteral("oat"), {DS::hex(0xE7D9C3), DS::hex(0xE7D9C3), 0.045}},
        {QStringLiteral("butter"), {DS::hex(0xFAEBC7), DS::hex(0xFCF3DD), 0.06}},
        {QStringLiteral("blush"), {DS::hex(0xF8D8DF), DS::hex(0xFBE8ED), 0.06}},
        {QStringLiteral("sage"), {DS::hex(0xDDEBD2), DS::hex(0xEAF3E3), 0.06}},
        {QStringLiteral("sky"), {DS::hex(0xCFE0F1), DS::hex(0xE2ECF7), 0.06}},
        {QStringLiteral("lilac"), {DS::hex(0xE3DAF0), DS::hex(0xEEE8F6), 0.06}},
    };
    return presets;
}

BackgroundPreset BackgroundPreset::preset(const QString &id)
{
    const auto &presets = all();
    const auto found = presets.constFind(id);
    // The fallback needs the "oat" key to stay in the table; without it value() would return a
    // default preset with invalid colours.
    return found != presets.constEnd() ? *found : presets.value(QStringLiteral("oat"));
}

BackgroundPreset BackgroundPreset::preset(BackgroundID id)
{
    return preset(toString(id));
}

namespace Paper {

const QHash<QString, QColor> &papers()
{
    // These are not the preset colours under the same words: only oat equals its preset's base.
    static const QHash<QString, QColor> colours{
        {QStringLiteral("butter"), DS::hex(0xF7DFA6)}, {QStringLiteral("blush"), DS::hex(0xF4BFCB)},
        {QStringLiteral("sage"), DS::hex(0xC9DEB8)},   {QStringLiteral("sky"), DS::hex(0xAFCDEA)},
        {QStringLiteral("lilac"), DS::hex(0xD3C6E6)},  {QStringLiteral("oat"), DS::hex(0xE7D9C3)},
    };
    return colours;
}

QColor color(const QString &id)
{
    // Blush must stay in the table, or an unknown identifier would give an invalid colour.
    return papers().value(id, papers().value(QStringLiteral("blush")));
}

QColor edge(const QString &id)
{
    return DS::withOpacity(color(id), 0.7);
}

QString hex(const QString &id)
{
    return DS::cssHex(color(id));
}

QString next(const QString &id)
{
    for (std::size_t i = 0; i < ids.size(); ++i) {
        // The remainder wraps the cycle: oat is at index 5, and (5 + 1) % 6 is 0, butter.
        if (ids[i] == id)
            return ids[(i + 1) % ids.size()];
    }
    return ids.front();
}

QLinearGradient foldGradient(const QString &id)
{
    const QColor paper = color(id);
    // The end points are fractions of the filled shape's bounding box, which holds only with the
    // coordinate mode set on the next line.
    QLinearGradient gradient(0, 0, 1, 1);
    gradient.setCoordinateMode(QGradient::ObjectBoundingMode);
    gradient.setColorAt(0, DS::mixPerceptual(paper, Qt::black, 0.16));
    gradient.setColorAt(1, DS::mixPerceptual(paper, Qt::white, 0.1));
    return gradient;
}

} // namespace Paper

namespace DS::Shell {

QColor surface(const BackgroundPreset &preset)
{
    return mixPerceptual(preset.base, Qt::white, 0.42);
}

QColor edge(const BackgroundPreset &preset)
{
    return mixPerceptual(preset.base, ink, 0.14);
}

} // namespace DS::Shell

} // namespace plinket
