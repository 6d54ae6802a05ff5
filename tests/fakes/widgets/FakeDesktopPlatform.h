#pragma once

// The screens and the window system of the desktop windows as a test sets them: screens that a
// test adds, removes and moves (emitting as the Qt backend does), and a platform that records
// what it was asked to do with which window.

#include "platform/desktopwindows/DesktopWindowPlatform.h"
#include "widgets/desktop/ScreenList.h"

#include <QStringList>
#include <QWidget>

namespace plinket::test {

class FakeScreenList final : public ScreenList {
    Q_OBJECT
public:
    QList<ScreenInfo> list;
    QList<ScreenInfo> screens() const override { return list; }

    void add(const QString &id, const QRect &geometry)
    {
        list << ScreenInfo{id, geometry};
        emit screenAdded();
    }
    void remove(const QString &id)
    {
        list.removeIf([&](const ScreenInfo &s) { return s.id == id; });
        emit screenRemoved();
    }
    void move(const QString &id, const QRect &geometry)
    {
        for (ScreenInfo &s : list)
            if (s.id == id)
                s.geometry = geometry;
        emit screenChanged();
    }
};

class FakeDesktopPlatform final : public DesktopWindowPlatform {
public:
    // "prepare <geometry>" before the first show, "reassert <geometry>" each time.
    QStringList calls;
    bool isAvailable() const override { return true; }
    void prepare(QWidget *window) override
    {
        calls << QStringLiteral("prepare visible=%1").arg(window->isVisible());
    }
    void reassert(QWidget *window, const QRect &geometry) override
    {
        window->setGeometry(geometry);
        calls << QStringLiteral("reassert %1,%2 %3x%4").arg(geometry.x()).arg(geometry.y()).arg(geometry.width()).arg(geometry.height());
    }
};

} // namespace plinket::test
