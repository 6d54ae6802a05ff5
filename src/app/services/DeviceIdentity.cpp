/*
 * Returns the stored identifier, or makes one and stores it before returning, so later calls with
 * the same settings get the same text.
 */
#include "app/services/DeviceIdentity.h"

#include "core/sync/TextLimits.h"

#include <QUuid>

namespace plinket::DeviceIdentity {

QString id(QSettings &settings)
{
    const QVariant stored = settings.value(QLatin1StringView(settingsKey));
    if (stored.typeId() == QMetaType::QString) {
        const QString text = stored.toString();
        // A UUID without braces has 36 characters, so a fresh one passes here next time.
        if (TextLimits::characters(text).size() == 36)
            return text;
    }
    const QString fresh = QUuid::createUuid().toString(QUuid::WithoutBraces).toLower();
    settings.setValue(QLatin1StringView(settingsKey), fresh);
    return fresh;
}

} // namespace plinket::DeviceIdentity
