#pragma once

// The connected screens as the desktop windows need them: a name that stays the same while the
// screen is plugged in, and its geometry in the desktop's coordinates. Main thread.

#include <QList>
#include <QObject>
#include <QRect>
#include <QString>

#include <optional>

class QScreen;

namespace plinket {

struct ScreenInfo {
    QString id;     // empty: the screen has no name, and gets no desktop window
    QRect geometry; // device-independent pixels
    bool operator==(const ScreenInfo &o) const { return id == o.id && geometry == o.geometry; }
};

namespace Display {
// A screen's name (QScreen::name()), or none when it is empty.
std::optional<QString> id(const QScreen *screen);
}

class ScreenList : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~ScreenList() override = default;

    // In the desktop's order, the primary screen first.
    virtual QList<ScreenInfo> screens() const = 0;

Q_SIGNALS:
    // Each emitted once per change, after screens() shows it.
    void screenAdded();
    void screenRemoved();
    void screenChanged();
};

// QGuiApplication's screens: screenAdded, screenRemoved and each screen's geometryChanged.
class QtScreenList final : public ScreenList {
    Q_OBJECT
public:
    explicit QtScreenList(QObject *parent = nullptr);
    QList<ScreenInfo> screens() const override;

private:
    void follow(QScreen *screen);
};

} // namespace plinket
