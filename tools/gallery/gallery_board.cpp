// The whole board: the full 60-item board in the editor and on a desktop-sized view, by day and by
// night at this computer's person's place, over the painted window with stub city views; and the
// editor with this computer's side curtained, its "open my window" button live over the window.

#include "Gallery.h"

#include "../../bench/BenchBoards.h"
#include "../../bench/BenchCityViews.h"

#include "widgets/background/WindowBackdrop.h"
#include "widgets/background/WindowPane.h"
#include "widgets/board/BoardView.h"
#include "widgets/board/ItemLayer.h"
#include "platform/desktopsignals/ScreenSleepSource.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPainter>

using namespace plinket;

namespace {

Here place(QString label, double lat, double lon, QString tz, Date at)
{
    Here here;
    here.lat = lat;
    here.lon = lon;
    here.label = std::move(label);
    here.tz = std::move(tz);
    here.sampledAt = at;
    Weather clear;
    clear.tempC = 21;
    clear.code = 0;
    clear.sampledAt = at;
    here.weather = clear;
    return here;
}

// Both people placed, or only the partner (this computer's side closed).
BoardPresence presence(Date at, bool mePlaced)
{
    BoardPresence out;
    out.me = PartnerID::a;
    out.names = {{PartnerID::a, QStringLiteral("ada")}, {PartnerID::b, QStringLiteral("bo")}};
    out.online = {PartnerID::a, PartnerID::b};
    out.paired = {PartnerID::a, PartnerID::b};
    if (mePlaced)
        out.here[PartnerID::a] = place(QStringLiteral("paris"), 48.85, 2.35, QStringLiteral("Europe/Paris"), at);
    out.here[PartnerID::b] = place(QStringLiteral("new york"), 40.71, -74.0, QStringLiteral("America/New_York"), at);
    return out;
}

QImage board(BoardMode mode, QSize size, Date at, bool mePlaced = true, bool items = true)
{
    gallery::StillClock clock(at);
    NullScreenSleepSource sleep;
    auto cityViews = bench::stubCityViews(&clock, &sleep);
    BoardEnvironment environment;
    environment.clock = &clock;
    environment.ambientEnabled = false;
    environment.timeZone = QTimeZone::utc();
    environment.cityViews = cityViews.get();
    BoardView view(std::make_unique<WindowBackdrop>(environment, WindowBackdrop::Dependencies{nullptr, &sleep}));
    view.setAttribute(Qt::WA_DontShowOnScreen);
    view.setEnvironment(environment);
    view.resize(size);
    view.show();
    Board full = items ? bench::maximalBoard() : Board{};
    full.threadTiedAt.reset();
    view.setInputs(full, presence(at, mePlaced), mode, {}, BoardCallbacks::inert(), QStringLiteral("couple"));
    for (const QUuid &id : view.drawOrder())
        view.layer(id)->finishMotion();
    // The stub photographs and the panes' composites arrive on the event loop.
    auto &backdrop = static_cast<WindowBackdrop &>(view.backdrop());
    auto panesReady = [&] {
        for (const char *id : {"a", "b", "whole"})
            if (WindowPane *pane = backdrop.pane(QString::fromLatin1(id)); pane && !pane->showsComposite())
                return false;
        return true;
    };
    QElapsedTimer waited;
    waited.start();
    while (!panesReady() && waited.elapsed() < 10'000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    QImage image = gallery::canvas(QSizeF(size));
    QPainter painter(&image);
    view.paintBoard(painter);
    return image;
}

// Midsummer, 12:00 and 24:00 UTC: about noon and midnight in Paris.
const Date day(1'687'348'800);
const Date night(day.seconds + 12 * 3600);

const bool registered = gallery::add(QStringLiteral("boardview"), [](gallery::Sink &sink) {
    sink.write(QStringLiteral("editor-day"), board(BoardMode::editor, QSize(1000, 625), day));
    sink.write(QStringLiteral("editor-curtained"), board(BoardMode::editor, QSize(1000, 625), day, false, false));
    sink.write(QStringLiteral("editor-night"), board(BoardMode::editor, QSize(1000, 625), night));
    sink.write(QStringLiteral("desktop-day"), board(BoardMode::desktop, QSize(1440, 900), day));
    sink.write(QStringLiteral("desktop-night"), board(BoardMode::desktop, QSize(1440, 900), night));
});

} // namespace
