/*
 * Checks the spelling of a zone name in one pass, then lets QTimeZone look it up. zoneNamed()
 * returns a zone only when both steps succeed.
 */
#include "core/system/TimeZoneName.h"

namespace plinket {

bool isZoneNameShaped(const QString &name)
{
    if (name.isEmpty() || name.size() > 64)
        return false;
    // True until the current component has its first character. "a//b" therefore fails at the
    // second slash, and "a/" at the final return.
    bool componentStart = true;
    for (const QChar c : name) {
        const char16_t u = c.unicode();
        if (u == '/') {
            if (componentStart)
                return false; // empty component, or a leading "/"
            componentStart = true;
            continue;
        }
        const bool letterOrDigit = (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9');
        const bool mark = u == '.' || u == '_' || u == '+' || u == '-';
        if (!letterOrDigit && !mark)
            return false;
        // Only the first character is restricted: ".." fails here, while "Etc/GMT-5" passes.
        if (componentStart && (u == '.' || u == '-'))
            return false;
        componentStart = false;
    }
    return !componentStart; // no trailing "/"
}

std::optional<QTimeZone> zoneNamed(const QString &name)
{
    if (!isZoneNameShaped(name))
        return std::nullopt;
    // The name is pure ASCII by now, so toLatin1() loses nothing.
    QTimeZone zone(name.toLatin1());
    if (!zone.isValid())
        return std::nullopt;
    return zone;
}

} // namespace plinket
