#pragma once

// A frameless, click-through window that covers one screen at the desktop level and shows a root
// widget on black. The controller makes it, reasserts it on its screen and swaps its root.
// Main thread.

#include "widgets/desktop/ScreenList.h"

#include <QPointer>
#include <QWidget>

#include <functional>

namespace plinket {

class DesktopWindowPlatform;

// What a builder yields for one screen: the root's kind, how to make a new root of that kind, and
// how to hand the current inputs to a root of that kind. A window whose root is of the same kind
// only takes the new inputs, so a refresh keeps the root's widgets, scenes and caches.
struct DesktopRootRecipe {
    QString kind;
    std::function<QWidget *()> make;
    std::function<void(QWidget *root)> apply;
};
using DesktopRootBuilder = std::function<DesktopRootRecipe(const ScreenInfo &screen)>;

class DesktopBoardWindow : public QWidget {
    Q_OBJECT
public:
    // Made with its properties, prepared by the platform, shown on `screen` and put at the bottom.
    DesktopBoardWindow(const ScreenInfo &screen, const DesktopRootRecipe &root, DesktopWindowPlatform &platform);
    ~DesktopBoardWindow() override;

    // Back onto the screen's geometry and below every other window.
    void reassert(const ScreenInfo &screen);
    // The same kind takes the inputs; another kind gets a new root.
    void setRoot(const DesktopRootRecipe &root);
    QWidget *root() const { return m_root; }
    QString rootKind() const { return m_kind; }

    // While the screens sleep the root paints nothing; waking repaints it once.
    void setAsleep(bool asleep);
    bool isAsleep() const { return m_asleep; }

private:
    DesktopWindowPlatform &m_platform;
    QPointer<QWidget> m_root;
    QString m_kind;
    bool m_asleep = false;
};

} // namespace plinket
