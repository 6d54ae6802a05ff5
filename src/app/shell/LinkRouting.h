#pragma once

// Where links from the command line and from later starts go: "plinket:" links to the model's
// deep-link handling, web links to its invite-link handling, anything else nowhere.

#include <QString>
#include <QStringList>

namespace plinket {

class AppModel;

namespace LinkRouting {

enum class Route { deepLink, webLink, none };

// Where a link goes: "plinket:" to the model's deep links, http and https (either case) to its
// web links, anything else nowhere.
Route route(const QString &link);

// What the log may say of a link: its action ("join", "join-invite", "note"), "web link" or
// "other"; never the link itself, which can hold a token.
QString describe(const QString &link);

// Hands each link to the model, in order.
void open(AppModel &model, const QStringList &links);

} // namespace LinkRouting

} // namespace plinket
