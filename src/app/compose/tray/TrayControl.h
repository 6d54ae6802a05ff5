#pragma once

// What the tray's small controls share: they are only painted, so each answers assistive tools
// itself as one button with a name, an optional value and selected state, and a press action.

#include <QWidget>

namespace plinket {

class TrayControl : public QWidget {
    Q_OBJECT
public:
    explicit TrayControl(QWidget *parent = nullptr);

    // Called by the accessible press action.
    virtual void accessiblePress() {}
    virtual QString accessibleValue() const { return {}; }
    virtual bool accessibleSelected() const { return false; }
};

} // namespace plinket
