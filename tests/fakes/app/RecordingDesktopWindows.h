#pragma once

// Desktop windows that only record what the model asked of them.

#include "app/model/DesktopWindows.h"

#include <QList>

namespace plinket::test {

class RecordingDesktopWindows final : public DesktopWindows {
public:
    void refresh() override { ++m_refreshes; }
    void setEnabled(bool enabled) override { m_enabledCalls.append(enabled); }

    int refreshes() const { return m_refreshes; }
    const QList<bool> &enabledCalls() const { return m_enabledCalls; }
    void reset()
    {
        m_refreshes = 0;
        m_enabledCalls.clear();
    }

private:
    int m_refreshes = 0;
    QList<bool> m_enabledCalls;
};

} // namespace plinket::test
