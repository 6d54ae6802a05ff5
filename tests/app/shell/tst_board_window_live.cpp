// The board window as it runs, on a real X server with a window manager (Xvfb and openbox,
// started here) and the xcb platform with its OpenGL integration: what the X server holds of the
// window, read back from it, against a fresh picture of the same state, at moments over the
// curtains' breathing (first run, the editor curtained, the editor with city views); the note
// composer opening and closing over the window without making its native window anew, moving it
// or switching it to OpenGL; no paint while the window is minimised or covered, nor of the editor's
// empty layers while the curtains breathe beneath them; and no QPainter warning anywhere, from the
// first-run window through the join into the editor.
//
// The views run on a clock of the test's own, so each moment is one state: the test moves the
// clock a breath's frame at a time, lets the window paint as it would, and then compares.

#include "app/compose/note/NoteComposerCoordinator.h"
#include "app/compose/note/NoteComposerWebView.h"
#include "app/compose/note/NoteEditingOverlay.h"
#include "app/editor/BoardEditor.h"
#include "app/editor/BoardEditorView.h"
#include "app/editor/GhostLayer.h"
#include "app/editor/PictureLayer.h"
#include "app/model/BoardFeed.h"
#include "app/shell/BoardWindow.h"
#include "app/shell/FirstRunView.h"
#include "app/shell/OnboardingOverlay.h"
#include "app/together/CodeBoxes.h"
#include "app/together/JoinPanel.h"
#include "core/sync/QtWebSocketTransport.h"
#include "fakes/app/ShellModel.h"
#include "fakes/platform/FakeCityPhotographer.h"
#include "fakes/widgets/FakeViewClock.h"
#include "server/RoomTestSupport.h"
#include "support/ManagedDisplay.h"
#include "support/WindowPaints.h"
#include "widgets/background/LinenCurtain.h"
#include "widgets/background/WindowBackdrop.h"
#include "widgets/background/WindowPane.h"
#include "widgets/board/BoardView.h"
#include "widgets/cityview/CityRenderer.h"
#include "widgets/cityview/CityViewStore.h"
#include "widgets/support/BoardImageStore.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPainter>
#include <QScreen>
#include <QTest>
#include <QWindow>

#include <memory>
#include <vector>

#include <xcb/xcb.h>

using namespace plinket;
using namespace plinket::test;

namespace {

QString skipReason;
ManagedDisplay display;

// Every QPainter complaint of the run, whoever paints.
QStringList painterWarnings;
QtMessageHandler previousHandler = nullptr;
void watchPainters(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (message.startsWith(QLatin1String("QPainter::")) || message.contains(QLatin1String("Painter not active"))
        || message.contains(QLatin1String("Unbalanced save/restore")))
        painterWarnings << message;
    if (previousHandler)
        previousHandler(type, context, message);
}

// A street under a clear sky, with its depth: enough for a pane to show a photo.
CityRenderPhotograph street(QSize size)
{
    QImage color(size, QImage::Format_RGB32);
    QImage depth(size, QImage::Format_RGB32);
    {
        QPainter p(&color);
        QLinearGradient sky(0, 0, 0, size.height());
        sky.setColorAt(0, QColor(0x8d, 0xb8, 0xe0));
        sky.setColorAt(1, QColor(0xe6, 0xee, 0xf2));
        p.fillRect(color.rect(), sky);
        p.fillRect(QRect(0, size.height() * 2 / 3, size.width(), size.height() / 3), QColor(0x9a, 0x8c, 0x7e));
    }
    depth.fill(QColor(255, 255, 0));
    return CityRenderPhotograph{color, depth, {QStringLiteral("test")}, true};
}

Here place(double lat, double lon, const QString &label, const QString &tz)
{
    Here here;
    here.lat = lat;
    here.lon = lon;
    here.label = label;
    here.tz = tz;
    return here;
}

// Where the X server has a window (its client area, in root coordinates) and how large it is.
QRect serverGeometry(WId window)
{
    XConnection x;
    auto *geometry = xcb_get_geometry_reply(x.c, xcb_get_geometry(x.c, xcb_drawable_t(window)), nullptr);
    auto *at = xcb_translate_coordinates_reply(x.c, xcb_translate_coordinates(x.c, xcb_window_t(window), x.root, 0, 0),
                                               nullptr);
    QRect out;
    if (geometry && at)
        out = QRect(at->dst_x, at->dst_y, geometry->width, geometry->height);
    free(geometry);
    free(at);
    return out;
}

// The board window of a paired or unpaired model, on the test's clock, with city views whose
// photographs come at once.
struct Live {
    ShellModel s;
    FakeViewClock clock{Date::now()};
    BoardImageStore images;
    FakeCityPhotographer *photographer = nullptr;
    CityViewStore cityViews{[this] {
        CityViewStore::Dependencies deps;
        deps.clock = &clock;
        deps.renderers = [this](const QString &) {
            auto made = std::make_unique<FakeCityPhotographer>();
            made->preset = street(QSize(750, 850));
            photographer = made.get();
            return made;
        };
        deps.pageRoot = [] { return QStringLiteral("test"); };
        return deps;
    }()};
    std::unique_ptr<BoardFeed> feed;
    std::unique_ptr<BoardWindow> window;

    // `prepare` runs on the model's harness before the window is made.
    explicit Live(bool paired, const std::function<void(ShellModel &)> &prepare = {})
    {
        if (prepare)
            prepare(s);
        cityViews.setKeyProvider([]() -> QCoro::Task<std::optional<QString>> { co_return QStringLiteral("key"); });
        if (paired) {
            s.pair();
            s.welcome();
            s.m->setOnboarding(std::nullopt);
        }
        BoardSurfaceContext context;
        context.images = &images;
        context.cityViews = &cityViews;
        context.environment = [this] {
            BoardEnvironment e;
            e.clock = &clock;
            return e;
        };
        context.makeBackdrop = [] { return std::make_unique<WindowBackdrop>(); };
        feed = std::make_unique<BoardFeed>(s.m, context);
        window = std::make_unique<BoardWindow>(*s.m, *feed, [] {});
        window->move(10, 30);
        window->present();
    }

    // Both people placed, or nobody.
    void placeBoth(bool placed)
    {
        s.m->publishHere(placed ? std::optional(place(48.85, 2.35, QStringLiteral("paris"), QStringLiteral("Europe/Paris")))
                                : std::nullopt);
        ServerMessage::Presence partner;
        partner.from = PartnerID::b;
        if (placed)
            partner.here = place(40.71, -74.0, QStringLiteral("new york"), QStringLiteral("America/New_York"));
        s.h.deliver(partner);
    }

    // Lets the window show every change: paints and flushes run, the photographs land.
    static void settle(int ms = 60)
    {
        QElapsedTimer waited;
        waited.start();
        do
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        while (waited.elapsed() < ms);
    }

    // The clock moved by `seconds`, a breath's frame at a time, the window painting after each.
    void run(double seconds)
    {
        for (double t = 0; t < seconds; t += LinenCurtain::frameInterval) {
            clock.advance(LinenCurtain::frameInterval);
            QCoreApplication::processEvents();
        }
        settle();
    }

    // The content as the X server holds it, and as it paints afresh now, each at the screen's
    // pixels.
    std::pair<QImage, QImage> pictures() const
    {
        QWidget *content = window->content();
        const QPoint at = content->mapTo(window.get(), QPoint(0, 0));
        const QImage shown = window->screen()
                                 ->grabWindow(window->winId(), at.x(), at.y(), content->width(), content->height())
                                 .toImage()
                                 .convertToFormat(QImage::Format_RGB32);
        const qreal dpr = window->devicePixelRatioF();
        QImage fresh(content->size() * dpr, QImage::Format_RGB32);
        fresh.setDevicePixelRatio(dpr);
        fresh.fill(window->palette().window().color());
        content->render(&fresh);
        return {shown, fresh};
    }
};

// How a picture from the screen differs from a fresh one: pixels apart by more than antialiasing
// and rounding explain, and the longest run of them along a row.
struct Apart {
    int pixels = 0;
    int longestRun = 0;
    int row = -1; // where that run is
};
Apart apart(const QImage &shown, const QImage &fresh)
{
    Apart out;
    if (shown.size() != fresh.size()) {
        out.pixels = -1;
        return out;
    }
    constexpr int tolerance = 40;
    for (int y = 0; y < shown.height(); ++y) {
        const auto *a = reinterpret_cast<const QRgb *>(shown.constScanLine(y));
        const auto *b = reinterpret_cast<const QRgb *>(fresh.constScanLine(y));
        int run = 0;
        for (int x = 0; x < shown.width(); ++x) {
            const int d = std::max({qAbs(qRed(a[x]) - qRed(b[x])), qAbs(qGreen(a[x]) - qGreen(b[x])),
                                    qAbs(qBlue(a[x]) - qBlue(b[x]))});
            run = d > tolerance ? run + 1 : 0;
            out.pixels += d > tolerance;
            if (run > out.longestRun) {
                out.longestRun = run;
                out.row = y;
            }
        }
    }
    return out;
}

} // namespace

class TestBoardWindowLive : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        if (!skipReason.isEmpty())
            QSKIP(qPrintable(skipReason));
        previousHandler = qInstallMessageHandler(watchPainters);
    }
    void cleanupTestCase() { qInstallMessageHandler(previousHandler); }
    void init() { painterWarnings.clear(); }
    void cleanup() { QVERIFY2(painterWarnings.isEmpty(), qPrintable(painterWarnings.join(QLatin1Char('\n')))); }

    void theScreenShowsWhatTheWindowPaints_data();
    void theScreenShowsWhatTheWindowPaints();
    void theComposerLeavesTheWindowAsItWas();
    void noPaintsWhileOutOfSight_data();
    void noPaintsWhileOutOfSight();
    void emptyLayersStayOutOfTheBoardsRepaints();
    void fromTheJoinToTheEditor();
};

void TestBoardWindowLive::theScreenShowsWhatTheWindowPaints_data()
{
    QTest::addColumn<bool>("paired");
    QTest::addColumn<bool>("placed");
    QTest::newRow("first run, both curtains") << false << false;
    QTest::newRow("the editor, both curtains") << true << false;
    QTest::newRow("the editor, city views") << true << true;
}

void TestBoardWindowLive::theScreenShowsWhatTheWindowPaints()
{
    QFETCH(bool, paired);
    QFETCH(bool, placed);
    Live live(paired);
    QVERIFY(QTest::qWaitForWindowExposed(live.window.get()));
    if (paired)
        live.placeBoth(placed);
    // The window at rest: its first paints, any appearing motion, the photographs and composites.
    QTRY_VERIFY_WITH_TIMEOUT(!placed || [&] {
        auto &backdrop = static_cast<WindowBackdrop &>(live.window->boardView()->backdrop());
        return backdrop.pane(QStringLiteral("a")) && backdrop.pane(QStringLiteral("a"))->showsComposite()
               && backdrop.pane(QStringLiteral("b")) && backdrop.pane(QStringLiteral("b"))->showsComposite();
    }(), 20000);
    Live::settle(1500);
    // Moments over twelve seconds of the curtains' breath, each after the window painted what
    // the frames before it changed.
    for (int moment = 0; moment < 6; ++moment) {
        live.run(2);
        const auto [shown, fresh] = live.pictures();
        const Apart d = apart(shown, fresh);
        if (d.pixels != 0 && (d.longestRun > 24 || d.pixels > shown.width() * shown.height() / 2000)) {
            shown.save(QDir::temp().filePath(QStringLiteral("board-window-live-shown.png")));
            fresh.save(QDir::temp().filePath(QStringLiteral("board-window-live-fresh.png")));
        }
        QVERIFY2(d.pixels >= 0, "the screen's picture is not the window's size");
        QVERIFY2(d.longestRun <= 24,
                 qPrintable(QStringLiteral("at %1 s: a band of %2 pixels on row %3 differs from a fresh picture "
                                           "(both saved in the temporary folder)")
                                .arg((moment + 1) * 2)
                                .arg(d.longestRun)
                                .arg(d.row)));
        QVERIFY2(d.pixels <= shown.width() * shown.height() / 2000,
                 qPrintable(QStringLiteral("at %1 s: %2 pixels differ").arg((moment + 1) * 2).arg(d.pixels)));
    }
}

void TestBoardWindowLive::theComposerLeavesTheWindowAsItWas()
{
    Live live(true);
    QVERIFY(QTest::qWaitForWindowExposed(live.window.get()));
    live.placeBoth(false);
    Live::settle(1000);
    const WId id = live.window->winId();
    const QRect where = serverGeometry(id);
    QVERIFY(where.isValid());
    QCOMPARE(live.window->windowHandle()->surfaceType(), QSurface::RasterSurface);

    // A quick note, as the Board menu asks for one; the composer shows once the note is open.
    live.s.m->setQuickNoteText(std::nullopt);
    live.s.m->setQuickNoteRequest(live.s.m->quickNoteRequest() + 1);
    BoardEditorView *editor = live.window->editor();
    QVERIFY(editor);
    QTRY_VERIFY(editor->noteOverlay());
    live.run(1);
    NoteEditingOverlay *overlay = editor->noteOverlay();
    QVERIFY(overlay && overlay->composer());
    // Where the web engine does not bring the page up, only what needs the page goes unchecked.
    const bool loaded = QTest::qWaitFor([&] { return overlay->composer()->coordinator().isLoaded(); }, 60000);
    Live::settle(300);
    // The page stands over the open note, in a native window of its own.
    NoteComposerWebView *page = overlay->composer();
    QVERIFY(page->isVisible());
    QVERIFY(page->window() != live.window.get());
    const QRect face = serverGeometry(page->window()->winId());
    const double side = NoteEditingOverlay::side * NoteEditingOverlay::writingScale(overlay->session());
    const QPoint centre = overlay->mapToGlobal(QPointF(overlay->width() / 2.0, overlay->height() / 2.0).toPoint());
    QVERIFY2((face.center() - centre).manhattanLength() <= 2,
             qPrintable(QStringLiteral("the page's centre %1,%2 is not the open note's %3,%4")
                            .arg(face.center().x())
                            .arg(face.center().y())
                            .arg(centre.x())
                            .arg(centre.y())));
    QVERIFY(std::abs(face.width() - side) <= 1);
    // The keys go to the page.
    QTRY_COMPARE(QGuiApplication::focusWindow(), page->window()->windowHandle());
    if (loaded)
        QVERIFY(page->hasFocus() || (page->focusProxy() && page->focusProxy()->hasFocus()));
    QCOMPARE(live.window->winId(), id);
    QCOMPARE(live.window->windowHandle()->surfaceType(), QSurface::RasterSurface);
    QCOMPARE(serverGeometry(id), where);

    editor->editor().requestCloseEditor(false);
    live.run(1);
    QTRY_VERIFY(!editor->noteOverlay());
    Live::settle(300);
    // The keys are the board window's again.
    QTRY_COMPARE(QGuiApplication::focusWindow(), live.window->windowHandle());
    QCOMPARE(live.window->winId(), id);
    QCOMPARE(live.window->windowHandle()->surfaceType(), QSurface::RasterSurface);
    QCOMPARE(serverGeometry(id), where);
    if (!loaded)
        QSKIP("the web engine did not bring up the composer's page here: the keys' way into it went unchecked");
}

void TestBoardWindowLive::noPaintsWhileOutOfSight_data()
{
    QTest::addColumn<bool>("minimised");
    QTest::newRow("minimised") << true;
    QTest::newRow("covered by another window") << false;
}

void TestBoardWindowLive::noPaintsWhileOutOfSight()
{
    QFETCH(bool, minimised);
    Live live(true);
    QVERIFY(QTest::qWaitForWindowExposed(live.window.get()));
    live.placeBoth(false);
    Live::settle(1000);
    QWidget *focused = live.window->focusWidget();
    QVERIFY(focused && live.window->content()->isAncestorOf(focused));
    QWidget cover;
    if (minimised) {
        live.window->showMinimized();
        QTRY_VERIFY(!live.window->windowHandle()->isExposed());
    } else {
        cover.setWindowTitle(QStringLiteral("cover"));
        cover.setGeometry(live.window->frameGeometry().adjusted(-40, -40, 40, 40));
        cover.show();
        QVERIFY(QTest::qWaitForWindowExposed(&cover));
    }
    Live::settle(500);
    WindowPaints counter(live.window.get());
    // The curtains would breathe, the minute would tick.
    live.run(8);
    QCOMPARE(counter.paints, 0);

    // Back in sight, the window shows what it paints, and the board has the keys again.
    if (minimised)
        live.window->showNormal();
    else
        cover.hide();
    QTRY_VERIFY(live.window->windowHandle()->isExposed() && live.window->content()->isVisible());
    live.run(1);
    const auto [shown, fresh] = live.pictures();
    const Apart d = apart(shown, fresh);
    QVERIFY2(d.pixels >= 0 && d.pixels <= shown.width() * shown.height() / 2000,
             qPrintable(QStringLiteral("%1 pixels differ").arg(d.pixels)));
    QCOMPARE(live.window->focusWidget(), focused);
}

// The paints one widget gets.
class PaintCount final : public QObject {
public:
    explicit PaintCount(QWidget *widget) { widget->installEventFilter(this); }
    int paints = 0;
    bool eventFilter(QObject *, QEvent *event) override
    {
        paints += event->type() == QEvent::Paint;
        return false;
    }
};

// The editor's layers over the whole board (the note's, the tray's ghost's, the picture choice's)
// hold nothing at rest: they take no part in the board's repaints while the curtains breathe.
void TestBoardWindowLive::emptyLayersStayOutOfTheBoardsRepaints()
{
    Live live(true);
    QVERIFY(QTest::qWaitForWindowExposed(live.window.get()));
    live.placeBoth(false);
    Live::settle(1000);
    BoardEditorView *editor = live.window->editor();
    QVERIFY(editor);
    PaintCount board(live.window->boardView()->viewport());
    std::vector<std::pair<QWidget *, std::unique_ptr<PaintCount>>> layers;
    for (QWidget *layer : {editor->noteLayer(), static_cast<QWidget *>(editor->ghostLayer()),
                           static_cast<QWidget *>(editor->pictureLayer())})
        layers.emplace_back(layer, std::make_unique<PaintCount>(layer));
    live.run(4);
    QVERIFY2(board.paints > 0, "the curtains did not breathe");
    for (const auto &[layer, count] : layers)
        QVERIFY2(count->paints == 0, qPrintable(QStringLiteral("%1 was painted %2 times over %3 paints of the board")
                                                    .arg(layer->objectName())
                                                    .arg(count->paints)
                                                    .arg(board.paints)));
}

// The second person's way in, as a person takes it: the first-run window, their six digits typed
// into the code boxes, the room's answer, the editor with the onboarding over it. Nothing on the way
// makes a painter complain (the test's cleanup says so).
void TestBoardWindowLive::fromTheJoinToTheEditor()
{
    RoomFixture room;
    const Member first = room.createCouple(QStringLiteral("device-ada"), QStringLiteral("Ada"));
    const HttpResult minted = room.http().post(QStringLiteral("/couples/%1/codes").arg(first.coupleId), Json::object(),
                                               first.token);
    QVERIFY2(minted.status / 100 == 2, qPrintable(QString::number(minted.status)));
    const QString code = QString::fromStdString(minted.json().value("code", std::string()));
    QCOMPARE(code.size(), 6);

    Live live(false, [&room](ShellModel &s) {
        s.h.settings->setValue(QStringLiteral("serverURL"), room.url().toString());
        s.h.socketTransport = std::make_shared<QtWebSocketTransport>();
        s.m = &s.h.build();
        s.m->setMyDisplayName(QStringLiteral("Bo"));
    });
    QVERIFY(QTest::qWaitForWindowActive(live.window.get()));
    Live::settle(800);
    live.window->firstRun()->openJoin();
    Live::settle(800);
    JoinPanel *panel = live.window->firstRun()->joinPanel();
    QVERIFY(panel && panel->boxes());
    panel->boxes()->setFocus();
    QTest::keyClicks(panel->boxes(), code);
    QTRY_VERIFY_WITH_TIMEOUT(live.s.m->token().has_value(), 20000);
    QTRY_VERIFY(live.window->editor() && live.window->editor()->isVisible());
    QVERIFY(live.window->onboarding());
    // The swap's motion, the welcome card and the board as the room sends it.
    for (int i = 0; i < 20; ++i) {
        live.run(0.1);
        Live::settle(50);
    }
    QVERIFY(!live.window->firstRun());
}

int main(int argc, char **argv)
{
    skipReason = display.start(QStringLiteral("1600x1000x24"));
    qputenv("QT_QPA_PLATFORM", "xcb");
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    CityRenderer::prepareWebEngine();
    int result = 0;
    {
        QApplication app(argc, argv);
        TestBoardWindowLive test;
        result = QTest::qExec(&test, argc, argv);
    }
    display.stop();
    return result;
}

#include "tst_board_window_live.moc"
