/*
 * Reads one boolean setting, taken as on when there is no value.
 */
#include "app/shell/DesktopSwitch.h"

#include "app/shell/SettingsReader.h"

namespace plinket::DesktopSwitch {

bool isOn(const SettingsReader &settings)
{
    return settings.boolean(key).value_or(true);
}

} // namespace plinket::DesktopSwitch
