/*
 * Sorts each link by the text before its first colon and passes it to the matching handler of the
 * model. open and describe both rely on route, so what is logged and what is done agree.
 */
#include "app/shell/LinkRouting.h"

#include "app/model/AppModel.h"
#include "app/model/DeepLink.h"

#include <QLoggingCategory>

namespace plinket {

Q_DECLARE_LOGGING_CATEGORY(lcAppModel)

LinkRouting::Route LinkRouting::route(const QString &link)
{
    const QString scheme = link.section(QLatin1Char(':'), 0, 0);
    // With no colon, section returns the whole text, so a bare "plinket" would otherwise pass for
    // a deep link.
    if (!link.contains(QLatin1Char(':')))
        return Route::none;
    if (scheme == QLatin1String("plinket"))
        return Route::deepLink;
    if (scheme.compare(QLatin1String("http"), Qt::CaseInsensitive) == 0 ||
        scheme.compare(QLatin1String("https"), Qt::CaseInsensitive) == 0)
        return Route::webLink;
    return Route::none;
}

QString LinkRouting::describe(const QString &link)
{
    switch (route(link)) {
    case Route::webLink:
        return QStringLiteral("web link");
    case Route::none:
        return QStringLiteral("other");
    case Route::deepLink:
        break;
    }
    // Only deep links get this far. A code and a token share one word, and a deep link with no
    // known action is logged as "other".
    switch (DeepLink::parse(link).action) {
    case DeepLink::Action::joinCode:
    case DeepLink::Action::joinToken:
        return QStringLiteral("join");
    case DeepLink::Action::joinInvite:
        return QStringLiteral("join-invite");
    case DeepLink::Action::note:
        return QStringLiteral("note");
    case DeepLink::Action::none:
        break;
    }
    return QStringLiteral("other");
}

void LinkRouting::open(AppModel &model, const QStringList &links)
{
    for (const QString &link : links) {
        // Logged before routing, so a link that goes nowhere still leaves a line.
        qCInfo(lcAppModel, "opening a link: %s", qUtf8Printable(describe(link)));
        switch (route(link)) {
        case Route::deepLink:
            model.handleDeepLink(link);
            break;
        case Route::webLink:
            model.handleUniversalLink(link);
            break;
        case Route::none:
            break;
        }
    }
}

} // namespace plinket
