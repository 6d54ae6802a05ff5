#include "app/services/SettingsReader.h"

#include <QSettings>

namespace plinket {

std::optional<bool> SettingsReader::booleanFrom(const QVariant &value)
{
    // A value set in this run is still a real Boolean; one read back from the file is its text.
    if (value.typeId() == QMetaType::Bool)
        return value.toBool();
    if (value.typeId() == QMetaType::QString) {
        const QString text = value.toString();
        if (text == QLatin1String("true"))
            return true;
        if (text == QLatin1String("false"))
            return false;
    }
    return std::nullopt;
}

std::optional<QString> SettingsReader::textFrom(const QVariant &value)
{
    if (value.typeId() == QMetaType::QString)
        return value.toString();
    return std::nullopt;
}

std::optional<bool> QSettingsReader::boolean(const QString &key) const
{
    return booleanFrom(m_settings.value(key));
}

std::optional<QString> QSettingsReader::text(const QString &key) const
{
    return textFrom(m_settings.value(key));
}

} // namespace plinket
