#pragma once

// One entry of the portal's BindShortcuts list, a(sa{sv}): the shortcut's id and its properties
// ("description", "preferred_trigger"). The generated portal proxy takes a list of them.

#include <QDBusArgument>
#include <QList>
#include <QMetaType>
#include <QString>
#include <QVariantMap>

namespace plinket {

struct PortalShortcut {
    QString id;
    QVariantMap properties;
};

using PortalShortcutList = QList<PortalShortcut>;

QDBusArgument &operator<<(QDBusArgument &argument, const PortalShortcut &shortcut);
const QDBusArgument &operator>>(const QDBusArgument &argument, PortalShortcut &shortcut);

} // namespace plinket

Q_DECLARE_METATYPE(plinket::PortalShortcut)
