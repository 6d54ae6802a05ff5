// The whole board: the full 60-item board in the editor and on a desktop-sized view, by day and by
// night at this computer's person's place.

#include "Gallery.h"

#include "../../bench/BenchBoards.h"

#include "board/BoardView.h"
#include "board/ItemLayer.h"

#include <QPainter>

using namespace plinket;

namespace {

BoardPresence presence()
{
    BoardPresence out;
    out.me = PartnerID::a;
    out.names = {{PartnerID::a, QStringLiteral("ada")}, {PartnerID::b, QStringLiteral("bo")}};
    out.online = {PartnerID::a, PartnerID::b};
    Here paris;
    paris.lat = 48.85;
    paris.lon = 2.35;
    paris.label = QStringLiteral("paris");
    paris.tz = QStringLiteral("Europe/Paris");
    out.here[PartnerID::a] = paris;
    return out;
}

QImage board(BoardMode mode, QSize size, Date at)
{
    gallery::StillClock clock(at);
    BoardView view;
    view.setAttribute(Qt::WA_DontShowOnScreen);
    BoardEnvironment environment;
    environment.clock = &clock;
    environment.ambientEnabled = false;
    environment.timeZone = QTimeZone::utc();
    view.setEnvironment(environment);
    view.resize(size);
    view.show();
    Board full = bench::maximalBoard();
    full.threadTiedAt.reset();
    view.setInputs(full, presence(), mode, {}, BoardCallbacks::inert(), QStringLiteral("couple"));
    for (const QUuid &id : view.drawOrder())
        view.layer(id)->finishMotion();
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
    sink.write(QStringLiteral("editor-night"), board(BoardMode::editor, QSize(1000, 625), night));
    sink.write(QStringLiteral("desktop-day"), board(BoardMode::desktop, QSize(1440, 900), day));
    sink.write(QStringLiteral("desktop-night"), board(BoardMode::desktop, QSize(1440, 900), night));
});

} // namespace
