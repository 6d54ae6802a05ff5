#pragma once

// A primary glass button whose label gives way to "one moment…" and a small white spinner while
// the work it started runs. At least 200 wide for its label. The glass button draws its look
// itself (children would not show), so the spinner is its icon, turned a spoke at a time while
// shown. Main thread.

#include "widgets/support/GlassButton.h"

#include <QTimer>

namespace plinket {

class WorkingButton : public GlassButton {
    Q_OBJECT
public:
    static QString workingText() { return tr("one moment\u2026"); }
    static constexpr int labelMinWidth = 200;

    explicit WorkingButton(const QString &label, QWidget *parent = nullptr);

    QString label() const { return m_label; }
    void setLabel(const QString &label);
    bool isWorking() const { return m_working; }
    void setWorking(bool working);
    // Whether the spinner shows beside the label, and turns.
    bool showsSpinner() const { return m_working && !icon().isNull(); }
    bool isTurning() const { return m_turn.isActive(); }

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void apply();
    void drawSpinner();

    QString m_label;
    bool m_working = false;
    int m_step = 0;
    QTimer m_turn;
};

} // namespace plinket
