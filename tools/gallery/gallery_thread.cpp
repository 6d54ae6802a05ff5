// The red thread over the full board in the editor, 1, 2, 4 and 6.1 s after the tie (line partly
// drawn; the bow there; all of it; half faded), and on a desktop-sized board at 2 s; and the
// small window a check for updates opens on this system.

#include "Gallery.h"
#include "GalleryBoard.h"

#include "../../bench/BenchBoards.h"
#include "../../bench/BenchCityViews.h"

#include "app/services/update/SystemUpdatesWindow.h"
#include "platform/desktopsignals/ScreenSleepSource.h"

#include <QPainter>

using namespace plinket;

namespace {

// Midsummer noon in Paris, the hour the board pictures use.
const Date at(1'687'348'800);

BoardPresence presence()
{
    BoardPresence out;
    out.me = PartnerID::a;
    out.names = {{PartnerID::a, QStringLiteral("ada")}, {PartnerID::b, QStringLiteral("bo")}};
    out.online = {PartnerID::a, PartnerID::b};
    out.paired = {PartnerID::a, PartnerID::b};
    return out;
}

QImage tied(double secondsAgo, BoardMode mode, QSize size)
{
    gallery::StillClock clock(at);
    NullScreenSleepSource sleep;
    auto cityViews = bench::stubCityViews(&clock, &sleep);
    Board board = bench::maximalBoard();
    board.threadTiedAt = Date(at.seconds - secondsAgo);
    return gallery::boardPicture({board, presence(), mode, size, &clock, &sleep, cityViews.get(), nullptr});
}

QImage updatesWindow()
{
    SystemUpdatesWindow window;
    window.setAttribute(Qt::WA_DontShowOnScreen);
    window.show();
    QImage image = gallery::canvas(QSizeF(window.size()));
    window.render(&image);
    return image;
}

const bool registered = gallery::add(QStringLiteral("redthread"), [](gallery::Sink &sink) {
    const QSize editor(1000, 625), desktop(1440, 900);
    sink.write(QStringLiteral("editor-1s"), tied(1, BoardMode::editor, editor));
    sink.write(QStringLiteral("editor-2s"), tied(2, BoardMode::editor, editor));
    sink.write(QStringLiteral("editor-4s"), tied(4, BoardMode::editor, editor));
    sink.write(QStringLiteral("editor-6.1s"), tied(6.1, BoardMode::editor, editor));
    sink.write(QStringLiteral("desktop-2s"), tied(2, BoardMode::desktop, desktop));
});

const bool registeredUpdater = gallery::add(QStringLiteral("updater"), [](gallery::Sink &sink) {
    sink.write(QStringLiteral("system-packages"), updatesWindow());
});

} // namespace
