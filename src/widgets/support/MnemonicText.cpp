#include "widgets/support/MnemonicText.h"

namespace plinket::MnemonicText {

QString escaped(const QString &text)
{
    QString out = text;
    return out.replace(QLatin1Char('&'), QStringLiteral("&&"));
}

QString shown(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text.at(i) == QLatin1Char('&')) {
            // The marker goes; a doubled one leaves one "&" behind it.
            if (++i >= text.size())
                break;
        }
        out.append(text.at(i));
    }
    return out;
}

} // namespace plinket::MnemonicText
