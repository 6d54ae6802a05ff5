#pragma once

// Settings pages that only record which were asked for, and open or not as told.

#include "platform/settings/SettingsPanes.h"

#include <QList>

namespace plinket::test {

class RecordingSettingsPanes final : public SettingsPanes {
public:
    bool open(SettingsPane pane) override
    {
        opened.append(pane);
        return opens;
    }
    QList<SettingsPane> opened;
    bool opens = true;
};

} // namespace plinket::test
