/*
 * Builds the page a browser shows for an invite link, and keeps a short-lived record of which
 * address opened which invite. The page depends on nothing but its arguments. The record is filled
 * by remember() and each entry is spent by take(); both need times from the same millisecond
 * clock, since an entry's age is the difference between the two.
 */
#include "InvitePage.h"

#include <QUrl>

namespace plinket {

namespace InvitePage {

QByteArray html(Kind kind, const QString &inviteId)
{
    QString body;
    if (kind == Kind::live) {
        // A query value first (so "&" or "#" stay inside it), then HTML.
        const QString link = (QStringLiteral("plinket://join-invite?i=") +
                              QString::fromUtf8(QUrl::toPercentEncoding(inviteId, "~")))
                                 .toHtmlEscaped();
        body = QStringLiteral("<h1>a little board for two \U0001F48C</h1>"
                              "<p>someone made a board for the two of you.</p>"
                              "<p><a class=\"open\" href=\"%1\">open plinket</a></p>"
                              "<p class=\"small\">no app yet? install plinket on this computer and start it within "
                              "ten minutes: it will find this invite by itself.</p>")
                   .arg(link);
    } else if (kind == Kind::replaced) {
        body = QStringLiteral("<h1>that link was replaced</h1><p>ask them for the new one \U0001F48C</p>");
    } else {
        body = QStringLiteral("<h1>that link doesn't lead to a board</h1><p>ask them for our link \U0001F48C</p>");
    }
    // arg() reads a percent sign followed by digits as a place marker, so the body goes in with a
    // single call. A further arg() on the result could take an escape in the link, such as %26,
    // for a marker.
    const QString page = QStringLiteral(
        "<!doctype html><html lang=\"en\"><head><meta charset=\"utf-8\">"
        "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">"
        "<title>plinket</title><style>"
        "body{font-family:system-ui,sans-serif;background:#fdf6e3;color:#3b3024;margin:0}"
        "main{max-width:28rem;margin:12vh auto;padding:0 1.5rem}"
        "h1{font-weight:600;font-size:1.6rem}"
        "a.open{display:inline-block;padding:.7rem 1.4rem;border-radius:999px;background:#3b3024;color:#fdf6e3;"
        "text-decoration:none}"
        ".small{font-size:.85rem;opacity:.75}"
        "</style></head><body><main>%1</main></body></html>")
                             .arg(body);
    return page.toUtf8();
}

} // namespace InvitePage

void HandoffBook::expire(std::int64_t now)
{
    // An entry exactly windowMs old stays, as take() would still give it out: stored at 0, it is
    // kept at 600000 and dropped at 600001.
    for (auto it = m_entries.begin(); it != m_entries.end();)
        it = (now - it->at > windowMs) ? m_entries.erase(it) : std::next(it);
}

void HandoffBook::remember(const QString &address, const QString &inviteId, std::int64_t now)
{
    // The book is swept only when it is full, so stale entries can linger until then; take()
    // therefore checks the age itself.
    if (m_entries.size() >= maxEntries)
        expire(now);
    // A book full of fresh entries turns new addresses away, but an address already in it may
    // replace its invite, as that adds no entry.
    if (m_entries.size() >= maxEntries && !m_entries.contains(address))
        return;
    m_entries.insert(address, Entry{inviteId, now});
}

std::optional<QString> HandoffBook::take(const QString &address, std::int64_t now)
{
    const auto it = m_entries.find(address);
    if (it == m_entries.end())
        return std::nullopt;
    const Entry entry = *it;
    // Erased before the age check, so the first request spends the entry even if it comes too late
    // or the clock has gone back. The copy above is needed because erasing ends the iterator's
    // use.
    m_entries.erase(it);
    if (now - entry.at > windowMs || now < entry.at)
        return std::nullopt;
    return entry.inviteId;
}

} // namespace plinket
