#pragma once

// A global shortcut that records what was added and lets a test release a shortcut.

#include "platform/shortcut/GlobalShortcut.h"

#include <functional>

namespace plinket::test {

class FakeGlobalShortcut final : public GlobalShortcut {
    Q_OBJECT
public:
    using GlobalShortcut::GlobalShortcut;
    bool isAvailable() const override { return true; }
    QString backendName() const override { return QStringLiteral("fake"); }
    void add(const Definition &shortcut) override
    {
        added << shortcut;
        if (onAdd)
            onAdd(shortcut);
    }
    // As if the person had pressed and let go of the shortcut.
    void release(const QString &id) { Q_EMIT released(id); }

    QList<Definition> added;
    std::function<void(const Definition &)> onAdd;
};

} // namespace plinket::test
