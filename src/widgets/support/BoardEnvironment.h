#pragma once

// What the board view hands to every view it builds: the ambient setting, the system's reduce
// motion setting, the board's scale, and the clock, power monitor and stores the views run on. A
// plain value; the views read it and never change it. The monitor and the stores are made once by
// the program's composition root (tests, the gallery and the benches make their own); a view
// given none goes without: normal power, no pictures, no city photos.

#include "core/board/Wire.h" // Date
#include "widgets/support/BoardImageStore.h"
#include "widgets/support/AmbientMotionMonitor.h"
#include "widgets/support/ViewClock.h"

#include <QLocale>
#include <QTimeZone>

#include <QObject>
#include <QPointer>

#include <optional>

namespace plinket {

class CityViewStore;

struct BoardEnvironment {
    // The board allows self-running motion (the desktop root turns it off when asked).
    bool ambientEnabled = true;
    // The system asks for reduced motion.
    bool reduceMotion = false;
    // The frames a second at which a card draws its own motion (a countdown's digits rolling);
    // 0: every frame the display takes.
    int cardFrameRate = 0;
    // The on-screen magnification of the board's canvas.
    double scale = 1.0;
    // Null: the power state counts as normal.
    AmbientMotionMonitor *ambientMonitor = nullptr;
    // The pictures the views show. Null: none.
    BoardImageStore *boardImages = nullptr;
    // Null: ViewClock::system().
    ViewClock *clock = nullptr;
    // The city views the window panes show. Null: none, and nothing photographed.
    CityViewStore *cityViews = nullptr;
    // The window's curtain words stay hidden (the first-run screen shows the window bare).
    bool windowCurtainWordsHidden = false;
    // Nothing on this desktop opened the location settings: the curtain's settings button is
    // joined by what to switch on instead.
    bool locationSettingsUnavailable = false;
    // A moment a view tree pins its time-showing views to (the countdown draws it instead of its
    // timeline's date); none unless a tree sets it.
    std::optional<Date> windowClock;
    // The zone and locale in which views word local times and dates.
    QTimeZone timeZone = QTimeZone::systemTimeZone();
    QLocale locale = QLocale::system();

    ViewClock &viewClock() const { return clock ? *clock : ViewClock::system(); }
    // Reads the monitor only when the setting and reduce motion let motion run.
    bool ambientAllowed() const { return isAmbientAllowed(ambientEnabled, reduceMotion, ambientMonitor); }

    bool operator==(const BoardEnvironment &) const = default;
};

// Tells a view when self-running motion becomes allowed or forbidden: from its environment and,
// as it changes, from the power monitor. Main thread.
class AmbientGate : public QObject {
    Q_OBJECT
public:
    explicit AmbientGate(QObject *parent = nullptr);

    void setEnvironment(const BoardEnvironment &environment);
    const BoardEnvironment &environment() const { return m_environment; }

    // Evaluated on first use, so that a gate closed by its environment never reads (and so never
    // starts) the monitor.
    bool isOpen() const;

signals:
    // Emitted only when isOpen() changes.
    void openChanged(bool open);

private:
    void update();
    bool watch();

    BoardEnvironment m_environment;
    QPointer<AmbientMotionMonitor> m_watched;
    std::optional<bool> m_open;
};

} // namespace plinket
