// bench-needs: plinket_app
// The board window at rest on an X server of its own (Xvfb with openbox, the xcb platform, Mesa's
// software renderer for whatever asks for OpenGL), as a person leaves it: paired, the bench board
// put up, the window shown at 1240 × 820 points, stub city views, no network. The CPU time per
// second of wall time (`% of one core`) over each run, by the program's own clock (every thread):
//   window_idle_cpu_percent            both panes with city views
//   window_curtain_cpu_percent         both panes curtained (nobody placed), the curtains breathing
//   after_composer_idle_cpu_percent    the same two once the note composer has opened and closed
//   after_composer_curtain_cpu_percent
//   window_live_cards_cpu_percent      the same two with the live-cards board (a countdown and a
//   window_live_cards_curtain_cpu_percent  pomodoro block that tick every second, still records)
//   minimised_cpu_percent              the window minimised, the desktop board on (city views, its motion running)
//   paints_while_minimised             paint events the window's widgets got meanwhile
// Then the floors, measured in the same run: the desktop board alone (the window closed) with city
// views and with both curtains breathing. Last line: the window's curtain figure over the desktop
// board's. With PLINKET_BENCH_EVENTS set, each run's paints and timers per second go to stderr.
// Arguments: seconds per run (default 60), then the scale (1 or 2; default 1), which
// shows the window at that many device pixels per point.

#include "BenchBoards.h"
#include "BenchCityViews.h"
#include "BenchDisplay.h"
#include "BenchPairedModel.h"
#include "EventCensus.h"

#include "app/compose/note/NoteComposerWebView.h"
#include "app/compose/note/NoteComposerCoordinator.h"
#include "app/compose/note/NoteEditingOverlay.h"
#include "app/editor/BoardEditor.h"
#include "app/editor/BoardEditorView.h"
#include "app/editor/PresencePill.h"
#include "app/model/AppModel.h"
#include "app/model/BoardFeed.h"
#include "app/model/EditorModel.h"
#include "app/shell/Backends.h"
#include "app/shell/BoardWindow.h"
#include "app/shell/DesktopBoardRoot.h"
#include "app/shell/ImageWiring.h"
#include "core/sync/QtWebSocketTransport.h"
#include "platform/desktopsignals/SystemSleepSource.h"
#include "platform/desktopwindows/DesktopWindowPlatform.h"
#include "platform/keyring/SecretStore.h"
#include "support/WindowPaints.h"
#include "widgets/background/WindowBackdrop.h"
#include "widgets/background/WindowPane.h"
#include "widgets/board/BoardView.h"
#include "widgets/desktop/ScreenList.h"
#include "widgets/desktop/WallpaperController.h"
#include "widgets/support/BoardImageStore.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QNetworkAccessManager>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>
#include <QWindow>

#include <sys/resource.h>

#include <cstdio>

using namespace plinket;
using namespace plinket::bench;

namespace {

double cpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
           + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// CPU seconds per wall second over `seconds` of the event loop, in % of one core.
double cpuPercent(double seconds)
{
    const double cpu = cpuSeconds();
    QElapsedTimer wall;
    wall.start();
    runFor(seconds);
    return 100 * (cpuSeconds() - cpu) / (double(wall.elapsed()) / 1000);
}

Here place(const QString &label, double lat, double lon, const QString &tz)
{
    Weather clear;
    clear.tempC = 21;
    clear.code = 0;
    clear.sampledAt = Date::now();
    Here here;
    here.lat = lat;
    here.lon = lon;
    here.label = label;
    here.tz = tz;
    here.sampledAt = Date::now();
    here.weather = clear;
    return here;
}

// Both people placed (each pane a city view), or nobody (both panes curtained).
void placeBoth(AppModel &model, bool placed)
{
    model.publishHere(placed ? std::optional(place(QStringLiteral("paris"), 48.85, 2.35, QStringLiteral("Europe/Paris")))
                             : std::nullopt);
    ServerMessage::Presence partner;
    partner.from = PartnerID::b;
    if (placed)
        partner.here = place(QStringLiteral("new york"), 40.71, -74.0, QStringLiteral("America/New_York"));
    model.handle(ServerMessage(partner));
}

// Until every pane of the view shows its composite, or a curtain hangs in each place.
bool windowSettled(BoardView *view)
{
    if (!view)
        return false;
    auto &backdrop = static_cast<WindowBackdrop &>(view->backdrop());
    for (const char *id : {"a", "b", "whole"})
        if (WindowPane *pane = backdrop.pane(QString::fromLatin1(id)); pane && !pane->showsComposite())
            return false;
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    // Each figure as soon as it is measured, also into a pipe or a file.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    const double seconds = argc > 1 ? std::max(4.0, QByteArray(argv[1]).toDouble()) : 60.0;
    const int scale = argc > 2 && QByteArray(argv[2]).toInt() == 2 ? 2 : 1;
    test::ManagedDisplay display;
    if (!startBenchDisplay(display, scale))
        return 1;
    QApplication app(argc, argv);
    std::printf("scale: %d, seconds per run: %.0f\n", scale, seconds);

    PairedBenchModel paired;
    AppModel &model = *paired.model;
    const auto welcomeWith = [&paired](Board board) { paired.welcomeWith(std::move(board)); };
    welcomeWith(maximalBoard());
    placeBoth(model, true);

    BenchBoardWindow shown(model);
    if (!shown.up)
        return 1;
    BoardFeed &feed = *shown.feed;
    BoardWindow &window = *shown.window;
    std::printf("the window paints through: %s\n",
                window.windowHandle()->surfaceType() == QSurface::RasterSurface ? "the raster engine" : "OpenGL");
    test::WindowPaints counter(&window);

    const auto settle = [&](bool placed) {
        placeBoth(model, placed);
        waitUntil([&] { return windowSettled(window.boardView()); }, 60);
        runFor(3);
    };
    std::unique_ptr<EventCensus> census;
    if (qEnvironmentVariableIsSet("PLINKET_BENCH_EVENTS"))
        census = std::make_unique<EventCensus>();
    // A run's figure, and with the census what woke the program meanwhile.
    const auto run = [&](const char *name) {
        if (census)
            census->reset();
        const double percent = cpuPercent(seconds);
        if (census)
            census->report(name, seconds);
        return percent;
    };
    const auto measure = [&](const char *name) { figure(name, run(name), "% of one core"); };

    // The room is a closed port: once, a few seconds in, the pill says it is reconnecting. A window
    // at rest is one past that change.
    runFor(PresencePill::reconnectSeconds + 1);
    settle(true);
    measure("window_idle_cpu_percent");
    settle(false);
    const double windowCurtain = run("window_curtain_cpu_percent");
    figure("window_curtain_cpu_percent", windowCurtain, "% of one core");

    // A quick note, as the menu opens one: the composer's page loads, then Escape cancels it.
    const WId before = window.winId();
    model.setQuickNoteText(std::nullopt);
    model.setQuickNoteRequest(model.quickNoteRequest() + 1);
    BoardEditorView *editor = window.editor();
    const bool loaded = editor && waitUntil([&] {
        NoteEditingOverlay *overlay = editor->noteOverlay();
        return overlay && overlay->composer() && overlay->composer()->coordinator().isLoaded();
    }, 60);
    std::printf("the composer %s\n", loaded ? "loaded its page" : "did not load its page");
    if (editor)
        editor->editor().requestCloseEditor(false);
    waitUntil([&] { return editor && !editor->noteOverlay(); }, 10);
    std::printf("the window's native window %s\n", window.winId() == before ? "stayed" : "was made anew");
    std::printf("the window paints through: %s\n",
                window.windowHandle()->surfaceType() == QSurface::RasterSurface ? "the raster engine" : "OpenGL");
    settle(true);
    measure("after_composer_idle_cpu_percent");
    settle(false);
    measure("after_composer_curtain_cpu_percent");

    // A board whose countdown and pomodoro block tick every second, the records still; then the
    // bench board again.
    welcomeWith(liveCardsBoard(Date::now()));
    settle(true);
    measure("window_live_cards_cpu_percent");
    settle(false);
    measure("window_live_cards_curtain_cpu_percent");
    welcomeWith(maximalBoard());

    // The desktop board on, the window minimised. As the setting that puts it there does, it
    // runs its motion: the floor's curtains breathe as the window's do.
    model.setShowsBoardOnDesktop(true);
    QtScreenList screens;
    const auto platform = DesktopWindowPlatform::create();
    NullSystemSleepSource systemSleep;
    WallpaperController wallpaper(DesktopBoardRoot::builder(&feed), screens, *platform, systemSleep, nullptr);
    wallpaper.setEnabled(true);
    settle(true);
    window.showMinimized();
    runFor(3);
    counter.paints = 0;
    measure("minimised_cpu_percent");
    figure("paints_while_minimised", counter.paints, "paints");

    // The floors: the desktop board alone.
    window.showNormal();
    runFor(1);
    window.hide();
    settle(true);
    const double desktopIdle = run("desktop_idle_cpu_percent");
    figure("desktop_idle_cpu_percent", desktopIdle, "% of one core");
    settle(false);
    const double desktopCurtain = run("desktop_curtain_cpu_percent");
    figure("desktop_curtain_cpu_percent", desktopCurtain, "% of one core");
    wallpaper.setEnabled(false);
    std::printf("ratio: %.3f\n", desktopCurtain > 0 ? windowCurtain / desktopCurtain : 0.0);
    return 0;
}
