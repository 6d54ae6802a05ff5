/*
 * Gives tray controls that are only painted a button to show assistive tools, and one path for
 * hovering. The accessible object keeps no copy of the control's state: it asks the control's
 * virtuals at each query. Pointer enter and leave both end in setHovering, which drops repeats.
 */
#include "app/compose/tray/TrayControl.h"

#include <QAccessibleWidget>

namespace plinket {

namespace {

class TrayControlAccessible final : public QAccessibleWidget {
public:
    explicit TrayControlAccessible(TrayControl *control) : QAccessibleWidget(control, QAccessible::Button) {}

    TrayControl *control() const { return static_cast<TrayControl *>(widget()); }

    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Value)
            return control()->accessibleValue();
        return QAccessibleWidget::text(t);
    }
    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        s.selectable = true;
        s.selected = control()->accessibleSelected();
        return s;
    }
    QStringList actionNames() const override { return {pressAction()}; }
    void doAction(const QString &name) override
    {
        if (name == pressAction())
            control()->accessiblePress();
    }
};

QAccessibleInterface *factory(const QString &, QObject *object)
{
    // Null leaves objects that are not tray controls to Qt's other factories.
    if (auto *control = qobject_cast<TrayControl *>(object); control && object->isWidgetType())
        return new TrayControlAccessible(control);
    return nullptr;
}

} // namespace

TrayControl::TrayControl(QWidget *parent) : QWidget(parent)
{
    // The static's initialiser runs once, so later controls do not install the factory again.
    static const bool installed = [] {
        QAccessible::installFactory(factory);
        return true;
    }();
    Q_UNUSED(installed);
}

void TrayControl::setHovering(bool hovering)
{
    if (hovering == m_hovering)
        return;
    // Stored before the two calls, so both read the new value from isHovering.
    m_hovering = hovering;
    hoverChanged();
    if (onHover)
        onHover(hovering);
}

void TrayControl::enterEvent(QEnterEvent *)
{
    setHovering(true);
}

void TrayControl::leaveEvent(QEvent *)
{
    setHovering(false);
}

} // namespace plinket
