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
    bool hasPane(SettingsPane pane) const override { return !missing.contains(pane); }
    QList<SettingsPane> opened;
    bool opens = true;
    // Panes this desktop has no page for.
    QList<SettingsPane> missing;
};

} // namespace plinket::test
