#pragma once

// What the tray's small controls share: they are only painted, so each answers assistive tools
// itself as one button with a name, an optional value and selected state, and a press action; and
// each reports whether the pointer rests on it.

#include <QWidget>

#include <functional>

namespace plinket {

class TrayControl : public QWidget {
    Q_OBJECT
public:
    explicit TrayControl(QWidget *parent = nullptr);

    // Called by the accessible press action.
    virtual void accessiblePress() {}
    virtual QString accessibleValue() const { return {}; }
    virtual bool accessibleSelected() const { return false; }

    // Told of every change of hovering.
    std::function<void(bool)> onHover;
    bool isHovering() const { return m_hovering; }
    // The pointer is taken away (the tray stops taking input).
    void endHover() { setHovering(false); }

protected:
    void setHovering(bool hovering);
    // The control's own answer to a change of hovering, before onHover hears of it.
    virtual void hoverChanged() {}
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    bool m_hovering = false;
};

} // namespace plinket
