#pragma once

// The product's two web domains: the hosts on which invite links are served and which the app
// recognises in links and pasted text. PLACEHOLDERS under the reserved ".example" domain until
// the project has domains of its own; every rule that uses them reads them from here.

#include <QString>

namespace plinket::WebDomains {

inline const QString primary = QStringLiteral("plinket.example");
inline const QString secondary = QStringLiteral("plinketboard.example");

// Whether a link's host counts as ours: a plain suffix match on the host as written, case-sensitive
// and without a dot boundary, so sub-domains pass and so does any host that merely ends with the
// same characters. (An invite identifier found this way is only ever claimed at our room.)
inline bool isOurHost(const QString &host)
{
    return host.endsWith(primary) || host.endsWith(secondary);
}

} // namespace plinket::WebDomains
