#pragma once

// The marks at the composer's selection, as the page reports them.

#include <QString>

#include <optional>

namespace plinket {

struct ActiveMarks {
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool strike = false;
    // The selection's text colour as the page wrote it; none for the default ink.
    std::optional<QString> color;

    bool operator==(const ActiveMarks &) const = default;

    bool isOn(const QString &mark) const
    {
        if (mark == QLatin1String("bold"))
            return bold;
        if (mark == QLatin1String("italic"))
            return italic;
        if (mark == QLatin1String("underline"))
            return underline;
        if (mark == QLatin1String("strike"))
            return strike;
        return false;
    }
};

} // namespace plinket
