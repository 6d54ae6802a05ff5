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
//
// Writing a note is driven as a person does it, through XTest, so that the window manager sees the
// clicks and keys as theirs: whatever the person clicks or where they come back from, every key
// lands in the note's page, and nothing of the note leaves this computer until it is sent.

#include "app/compose/note/ComposerWindow.h"
#include "app/compose/note/FormatBar.h"
#include "app/compose/note/NoteComposerCoordinator.h"
#include "app/compose/note/NoteComposerWebView.h"
#include "app/compose/note/NoteControls.h"
#include "app/compose/note/NoteEditingOverlay.h"
#include "app/compose/tray/TrayHandle.h"
#include "app/compose/tray/WidgetTray.h"
#include "app/editor/BoardEditor.h"
#include "app/editor/BoardEditorView.h"
#include "app/editor/EditorFooter.h"
#include "app/editor/GhostLayer.h"
#include "app/editor/PictureLayer.h"
#include "app/model/BoardFeed.h"
#include "app/model/EditorModel.h"
#include "app/shell/AppController.h"
#include "app/shell/BoardWindow.h"
#include "app/shell/FirstRunView.h"
#include "app/shell/OnboardingOverlay.h"
#include "app/together/CodeBoxes.h"
#include "app/together/JoinPanel.h"
#include "core/board/Board.h"
#include "core/sync/QtWebSocketTransport.h"
#include "design/DesignPaper.h"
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
#include <QWebEnginePage>
#include <QWindow>

#include <csignal>
#include <dlfcn.h>
#include <memory>
#include <vector>

#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>
#include <xcb/xtest.h>

using namespace plinket;
using namespace plinket::test;

namespace {

QString skipReason;
ManagedDisplay display;

// Every QPainter complaint of the run, whoever paints.
QStringList painterWarnings;
QtMessageHandler previousHandler = nullptr;
// How many times a window that takes no activation was asked to become active.
int refusedActivations = 0;
void watchPainters(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (message.contains(QLatin1String("requestActivate() called for")))
        ++refusedActivations;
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

    // The clock kept with real time, as a person's clock goes, until `done`; false when `ms`
    // went by first.
    template <typename Done>
    bool followRealTime(Done done, int ms = 20000)
    {
        QElapsedTimer waited;
        waited.start();
        qint64 last = 0;
        while (!done()) {
            if (waited.elapsed() > ms)
                return false;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            const qint64 now = waited.elapsed();
            clock.advance(double(now - last) / 1000);
            last = now;
        }
        return true;
    }

    // Runs the clock on a little at a time until `done` (the note's motions run on it, its page
    // loads in real time); false when `ms` went by first.
    template <typename Done>
    bool runUntil(Done done, int ms = 20000)
    {
        QElapsedTimer waited;
        waited.start();
        while (!done()) {
            if (waited.elapsed() > ms)
                return false;
            run(0.1);
        }
        return true;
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

// Somebody at this computer: their keys and clicks through XTest on a connection of the test's
// own, and a taskbar's requests to the window manager, which it takes as theirs.
struct Person {
    XConnection x;
    xcb_key_symbols_t *symbols = xcb_key_symbols_alloc(x.c);

    Person() = default;
    Person(const Person &) = delete;
    Person &operator=(const Person &) = delete;
    ~Person() { xcb_key_symbols_free(symbols); }

    static constexpr xcb_keysym_t controlKey = 0xffe3, returnKey = 0xff0d, escapeKey = 0xff1b;

    void key(uint8_t type, xcb_keysym_t sym)
    {
        xcb_keycode_t *codes = xcb_key_symbols_get_keycode(symbols, sym);
        xcb_test_fake_input(x.c, type, codes ? codes[0] : 0, XCB_CURRENT_TIME, x.root, 0, 0, 0);
        free(codes);
    }
    // Lower-case letters, digits and spaces, whose keysyms are their own codes.
    void type(const QString &text)
    {
        for (const QChar ch : text) {
            key(XCB_KEY_PRESS, ch.unicode());
            key(XCB_KEY_RELEASE, ch.unicode());
        }
        sync();
    }
    void withControl(xcb_keysym_t sym)
    {
        key(XCB_KEY_PRESS, controlKey);
        key(XCB_KEY_PRESS, sym);
        key(XCB_KEY_RELEASE, sym);
        key(XCB_KEY_RELEASE, controlKey);
        sync();
    }
    void tap(xcb_keysym_t sym)
    {
        key(XCB_KEY_PRESS, sym);
        key(XCB_KEY_RELEASE, sym);
        sync();
    }
    void click(QPoint global)
    {
        xcb_test_fake_input(x.c, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, x.root, int16_t(global.x()),
                            int16_t(global.y()), 0);
        xcb_test_fake_input(x.c, XCB_BUTTON_PRESS, 1, XCB_CURRENT_TIME, x.root, 0, 0, 0);
        xcb_test_fake_input(x.c, XCB_BUTTON_RELEASE, 1, XCB_CURRENT_TIME, x.root, 0, 0, 0);
        sync();
    }
    void click(const QWidget *widget) { click(widget->mapToGlobal(widget->rect().center())); }
    // As a taskbar asks: into the taskbar, and back to the front with the keyboard.
    void minimise(WId window) { tell(xcb_window_t(window), "WM_CHANGE_STATE", 3); }
    void bringBack(WId window) { tell(xcb_window_t(window), "_NET_ACTIVE_WINDOW", 2); }
    xcb_window_t activeWindow() const { return x.words(x.root, "_NET_ACTIVE_WINDOW").value(0); }
    void sync() { free(xcb_get_input_focus_reply(x.c, xcb_get_input_focus(x.c), nullptr)); }

private:
    void tell(xcb_window_t window, const char *message, quint32 first)
    {
        xcb_client_message_event_t e{};
        e.response_type = XCB_CLIENT_MESSAGE;
        e.format = 32;
        e.window = window;
        e.type = x.atom(message);
        e.data.data32[0] = first;
        e.data.data32[1] = XCB_CURRENT_TIME;
        xcb_send_event(x.c, 0, x.root, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                       reinterpret_cast<const char *>(&e));
        sync();
    }
};

// Another program's window, which the window manager gives the keyboard when it is clicked.
struct OtherProgram {
    xcb_connection_t *c;
    xcb_window_t window;
    OtherProgram(XConnection &x, QRect at) : c(x.c), window(xcb_generate_id(x.c))
    {
        const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
        const quint32 background = screen->white_pixel;
        xcb_create_window(c, XCB_COPY_FROM_PARENT, window, x.root, int16_t(at.x()), int16_t(at.y()),
                          uint16_t(at.width()), uint16_t(at.height()), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                          screen->root_visual, XCB_CW_BACK_PIXEL, &background);
        xcb_map_window(c, window);
        xcb_flush(c);
    }
    bool isViewable() const
    {
        auto *reply = xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, window), nullptr);
        const bool viewable = reply && reply->map_state == XCB_MAP_STATE_VIEWABLE;
        free(reply);
        return viewable;
    }
    OtherProgram(const OtherProgram &) = delete;
    OtherProgram &operator=(const OtherProgram &) = delete;
    ~OtherProgram()
    {
        xcb_destroy_window(c, window);
        xcb_flush(c);
    }
};

// The middle of a window's title bar, from the frame the window manager put round it.
QPoint titleBar(const XConnection &x, WId window)
{
    const QRect client = serverGeometry(window);
    const QList<quint32> extents = x.words(xcb_window_t(window), "_NET_FRAME_EXTENTS"); // left, right, top, bottom
    return {client.center().x(), client.top() - int(extents.value(2)) / 2};
}

// The note's characters, and the marks on each run of them.
QString plainText(const std::optional<BoardItem> &item)
{
    const NotePayload *note = item ? item->payload.note() : nullptr;
    return note ? note->pm.plainText() : QString();
}
// The marks of the text node that holds `text`, or none when no node holds it.
std::optional<std::vector<PMMark>> marksOf(const PMNode &node, const QString &text)
{
    if (node.text && node.text->contains(text))
        return node.marks.value_or(std::vector<PMMark>{});
    for (const PMNode &child : node.content.value_or(std::vector<PMNode>{}))
        if (auto found = marksOf(child, text))
            return found;
    return std::nullopt;
}

// A board as two people leave it after a while: twenty items (notes with a few words, prints,
// stickers, a countdown and ink) spread over the canvas.
Board crowdedBoard()
{
    std::vector<BoardItem> items;
    for (int i = 0; i < 20; ++i) {
        Payload payload;
        if (i < 10)
            payload = NotePayload{PMNode::doc({PMNode::paragraph({PMNode::textNode(
                                      QStringLiteral("dinner at %1, bring the bread").arg(i + 5))})}),
                                  QStringLiteral("butter"), QStringLiteral("pin1"), std::nullopt};
        else if (i < 14)
            payload = PhotoPayload{uuidNumber(500 + i), QStringLiteral("by the lake"), Date(1690000000), 0.75};
        else if (i < 17)
            payload = StickerPayload{uuidNumber(600 + i), 1.3125};
        else if (i == 17)
            payload = CountdownPayload{Date(1900000000), QStringLiteral("our trip")};
        else
            payload = sampleInk();
        BoardItem item = sampleItem(payload, uuidNumber(300 + i), i);
        item.center = QPointF(130 + (i * 277) % 1340, 110 + (i * 163) % 780);
        item.rotationDegrees = double(i % 7) - 3;
        items.push_back(std::move(item));
    }
    return ShellModel::boardWith(std::move(items));
}

// Whether the program's libraries run under AddressSanitizer (the tests' own code is built without).
bool underAddressSanitizer()
{
    return dlsym(RTLD_DEFAULT, "__asan_init") != nullptr;
}

// What a row does between two runs of typing into the note, and how the note ends.
enum class Interruption { boldToggle, inkDot, paperStack, tapeChoice, minimised, anotherProgram };
enum class Ending { stillOpen, putUp, cancelled };

} // namespace

Q_DECLARE_METATYPE(Interruption)
Q_DECLARE_METATYPE(Ending)

// A click on the tray's note opened one, and its page holds it; skipped where the web engine
// brings up no page.
#define OPENED_WITH_ITS_PAGE(live, id)                                                              \
    do {                                                                                           \
        QVERIFY2(id, "a click on the tray's note opened none");                                    \
        if (!waitForThePage(live))                                                                 \
            QSKIP("the web engine did not bring up the composer's page here");                     \
    } while (false)

class TestBoardWindowLive : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        if (!skipReason.isEmpty())
            QSKIP(qPrintable(skipReason));
        previousHandler = qInstallMessageHandler(watchPainters);
    }
    void cleanupTestCase()
    {
        m_desk.reset();
        qInstallMessageHandler(previousHandler);
    }
    void init() { painterWarnings.clear(); }
    void cleanup() { QVERIFY2(painterWarnings.isEmpty(), qPrintable(painterWarnings.join(QLatin1Char('\n')))); }

    void theScreenShowsWhatTheWindowPaints_data();
    void theScreenShowsWhatTheWindowPaints();
    void theComposerLeavesTheWindowAsItWas();
    void noPaintsWhileOutOfSight_data();
    void noPaintsWhileOutOfSight();
    void emptyLayersStayOutOfTheBoardsRepaints();
    void fromTheJoinToTheEditor();
    void everyKeyGoesToTheNote_data();
    void everyKeyGoesToTheNote();
    void whatIsTypedAsTheNoteOpensGoesIn_data();
    void whatIsTypedAsTheNoteOpensGoesIn();
    void nothingSendsWhileANoteIsOpen();
    void aQuickNoteBringsTheWindowBack();
    void notesOneAfterAnother();
    void aPageWhoseRendererEndsStillCloses_data();
    void aPageWhoseRendererEndsStillCloses();
    void aRefusedPageIsAskedAFewTimesNotPerKey();

private:
    // One window for the notes' cases, whose notes share one kept page, loaded ahead as the
    // program loads it; up and active at the start of each, with no note open and nothing staged.
    Live &desk();
    // A click on the tray's note; the id of the note it opened.
    static std::optional<QUuid> openFromTheTray(Live &live, Person &me);
    static std::optional<BoardItem> note(Live &live, const QUuid &id);
    // Until the open note's page holds its note; false when it never did.
    static bool waitForThePage(Live &live);
    // Brought back from the taskbar with a note open, the board window is still up a moment later:
    // the page's window, shown again with it, did not take it back down.
    static bool staysUp(Live &live)
    {
        QElapsedTimer back;
        back.start();
        live.followRealTime([&] { return back.elapsed() > 1500; });
        return live.window->windowHandle()->isExposed() && !(live.window->windowState() & Qt::WindowMinimized);
    }
    static bool waitForTheNoteToClose(Live &live)
    {
        return live.runUntil([&] { return !live.window->editor()->editor().editing(); });
    }

    std::unique_ptr<Live> m_desk;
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

Live &TestBoardWindowLive::desk()
{
    if (!m_desk) {
        m_desk = std::make_unique<Live>(true);
        m_desk->window->setPreparesComposer(true);
        [[maybe_unused]] const bool exposed = QTest::qWaitForWindowExposed(m_desk->window.get());
        m_desk->placeBoth(false);
        Live::settle(1000);
    }
    Live &live = *m_desk;
    BoardEditor &editor = live.window->editor()->editor();
    if (editor.editing()) {
        editor.requestCloseEditor(false);
        waitForTheNoteToClose(live);
    }
    live.s.m->editor()->takeDraft();
    live.window->setWindowState(live.window->windowState() & ~Qt::WindowMinimized);
    live.window->present();
    [[maybe_unused]] const bool active = QTest::qWaitForWindowActive(live.window.get());
    Live::settle(200);
    return live;
}

std::optional<QUuid> TestBoardWindowLive::openFromTheTray(Live &live, Person &me)
{
    BoardEditor &editor = live.window->editor()->editor();
    me.click(live.window->editor()->widgetTray()->handle(WidgetIcon::note));
    if (!QTest::qWaitFor([&] { return editor.editing().has_value(); }, 10000))
        return std::nullopt;
    return editor.editing()->id;
}

std::optional<BoardItem> TestBoardWindowLive::note(Live &live, const QUuid &id)
{
    const Board board = live.window->editor()->editor().projected();
    const BoardItem *item = board.item(id);
    return item ? std::optional(*item) : std::nullopt;
}

bool TestBoardWindowLive::waitForThePage(Live &live)
{
    NoteComposerWebView *page = nullptr;
    const bool loaded = live.runUntil(
        [&] {
            const NoteEditingOverlay *overlay = live.window->editor()->noteOverlay();
            page = overlay ? overlay->composer() : nullptr;
            return page && page->coordinator().isLoaded();
        },
        60000);
    if (!loaded)
        return false;
    // The page runs scripts in the order they come: once this one has run, it holds the note the
    // load sent it.
    const auto ran = std::make_shared<bool>(false);
    page->page()->runJavaScript(QStringLiteral("0"), [ran](const QVariant &) { *ran = true; });
    return live.runUntil([ran] { return *ran; });
}

void TestBoardWindowLive::everyKeyGoesToTheNote_data()
{
    QTest::addColumn<Interruption>("interruption");
    QTest::addColumn<Ending>("ending");
    // The mark that what is typed after the interruption carries beyond what came before it.
    QTest::addColumn<QString>("mark");

    QTest::newRow("a click on B, then typing: bold from there")
        << Interruption::boldToggle << Ending::stillOpen << QStringLiteral("bold");
    QTest::newRow("a click on an ink dot, then typing in that ink")
        << Interruption::inkDot << Ending::stillOpen << QStringLiteral("textColor");
    QTest::newRow("minimised and brought back from the taskbar, then typing")
        << Interruption::minimised << Ending::stillOpen << QString();
    QTest::newRow("another program, then back by the title bar, then typing")
        << Interruption::anotherProgram << Ending::stillOpen << QString();
    QTest::newRow("Ctrl+Return after a click on the paper stack puts the note up and sends nothing")
        << Interruption::paperStack << Ending::putUp << QString();
    QTest::newRow("Escape after a click on the tape cancels the note")
        << Interruption::tapeChoice << Ending::cancelled << QString();
}

void TestBoardWindowLive::everyKeyGoesToTheNote()
{
    QFETCH(Interruption, interruption);
    QFETCH(Ending, ending);
    QFETCH(QString, mark);

    Live &live = desk();
    Person me;
    const WId board = live.window->winId();
    const std::int64_t sends = live.s.m->editor()->sendGeneration();
    const std::optional<QUuid> id = openFromTheTray(live, me);
    OPENED_WITH_ITS_PAGE(live, id);
    NoteEditingOverlay *overlay = live.window->editor()->noteOverlay();
    const WId page = overlay->composer()->window()->winId();
    QTRY_COMPARE(me.activeWindow(), xcb_window_t(page));

    const QString first = QStringLiteral("a1 ");
    const QString second = QStringLiteral("b2");
    me.type(first);
    QTRY_COMPARE_WITH_TIMEOUT(plainText(note(live, *id)), first, 20000);

    std::unique_ptr<OtherProgram> other;
    FormatBar *bar = overlay->formatBar();
    // Each click is through before the typing goes on, as it is for a person: what the click
    // did shows on the bar or the note.
    const auto shown = [&] { return *note(live, *id)->payload.note(); };
    const NotePayload unchanged = shown();
    switch (interruption) {
    case Interruption::boldToggle:
        QVERIFY(!bar->marks().bold);
        me.click(bar->toggles().at(0));
        QTRY_VERIFY(bar->marks().bold);
        break;
    case Interruption::inkDot:
        QVERIFY(bar->marks().color != std::optional(QString(Paper::textColorHexes[1])));
        me.click(bar->dots().at(1));
        QTRY_COMPARE(bar->marks().color, std::optional(QString(Paper::textColorHexes[1])));
        break;
    case Interruption::paperStack:
        me.click(bar->paperStack());
        QTRY_COMPARE(shown().paper, Paper::next(unchanged.paper));
        break;
    case Interruption::tapeChoice:
        me.click(bar->tapeChoice());
        QTRY_COMPARE(shown().isKept(), !unchanged.isKept());
        break;
    case Interruption::minimised:
        me.minimise(board);
        QTRY_VERIFY(!live.window->windowHandle()->isExposed());
        me.bringBack(board);
        QTRY_VERIFY(live.window->windowHandle()->isExposed());
        QVERIFY(staysUp(live));
        // Typed once the window is up again, as a person would.
        QTRY_VERIFY(me.activeWindow() == xcb_window_t(board) || me.activeWindow() == xcb_window_t(page));
        break;
    case Interruption::anotherProgram:
        other = std::make_unique<OtherProgram>(me.x, QRect(1300, 100, 240, 240));
        QTRY_VERIFY(other->isViewable());
        me.click(serverGeometry(other->window).center());
        QTRY_COMPARE(me.activeWindow(), other->window);
        me.click(titleBar(me.x, board));
        QTRY_VERIFY(me.activeWindow() == xcb_window_t(board) || me.activeWindow() == xcb_window_t(page));
        break;
    }
    me.type(second);

    switch (ending) {
    case Ending::stillOpen:
        break;
    case Ending::putUp:
        me.withControl(Person::returnKey);
        QVERIFY(waitForTheNoteToClose(live));
        break;
    case Ending::cancelled:
        me.tap(Person::escapeKey);
        QVERIFY(waitForTheNoteToClose(live));
        // A new note cancelled is gone from the draft, with all that was typed into it.
        QVERIFY(!note(live, *id));
        QCOMPARE(live.s.m->editor()->sendGeneration(), sends);
        return;
    }
    const QString written = first + second;
    QTRY_COMPARE_WITH_TIMEOUT(plainText(note(live, *id)), written, 20000);
    if (ending == Ending::stillOpen) {
        // The page's window has the keyboard again, as the window manager sees it: the caret shows.
        QTRY_COMPARE(me.activeWindow(), xcb_window_t(page));
        QTRY_COMPARE(QGuiApplication::focusWindow(), overlay->composer()->window()->windowHandle());
    } else {
        // Put up, and still only in this computer's draft.
        QCOMPARE(live.s.m->editor()->sendGeneration(), sends);
        QVERIFY(!live.s.m->editor()->draftOps().empty());
        QVERIFY(live.s.h.sentBatchIds().isEmpty());
    }
    // The mark chosen on the bar holds for what is typed next at the caret, and only that.
    const PMNode now = note(live, *id)->payload.note()->pm;
    const std::optional<std::vector<PMMark>> marksBefore = marksOf(now, first);
    const std::optional<std::vector<PMMark>> marksAfter = marksOf(now, second);
    QVERIFY(marksBefore && marksAfter);
    std::vector<PMMark> expected = *marksBefore;
    if (mark == QLatin1String("bold"))
        expected.push_back(PMMark::bold());
    else if (mark == QLatin1String("textColor"))
        expected.push_back(PMMark::textColor(QString(Paper::textColorHexes[1])));
    const auto byType = [](const PMMark &a, const PMMark &b) { return a.type < b.type; };
    std::vector<PMMark> found = *marksAfter;
    std::sort(expected.begin(), expected.end(), byType);
    std::sort(found.begin(), found.end(), byType);
    QCOMPARE(found, expected);
}

void TestBoardWindowLive::whatIsTypedAsTheNoteOpensGoesIn_data()
{
    QTest::addColumn<bool>("byClick");
    QTest::newRow("put up by Ctrl+Return") << false;
    QTest::newRow("put up by a click beside the note") << true;
}

// Clicked open from the tray and typed into at once, then put up by Ctrl+Return or a click beside
// the note: all of it goes into the note, in order, once its page is up.
void TestBoardWindowLive::whatIsTypedAsTheNoteOpensGoesIn()
{
    QFETCH(bool, byClick);
    Live &live = desk();
    Person me;
    const std::int64_t sends = live.s.m->editor()->sendGeneration();
    // Typed as soon as the note is open (the click is through), long before its page is up.
    const std::optional<QUuid> opened = openFromTheTray(live, me);
    QVERIFY(opened);
    const QUuid id = *opened;
    const QString words = byClick ? QStringLiteral("note 9") : QStringLiteral("note 8");
    me.type(words);
    NoteEditingOverlay *overlay = live.window->editor()->noteOverlay();
    if (byClick) {
        // Once the keys are in the window: a person's click comes after what they typed.
        me.sync();
        QCoreApplication::processEvents();
        me.click(overlay->mapToGlobal(QPoint(overlay->width() / 8, overlay->height() / 2)));
    } else {
        me.withControl(Person::returnKey);
    }
    BoardEditor &editor = live.window->editor()->editor();
    QVERIFY2(!overlay->composer() || !overlay->composer()->takesKeys(), "the page was up before the typing");
    if (!live.runUntil([&] { return !editor.editing(); }, 60000)) {
        overlay = live.window->editor()->noteOverlay();
        if (!overlay || !overlay->composer() || !overlay->composer()->coordinator().isLoaded())
            QSKIP("the web engine did not bring up the composer's page here");
        QFAIL("the note's page is up, and the note was not put up");
    }
    QCOMPARE(plainText(note(live, id)), words);
    QCOMPARE(live.s.m->editor()->sendGeneration(), sends);
}

// While a note is open, neither the seal nor the Board menu's Send takes the half-written note away.
void TestBoardWindowLive::nothingSendsWhileANoteIsOpen()
{
    Live &live = desk();
    Person me;
    const std::int64_t sends = live.s.m->editor()->sendGeneration();
    const std::optional<QUuid> id = openFromTheTray(live, me);
    OPENED_WITH_ITS_PAGE(live, id);
    me.type(QStringLiteral("half"));
    QTRY_COMPARE_WITH_TIMEOUT(plainText(note(live, *id)), QStringLiteral("half"), 20000);
    QVERIFY(!live.window->commands()->sendAction()->isEnabled());

    QWidget *seal = live.window->editor()->footer()->seal();
    QTRY_VERIFY(seal->isVisible());
    me.click(seal);
    live.run(1);
    Live::settle(300);
    QCOMPARE(live.s.m->editor()->sendGeneration(), sends);
    QVERIFY(!live.s.m->editor()->draftOps().empty());
    QVERIFY(live.s.h.sentBatchIds().isEmpty());
}

// The quick-note shortcut with the window in the taskbar: the window comes back, active, with the
// new note's page taking the keys; the note, opened before the window was back in sight, takes a
// click beside it as any other does.
void TestBoardWindowLive::aQuickNoteBringsTheWindowBack()
{
    Live &live = desk();
    Person me;
    const WId board = live.window->winId();
    me.minimise(board);
    QTRY_VERIFY(!live.window->windowHandle()->isExposed());

    AppController::Parts parts;
    parts.model = live.s.m;
    parts.window = live.window.get();
    AppController controller(std::move(parts));
    controller.quickNote();
    QTRY_VERIFY(live.window->windowHandle()->isExposed());
    QVERIFY(!(live.window->windowState() & Qt::WindowMinimized));
    BoardEditor &editor = live.window->editor()->editor();
    QTRY_VERIFY(editor.editing());
    const QUuid id = editor.editing()->id;
    if (!waitForThePage(live))
        QSKIP("the web engine did not bring up the composer's page here");
    // The keys go to the page (typing itself is the other cases' to show: a change on the board
    // would lay the editor's layers out again before the click below).
    const WId page = live.window->editor()->noteOverlay()->composer()->window()->winId();
    QTRY_COMPARE(me.activeWindow(), xcb_window_t(page));
    const NoteEditingOverlay *overlay = live.window->editor()->noteOverlay();
    me.click(overlay->mapToGlobal(QPoint(overlay->width() / 8, overlay->height() / 2)));
    QVERIFY(waitForTheNoteToClose(live));
    QVERIFY(note(live, id));
}

// Notes written one after another on a crowded board, as a person writes them: each clicked open
// from the tray, typed into at once and put up with Ctrl+Return, the next clicked as soon as the
// tray takes clicks again. Every note holds exactly its words, nothing leaves this computer, and
// the tray is back within the note's motions and a short wait for its page.
void TestBoardWindowLive::notesOneAfterAnother()
{
    Live &live = desk();
    live.s.welcome(crowdedBoard());
    live.followRealTime([] { return false; }, 2000);
    Person me;
    const std::int64_t sends = live.s.m->editor()->sendGeneration();
    BoardEditor &editor = live.window->editor()->editor();
    WidgetTray *tray = live.window->editor()->widgetTray();
    std::vector<std::pair<QUuid, QString>> written;
    QElapsedTimer clock;
    clock.start();
    std::vector<qint64> clicks;
    for (int round = 1; round <= 5; ++round) {
        for (const QChar letter : {QLatin1Char('r'), QLatin1Char('s')}) {
            QVERIFY2(live.followRealTime([&] { return tray->takesInput() && !live.window->editor()->noteOverlay(); }),
                     "the tray never took clicks again");
            clicks.push_back(clock.elapsed());
            me.click(tray->handle(WidgetIcon::note));
            QVERIFY2(live.followRealTime([&] { return editor.editing().has_value(); }, 5000),
                     "a click on the tray's note opened none");
            const QString words = letter + QString::number(round);
            written.emplace_back(editor.editing()->id, words);
            me.type(words);
            me.withControl(Person::returnKey);
            QVERIFY2(live.followRealTime([&] { return !editor.editing(); }, 20000), "the note was never put up");
        }
    }
    QVERIFY(live.followRealTime([&] { return !live.window->editor()->noteOverlay(); }));
    for (const auto &[id, words] : written)
        QCOMPARE(plainText(note(live, id)), words);
    QCOMPARE(live.s.m->editor()->sendGeneration(), sends);
    QVERIFY(live.s.h.sentBatchIds().isEmpty());
    // Opening (0.49 s) and closing (0.48 s) are the note's own motions; the rest is its page. Under
    // AddressSanitizer the program's own paints take several times as long.
    const qint64 bound = underAddressSanitizer() ? 1950 : 1300;
    QStringList gaps;
    bool within = true;
    for (std::size_t i = 1; i < clicks.size(); ++i) {
        gaps << QString::number(clicks[i] - clicks[i - 1]);
        within = within && clicks[i] - clicks[i - 1] <= bound;
    }
    QVERIFY2(within, qPrintable(QStringLiteral("a click came more than %1 ms after the one before: %2 ms")
                                    .arg(bound)
                                    .arg(gaps.join(QLatin1String(", ")))));
}

// The page's renderer ends while a note is written: after a click on the format bar's B or a
// minimise and a return from the taskbar, the note's keys still close it as without a page, and
// the next note writes as ever on a page of its own.
void TestBoardWindowLive::aPageWhoseRendererEndsStillCloses_data()
{
    QTest::addColumn<Interruption>("interruption");
    QTest::addColumn<Ending>("ending");
    QTest::newRow("a click on B, typing, Escape cancels") << Interruption::boldToggle << Ending::cancelled;
    QTest::newRow("minimised and brought back, typing, Ctrl+Return puts it up")
        << Interruption::minimised << Ending::putUp;
}

void TestBoardWindowLive::aPageWhoseRendererEndsStillCloses()
{
    QFETCH(Interruption, interruption);
    QFETCH(Ending, ending);
    Live &live = desk();
    Person me;
    const std::optional<QUuid> id = openFromTheTray(live, me);
    OPENED_WITH_ITS_PAGE(live, id);
    NoteEditingOverlay *overlay = live.window->editor()->noteOverlay();
    const WId page = overlay->composer()->window()->winId();
    const WId board = live.window->winId();
    QTRY_COMPARE(me.activeWindow(), xcb_window_t(page));
    me.type(QStringLiteral("ab"));
    QTRY_COMPARE_WITH_TIMEOUT(plainText(note(live, *id)), QStringLiteral("ab"), 20000);

    const qint64 renderer = overlay->composer()->page()->renderProcessPid();
    QVERIFY(renderer > 0);
    ::kill(pid_t(renderer), SIGKILL);
    QVERIFY(live.runUntil([&] { return overlay->composer()->isWithoutPage(); }, 10000));
    if (interruption == Interruption::minimised) {
        me.minimise(board);
        QTRY_VERIFY(!live.window->windowHandle()->isExposed());
        me.bringBack(board);
        QTRY_VERIFY(live.window->windowHandle()->isExposed());
        QVERIFY(staysUp(live));
    } else {
        me.click(overlay->formatBar()->toggles().at(0));
    }
    me.type(QStringLiteral("cd"));
    if (ending == Ending::cancelled)
        me.tap(Person::escapeKey);
    else
        me.withControl(Person::returnKey);
    QVERIFY(waitForTheNoteToClose(live));
    // Cancelled, the new note is gone; put up, it holds what the page last said.
    if (ending == Ending::cancelled)
        QVERIFY(!note(live, *id));
    else
        QCOMPARE(plainText(note(live, *id)), QStringLiteral("ab"));

    const std::optional<QUuid> next = openFromTheTray(live, me);
    QVERIFY(next);
    if (!waitForThePage(live))
        QSKIP("the web engine did not bring up the composer's page again");
    me.type(QStringLiteral("ok"));
    me.withControl(Person::returnKey);
    QVERIFY(waitForTheNoteToClose(live));
    QCOMPARE(plainText(note(live, *next)), QStringLiteral("ok"));
}

// A window manager that will not make the page's window active (focus-stealing prevention): after
// the board window takes the keyboard the page's window asks a few times, and the keys typed then,
// which reach the note through the board window, ask nothing more.
void TestBoardWindowLive::aRefusedPageIsAskedAFewTimesNotPerKey()
{
    Live &live = desk();
    Person me;
    const std::optional<QUuid> id = openFromTheTray(live, me);
    OPENED_WITH_ITS_PAGE(live, id);
    NoteEditingOverlay *overlay = live.window->editor()->noteOverlay();
    QWidget *page = overlay->composer()->window();
    QTRY_COMPARE(me.activeWindow(), xcb_window_t(page->winId()));
    page->windowHandle()->setFlag(Qt::WindowDoesNotAcceptFocus);

    // The requests come on the real clock.
    const auto waitFor = [&live](qint64 ms) {
        QElapsedTimer waited;
        waited.start();
        live.followRealTime([&] { return waited.elapsed() >= ms; }, int(ms) + 5000);
    };
    refusedActivations = 0;
    me.click(overlay->formatBar()->toggles().at(0));
    QTRY_COMPARE(me.activeWindow(), xcb_window_t(live.window->winId()));
    // Every request it makes for this interruption, and a little more.
    waitFor(ComposerWindow::maxAsks * ComposerWindow::askAgainAfter.count() + 1000);
    const int asked = refusedActivations;
    QVERIFY(asked >= 1);
    QVERIFY2(asked <= 1 + ComposerWindow::maxAsks, qPrintable(QString::number(asked)));

    me.type(QStringLiteral("abcdefghij"));
    QVERIFY(live.runUntil([&] { return plainText(note(live, *id)) == QStringLiteral("abcdefghij"); }));
    waitFor(1000);
    QCOMPARE(refusedActivations, asked);

    page->windowHandle()->setFlag(Qt::WindowDoesNotAcceptFocus, false);
    me.tap(Person::escapeKey);
    QVERIFY(waitForTheNoteToClose(live));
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
