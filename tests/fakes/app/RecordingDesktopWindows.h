#pragma once

// Desktop windows that only record what the model asked of them.

#include "app/model/DesktopWindows.h"

#include <QList>

namespace plinket::test {

class RecordingDesktopWindows final : public DesktopWindows {
public:
    void setEnabled(bool enabled) override { m_enabledCalls.append(enabled); }

    const QList<bool> &enabledCalls() const { return m_enabledCalls; }
    void reset()
    {
        m_enabledCalls.clear();
    }

private:
    QList<bool> m_enabledCalls;
};

} // namespace plinket::test
