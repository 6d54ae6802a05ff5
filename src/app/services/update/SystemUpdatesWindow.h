#pragma once

// The small window a check for updates opens on this system: the program does not update
// itself, the system's packages bring its new versions. In the app's own look: its glass for the
// ground, its display face for the headline, its body face for the words and its capsule for
// "ok", which Return and Escape press too. Main thread.

#include <QWidget>

namespace plinket {

class GlassButton;

class SystemUpdatesWindow final : public QWidget {
    Q_OBJECT
public:
    static QString title();
    static QString headline();
    static QString explanation();

    explicit SystemUpdatesWindow(QWidget *parent = nullptr);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    GlassButton *m_ok;
};

} // namespace plinket
