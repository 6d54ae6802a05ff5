/*
 * Holds the fixed tables of inks and nibs and the functions that look things up in them. Drawn
 * lines keep a token, and color() turns it into a colour by scanning markers(), so changing an
 * entry's colour recolours lines that already store its token. Names stay in English in the tables
 * and pass through the translator each time they are shown. The hash functions match the types'
 * equality, so both can be keys in a QHash.
 */
#include "design/DesignInk.h"

#include <QCoreApplication>

#include <cmath>

namespace plinket::DS::Ink {

namespace {

// The names are stored in English, the source the translations key on.
QString translated(const QString &name)
{
    // Without a matching translation, translate() hands back the English source text. The
    // temporary byte array lives until the call returns, so its pointer stays valid.
    return QCoreApplication::translate("Ink", name.toUtf8().constData());
}

} // namespace

QString Marker::shownName() const { return translated(name); }

QString Nib::shownName() const { return translated(name); }

size_t qHash(const Marker &marker, size_t seed)
{
    return qHashMulti(seed, marker.token, marker.name, marker.color.rgba64());
}

size_t qHash(const Nib &nib, size_t seed)
{
    // 0.0 and −0.0 are one width.
    return qHashMulti(seed, nib.name, nib.width == 0 ? 0.0 : nib.width);
}

const QList<Marker> &markers()
{
    // QT_TRANSLATE_NOOP only marks the literal for the translation tools, in the same "Ink"
    // context that translated() asks for; the stored text stays English.
    static const QList<Marker> list{
        {QStringLiteral("thread"), QStringLiteral(QT_TRANSLATE_NOOP("Ink", "thread red")), hex(0xD9445E)},
        {QStringLiteral("sun"), QStringLiteral(QT_TRANSLATE_NOOP("Ink", "marigold")), hex(0xF2B23A)},
        {QStringLiteral("sage"), QStringLiteral(QT_TRANSLATE_NOOP("Ink", "sage")), hex(0x5FAA74)},
        {QStringLiteral("sky"), QStringLiteral(QT_TRANSLATE_NOOP("Ink", "sky blue")), hex(0x4F8FDB)},
        {QStringLiteral("lilac"), QStringLiteral(QT_TRANSLATE_NOOP("Ink", "lilac")), hex(0x9C7BDB)},
        {QStringLiteral("chalk"), QStringLiteral(QT_TRANSLATE_NOOP("Ink", "chalk white")), hex(0xFBF8F2)},
        {QStringLiteral("charcoal"), QStringLiteral(QT_TRANSLATE_NOOP("Ink", "charcoal")), hex(0x2D2824)},
    };
    return list;
}

const QList<Nib> &nibs()
{
    static const QList<Nib> list{
        {QStringLiteral(QT_TRANSLATE_NOOP("Ink", "fine")), 3.0},
        {QStringLiteral(QT_TRANSLATE_NOOP("Ink", "marker")), 6.0},
        {QStringLiteral(QT_TRANSLATE_NOOP("Ink", "bold")), 11.0},
    };
    return list;
}

QColor color(const QString &token)
{
    for (const Marker &marker : markers()) {
        if (marker.token == token)
            return marker.color;
    }
    // Repeats the charcoal entry's value from markers(); change both together.
    return hex(0x2D2824);
}

bool isPale(const QString &token)
{
    return token == QLatin1String("chalk") || token == QLatin1String("sun");
}

double drawOnDuration(double length)
{
    // NaN fails both comparisons below and would be returned as it is.
    if (std::isnan(length))
        return 0.4;
    // A length of 65 gives 0.35 and is raised to 0.4, 650 gives 1.25, and 6500 gives 10.25 and is
    // cut to 2.6.
    double seconds = length / 650 + 0.25;
    if (seconds <= 0.4)
        seconds = 0.4;
    if (seconds > 2.6)
        seconds = 2.6;
    return seconds;
}

} // namespace plinket::DS::Ink
