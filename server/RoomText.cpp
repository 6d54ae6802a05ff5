#include "RoomText.h"

#include "sync/TextLimits.h"

namespace plinket::RoomText {

namespace {

bool isLowerAlnum(QChar c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9');
}

} // namespace

QString displayName(const QString &name)
{
    return TextLimits::firstCharacters(name.trimmed(), maxNameCharacters);
}

QString slug(const QString &name)
{
    // Decomposing first turns an accented letter into its base letter followed by a mark, which
    // the walk below drops.
    const QString folded = name.normalized(QString::NormalizationForm_KD).toLower();
    QString out;
    bool separatorPending = false;
    for (const QChar c : folded) {
        if (c.category() == QChar::Mark_NonSpacing)
            continue;
        if (isLowerAlnum(c)) {
            if (separatorPending && !out.isEmpty())
                out.append(u'-');
            out.append(c);
            separatorPending = false;
        } else {
            separatorPending = true;
        }
    }
    out.truncate(maxSlugLength);
    while (out.endsWith(u'-'))
        out.chop(1);
    return out.isEmpty() ? QStringLiteral("someone") : out;
}

bool isInviteId(const QString &text)
{
    const qsizetype tilde = text.lastIndexOf(u'~');
    if (tilde < 0)
        return false;
    const QStringView slugPart = QStringView(text).left(tilde);
    const QStringView key = QStringView(text).mid(tilde + 1);
    if (slugPart.isEmpty() || slugPart.size() > 63 || key.size() != 16 || !isLowerAlnum(slugPart.front()))
        return false;
    for (const QChar c : slugPart)
        if (!isLowerAlnum(c) && c != u'-')
            return false;
    for (const QChar c : key)
        if (!isLowerAlnum(c))
            return false;
    return true;
}

} // namespace plinket::RoomText
