/*
 * Looks the switch up afresh in the given settings on every call.
 */
#include "app/services/DesktopSwitch.h"

#include "app/services/SettingsReader.h"

namespace plinket::DesktopSwitch {

bool isOn(const SettingsReader &settings)
{
    return settings.boolean(key).value_or(true);
}

} // namespace plinket::DesktopSwitch
