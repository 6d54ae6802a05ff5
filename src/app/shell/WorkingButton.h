#pragma once

// A primary glass button whose label gives way to "one moment…" and a small white spinner while
// the work it started runs. At least 200 wide for its label. Main thread.

#include "widgets/support/GlassButton.h"

namespace plinket {

class Spinner;

class WorkingButton : public GlassButton {
    Q_OBJECT
public:
    static inline const QString workingText = QStringLiteral("one moment\u2026");
    static constexpr int labelMinWidth = 200;

    explicit WorkingButton(const QString &label, QWidget *parent = nullptr);

    QString label() const { return m_label; }
    void setLabel(const QString &label);
    bool isWorking() const { return m_working; }
    void setWorking(bool working);
    Spinner *spinner() const { return m_spinner; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void apply();

    QString m_label;
    bool m_working = false;
    Spinner *m_spinner;
};

} // namespace plinket
