// The whole board: the full 60-item board in the editor and on a desktop-sized view, by day and by
// night at this computer's person's place, over the painted window with stub city views; and the
// editor with this computer's side curtained, its "open my window" button live over the window and
// under a note pinned over it.

#include "Gallery.h"
#include "GalleryBoard.h"

#include "../../bench/BenchBoards.h"
#include "../../bench/BenchCityViews.h"

#include "widgets/background/WindowBackdrop.h"
#include "widgets/background/WindowFrame.h"
#include "widgets/background/WindowPane.h"
#include "widgets/board/BoardView.h"
#include "widgets/board/ItemLayer.h"
#include "widgets/support/BoardImageStore.h"
#include "widgets/support/RenderExecutor.h"
#include "widgets/support/ShaderLibrary.h"
#include "platform/desktopsignals/ScreenSleepSource.h"

#include <QCoreApplication>
#include <QDir>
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

// The pictures of every print and sticker on the board, come: a board at rest shows them, not the
// grey of a picture still on its way.
std::unique_ptr<BoardImageStore> picturesOf(const Board &board)
{
    auto store = std::make_unique<BoardImageStore>();
    const QDir fixtures(QStringLiteral(PLINKET_GALLERY_FIXTURES));
    const QImage print(fixtures.filePath(QStringLiteral("print-lake.jpg")));
    const QImage sticker(fixtures.filePath(QStringLiteral("sticker-sun.png")));
    for (const BoardItem &item : board.items) {
        if (const PhotoPayload *photo = item.payload.photo())
            store->setMedia(print, photo->mediaId);
        else if (const StickerPayload *cutOut = item.payload.sticker())
            store->setMedia(sticker, cutOut->mediaId);
    }
    return store;
}

QImage board(BoardMode mode, QSize size, Date at, bool mePlaced, Board shown)
{
    gallery::StillClock clock(at);
    NullScreenSleepSource sleep;
    auto cityViews = bench::stubCityViews(&clock, &sleep);
    shown.threadTiedAt.reset();
    const std::unique_ptr<BoardImageStore> pictures = picturesOf(shown);
    return gallery::boardPicture({shown, presence(at, mePlaced), mode, size, &clock, &sleep, cityViews.get(), pictures.get()});
}

QImage board(BoardMode mode, QSize size, Date at, bool mePlaced = true, bool items = true)
{
    return board(mode, size, at, mePlaced, items ? bench::maximalBoard() : Board{});
}

// One note of the full board, pinned half over the curtain's "open my window".
Board aNoteOverTheButton()
{
    Board out;
    for (const BoardItem &item : bench::maximalBoard().items)
        if (item.payload.note()) {
            BoardItem note = item;
            note.center = QPointF(520, 600);
            note.rotationDegrees = 4;
            out.items.push_back(note);
            break;
        }
    return out;
}

// Midsummer, 12:00 and 24:00 UTC: about noon and midnight in Paris.
const Date day(1'687'348'800);
const Date night(day.seconds + 12 * 3600);

const bool registered = gallery::add(QStringLiteral("boardview"), [](gallery::Sink &sink) {
    sink.write(QStringLiteral("editor-day"), board(BoardMode::editor, QSize(1000, 625), day));
    sink.write(QStringLiteral("editor-curtained"), board(BoardMode::editor, QSize(1000, 625), day, false, false));
    // The curtain, its words and its button lie behind the items.
    sink.write(QStringLiteral("editor-curtained-under-a-note"),
               board(BoardMode::editor, QSize(1000, 625), day, false, aNoteOverTheButton()));
    sink.write(QStringLiteral("editor-night"), board(BoardMode::editor, QSize(1000, 625), night));
    sink.write(QStringLiteral("desktop-day"), board(BoardMode::desktop, QSize(1440, 900), day));
    sink.write(QStringLiteral("desktop-night"), board(BoardMode::desktop, QSize(1440, 900), night));
});

} // namespace

namespace plinket::gallery {

namespace {

// Renders at once on the gallery's thread and hands the picture over on the next turn of the
// event loop, as the pool would; the gallery knows when nothing is left to come.
class InlineExecutor final : public RenderExecutor {
public:
    void run(std::function<QImage()> job, QObject *context, std::function<void(QImage)> done) override
    {
        QImage image = job();
        ++pending;
        QMetaObject::invokeMethod(
            context,
            [this, image = std::move(image), done = std::move(done)] {
                --pending;
                done(image);
            },
            Qt::QueuedConnection);
    }
    int pending = 0;
};

} // namespace

QImage boardPicture(const BoardShot &shot)
{
    InlineExecutor executor;
    BoardEnvironment environment;
    environment.clock = shot.clock;
    environment.ambientEnabled = false;
    environment.timeZone = QTimeZone::utc();
    environment.cityViews = shot.cityViews;
    environment.boardImages = shot.images;
    BoardView view(std::make_unique<WindowBackdrop>(environment, WindowBackdrop::Dependencies{&executor, shot.sleep}));
    view.setAttribute(Qt::WA_DontShowOnScreen);
    view.setEnvironment(environment);
    view.resize(shot.size);
    view.show();
    view.setInputs(shot.board, shot.presence, shot.mode, {}, BoardCallbacks::inert(), QStringLiteral("couple"));
    for (const QUuid &id : view.drawOrder())
        view.layer(id)->finishMotion();
    // One paint at the picture's scale tells the window its pixels; the photographs, the panes'
    // composites and the frame for that scale arrive on the event loop.
    {
        QImage scratch = canvas(QSizeF(shot.size));
        QPainter painter(&scratch);
        view.paintBoard(painter);
    }
    auto &backdrop = static_cast<WindowBackdrop &>(view.backdrop());
    auto ready = [&] {
        for (const char *id : {"a", "b", "whole"})
            if (WindowPane *pane = backdrop.pane(QString::fromLatin1(id)); pane && !pane->showsComposite())
                return false;
        const WindowFrame *frame = backdrop.frame();
        return executor.pending == 0
               && (!ShaderLibrary::hasShaders() || (frame->frameImage() && frame->frameImage()->id == frame->currentKey()));
    };
    QElapsedTimer waited;
    waited.start();
    while (!ready() && waited.elapsed() < 20'000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    // A photo that came fades in over the waiting sky, and its credit line over the old one: a
    // still shows where the fades end.
    for (const char *id : {"a", "b", "whole"})
        if (WindowPane *pane = backdrop.pane(QString::fromLatin1(id)))
            for (AnimatedValue *fade : {&pane->fade(), &pane->creditFade()})
                if (fade->isMoving())
                    fade->animation().setCurrentTime(fade->animation().duration());
    QCoreApplication::processEvents();
    QImage image = canvas(QSizeF(shot.size));
    QPainter painter(&image);
    view.paintBoard(painter);
    return image;
}

} // namespace plinket::gallery
