#pragma once

// Settings pages that only record which were opened.

#include "platform/settings/SettingsPanes.h"

#include <QList>

namespace plinket::test {

class RecordingSettingsPanes final : public SettingsPanes {
public:
    bool open(SettingsPane pane) override
    {
        opened.append(pane);
        return true;
    }
    QList<SettingsPane> opened;
};

} // namespace plinket::test
