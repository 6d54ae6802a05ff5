#include "core/board/WireSize.h"

#include <cmath>

namespace plinket::WireSize {

std::int64_t number(double value)
{
    const Json written = Wire::number(value);
    if (written.is_number_integer())
        return integer(written.get<std::int64_t>());
    // Fractional and very large values are rare; let the writer itself say how long they are.
    return std::int64_t(Wire::dump(written).size());
}

std::int64_t time(Date t)
{
    return integer(Wire::milliseconds(t));
}

std::int64_t string(const QString &text)
{
    // QString's UTF-8 conversion writes a lone surrogate as "?"; the JSON writer escapes quotes,
    // backslashes and control characters and copies every other byte.
    std::int64_t n = 2;
    const char16_t *p = reinterpret_cast<const char16_t *>(text.utf16());
    const char16_t *end = p + text.size();
    while (p < end) {
        const char16_t u = *p++;
        if (u < 0x80) {
            switch (u) {
            case '"': case '\\': case '\b': case '\f': case '\n': case '\r': case '\t':
                n += 2;
                break;
            default:
                n += u < 0x20 ? 6 : 1;
            }
        } else if (u < 0x800) {
            n += 2;
        } else if (QChar::isHighSurrogate(u) && p < end && QChar::isLowSurrogate(*p)) {
            n += 4;
            ++p;
        } else if (QChar::isSurrogate(u)) {
            n += 1;
        } else {
            n += 3;
        }
    }
    return n;
}

} // namespace plinket::WireSize
