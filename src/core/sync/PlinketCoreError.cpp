/*
 * Builds errors through named factories over one private constructor and gives each kind its
 * readable text. The constructor renders message() once into m_what, so what() can return a
 * pointer without building a string. For invalidToken, m_text keeps the whole token text, while
 * message(), what() and the debug output show the form that maskedToken() returns.
 */
#include "core/sync/PlinketCoreError.h"

namespace plinket {

namespace {
// The trimmed token text with everything after the third full stop masked, so that a token
// that fails only on a detail never shows its secret.
QString maskedToken(const QString &text)
{
    int dots = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        // Short-circuiting counts full stops only. In "a.b.c.d" the third is at index 5, so
        // "a.b.c." is kept and bullets follow; a text that ends at that full stop gets none.
        if (text.at(i) == QLatin1Char('.') && ++dots == 3)
            return text.left(i + 1) + (i + 1 < text.size() ? QStringLiteral("\u2022\u2022\u2022\u2022") : QString());
    }
    return text;
}
} // namespace

PlinketCoreError::PlinketCoreError(Kind kind, QString text, int status)
    : m_kind(kind)
    , m_text(std::move(text))
    , m_status(status)
{
    // message() reads the kind, text and status, so it can run only once the initializers have set
    // them.
    m_what = message().toStdString();
}

// Kinds without a payload pass an empty text and status 0, so two errors of such a kind compare
// equal.
PlinketCoreError PlinketCoreError::invalidToken(const QString &trimmed) { return {Kind::invalidToken, trimmed, 0}; }
PlinketCoreError PlinketCoreError::notConnected() { return {Kind::notConnected, {}, 0}; }
PlinketCoreError PlinketCoreError::badServerResponse(int status) { return {Kind::badServerResponse, {}, status}; }
PlinketCoreError PlinketCoreError::transportClosed() { return {Kind::transportClosed, {}, 0}; }
PlinketCoreError PlinketCoreError::unauthorized() { return {Kind::unauthorized, {}, 0}; }
PlinketCoreError PlinketCoreError::scriptFailed(const QString &reason) { return {Kind::scriptFailed, reason, 0}; }
PlinketCoreError PlinketCoreError::artworkUnavailable() { return {Kind::artworkUnavailable, {}, 0}; }

QString PlinketCoreError::message() const
{
    switch (m_kind) {
    case Kind::invalidToken:
        return QStringLiteral("Not a Plinket join token: ") + maskedToken(m_text);
    case Kind::notConnected:
        return QStringLiteral("Not connected to the room.");
    case Kind::badServerResponse:
        return QStringLiteral("The server answered %1.").arg(m_status);
    case Kind::transportClosed:
        return QStringLiteral("The connection closed.");
    case Kind::unauthorized:
        return QStringLiteral("The room refused this computer's token; it has been replaced.");
    case Kind::scriptFailed:
        return QStringLiteral("Could not read the music player: ") + m_text;
    case Kind::artworkUnavailable:
        return QStringLiteral("No artwork found for this track.");
    }
    // With no default label above, a compiler can warn about a new kind that has no message; this
    // return covers a value outside the enum.
    return {};
}

QDebug operator<<(QDebug d, const PlinketCoreError &e)
{
    QDebugStateSaver saver(d);
    d.nospace() << "PlinketCoreError(" << e.message() << ")";
    return d;
}

} // namespace plinket
