#include "shell/LinkRouting.h"

#include "model/AppModel.h"
#include "model/DeepLink.h"

#include <QLoggingCategory>

namespace plinket {

Q_DECLARE_LOGGING_CATEGORY(lcAppModel)

namespace {
enum class Kind { deep, web, other };

Kind kindOf(const QString &link)
{
    const QString scheme = link.section(QLatin1Char(':'), 0, 0);
    if (!link.contains(QLatin1Char(':')))
        return Kind::other;
    if (scheme == QLatin1String("plinket"))
        return Kind::deep;
    if (scheme.compare(QLatin1String("http"), Qt::CaseInsensitive) == 0 ||
        scheme.compare(QLatin1String("https"), Qt::CaseInsensitive) == 0)
        return Kind::web;
    return Kind::other;
}
} // namespace

QString LinkRouting::describe(const QString &link)
{
    switch (kindOf(link)) {
    case Kind::web:
        return QStringLiteral("web link");
    case Kind::other:
        return QStringLiteral("other");
    case Kind::deep:
        break;
    }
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
        qCInfo(lcAppModel, "opening a link: %s", qUtf8Printable(describe(link)));
        switch (kindOf(link)) {
        case Kind::deep:
            model.handleDeepLink(link);
            break;
        case Kind::web:
            model.handleUniversalLink(link);
            break;
        case Kind::other:
            break;
        }
    }
}

} // namespace plinket
