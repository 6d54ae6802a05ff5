#pragma once

// The small window a check for updates opens on this system: the program does not update
// itself, the system's packages bring its new versions. Main thread.

#include <QWidget>

namespace plinket {

class SystemUpdatesWindow final : public QWidget {
    Q_OBJECT
public:
    static QString title();
    static QString headline();
    static QString explanation();

    explicit SystemUpdatesWindow(QWidget *parent = nullptr);
};

} // namespace plinket
