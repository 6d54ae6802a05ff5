// The shell: the tray heart in its three states and at the top of its bounce, the tray menu, the
// board window of a computer that is on no board yet with each first-run card, each onboarding
// step over the editor, the page over the blurred board, a desktop root without a model, and the
// board page (paired, reconnecting, unpaired, refused, joining elsewhere, scrolled in a short
// window, the code card opened by a click, "send" where nothing opens mail, the ring where Tab
// stopped) with each of its questions.

#include "Gallery.h"
#include "GalleryBoard.h"
#include "GalleryModel.h"

#include "app/editor/BoardEditorView.h"
#include "app/model/AppModel.h"
#include "app/model/BoardFeed.h"
#include "app/shell/BoardPage.h"
#include "app/shell/BoardPageColumn.h"
#include "app/shell/BoardWindow.h"
#include "app/shell/FirstRunView.h"
#include "app/shell/OnboardingOverlay.h"
#include "app/compose/tray/WindowChoice.h"
#include "app/shell/WindowBlur.h"
#include "app/together/BringThemOver.h"
#include "widgets/support/GlassButton.h"
#include "widgets/support/AnimatedValue.h"
#include "app/shell/DesktopBoardRoot.h"
#include "app/shell/MenuBarLabel.h"
#include "app/shell/MenuBarMenu.h"

#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QMenu>
#include <QMessageBox>
#include <QScrollArea>
#include <QScrollBar>
#include <QLinearGradient>
#include <QPainter>

#include <algorithm>

using namespace plinket;

namespace {

// The widget as it paints itself, at the gallery's scale.
QImage grabbed(QWidget &widget)
{
    QImage image = gallery::canvas(widget.size(), Qt::white);
    widget.render(&image);
    return image;
}

// Lets the event loop run for a while (pictures decoded off the GUI thread land meanwhile).
void settle(int ms)
{
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

// Every motion of the widget's children where it ends.
void finishMotion(QWidget &widget)
{
    for (AnimatedValue *value : widget.findChildren<AnimatedValue *>())
        value->setValue(value->target());
    QCoreApplication::processEvents();
}

// What lies under the page: a soft warm wash standing in for the blurred editor.
void paintUnderPage(QPainter &p, QSizeF size)
{
    QLinearGradient wash(QPointF(0, 0), QPointF(size.width(), size.height()));
    wash.setColorAt(0, QColor(0xE9, 0xD8, 0xC4));
    wash.setColorAt(0.5, QColor(0xD9, 0xC8, 0xB6));
    wash.setColorAt(1, QColor(0xC4, 0xCF, 0xC2));
    p.fillRect(QRectF(QPointF(), size), wash);
}

QImage pagePicture(BoardPage &page, QSize size, bool active = false)
{
    // An active window, for a page whose keyboard focus shows; otherwise never shown at all.
    if (!active)
        page.setAttribute(Qt::WA_DontShowOnScreen);
    page.resize(size);
    // The card's glass frosts what lies under it, as over the window's blur.
    QImage under = gallery::canvas(QSizeF(size));
    {
        QPainter p(&under);
        paintUnderPage(p, QSizeF(size));
    }
    page.setBackdrop(under);
    page.show();
    if (active) {
        page.activateWindow();
        QElapsedTimer waited;
        waited.start();
        while (!page.isActiveWindow() && waited.elapsed() < 2000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
    // The page as it rests: a dot that eased after a change shows where it went.
    finishMotion(page);
    QImage image = under.copy();
    QPainter p(&image);
    page.render(&p, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

// Presses Tab on the page until `stop` has the keyboard focus, as a person reaches it.
void tabTo(BoardPage &page, QWidget *stop)
{
    page.setFocus(Qt::OtherFocusReason);
    for (int i = 0; i < 40 && QApplication::focusWidget() != stop; ++i) {
        QKeyEvent tab(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier);
        QCoreApplication::sendEvent(QApplication::focusWidget() ? QApplication::focusWidget() : &page, &tab);
    }
}

void playWelcome(AppModel &model, std::vector<PartnerID> online, std::optional<QString> partnerName,
                 std::vector<PartnerID> paired)
{
    ServerMessage::Welcome welcome;
    welcome.roster = std::move(online);
    welcome.names = SlotNames(QStringLiteral("Ada"), std::move(partnerName));
    welcome.paired = std::move(paired);
    model.handle(ServerMessage(welcome));
    model.setMyDisplayName(QStringLiteral("Ada"));
    model.setBoardLink(BoardLink{QStringLiteral("c0ffee"), QStringLiteral("ada~abcdefabcdefabcd"),
                                 QStringLiteral("https://plinket.example/for/ada?i=ada~abcdefabcdefabcd")});
}

} // namespace

static const bool hearts = gallery::add("tray-heart", [](gallery::Sink &sink) {
    using MenuBarLabel::Heart;
    const double peak = *std::max_element(MenuBarLabel::bounceScales().begin(), MenuBarLabel::bounceScales().end());
    for (const auto &[state, heart, scale] : {std::tuple{QStringLiteral("outline"), Heart::outline, 1.0},
                                              std::tuple{QStringLiteral("filled"), Heart::filled, 1.0},
                                              std::tuple{QStringLiteral("lefthalf"), Heart::leftHalf, 1.0},
                                              std::tuple{QStringLiteral("filled-bounce-peak"), Heart::filled, peak}}) {
        // On a light and a dark panel, as trays differ.
        QImage image = gallery::canvas(QSizeF(48, 24));
        QPainter painter(&image);
        painter.fillRect(QRectF(0, 0, 24, 24), QColor(0xf2, 0xf2, 0xf2));
        painter.fillRect(QRectF(24, 0, 24, 24), QColor(0x22, 0x22, 0x26));
        const QImage icon = MenuBarLabel::image(heart, int(22 * gallery::kScale), scale);
        painter.drawImage(QRectF(1, 1, 22, 22), icon);
        painter.drawImage(QRectF(25, 1, 22, 22), icon);
        painter.end();
        sink.write(state, image);
    }
});

static const bool menus = gallery::add("tray-menu", [](gallery::Sink &sink) {
    gallery::UnpairedModel unpaired;
    QSettings empty(unpaired.dir.filePath(QStringLiteral("handle.ini")), QSettings::IniFormat);
    QSettingsReader reader(empty);
    MenuBarMenu menu(*unpaired.model, reader, {});
    menu.menu()->setAttribute(Qt::WA_DontShowOnScreen);
    menu.menu()->adjustSize();
    sink.write(QStringLiteral("unpaired"), grabbed(*menu.menu()));
});

static const bool windows = gallery::add("board-window", [](gallery::Sink &sink) {
    const KeychainStore::BoardLink link{QStringLiteral("c1"), QStringLiteral("ada~abcdefabcdefabcd"),
                                        QStringLiteral("https://plinket.example/for/ada?i=ada~abcdefabcdefabcd")};
    PairingClient::People people;
    people.names[PartnerID::a] = QStringLiteral("Ada");
    people.suggested = PartnerID::b;
    const std::pair<const char *, std::function<void(AppModel &, BoardWindow &)>> states[] = {
        {"first-run-hello-unnamed", [](AppModel &, BoardWindow &) {}},
        {"first-run-hello-named", [](AppModel &m, BoardWindow &) { m.setMyDisplayName(QStringLiteral("Ada")); }},
        {"first-run-come-back", [&](AppModel &m, BoardWindow &) { m.setBoardLink(link); }},
        {"first-run-working",
         [](AppModel &m, BoardWindow &) {
             m.setMyDisplayName(QStringLiteral("Ada"));
             m.setPairing(PairingPhase::working());
         }},
        {"first-run-failed",
         [](AppModel &m, BoardWindow &) {
             m.setMyDisplayName(QStringLiteral("Ada"));
             m.setPairing(PairingPhase::failed(QStringLiteral("couldn't reach the board. it'll work once you're online.")));
         }},
        {"first-run-join", [](AppModel &, BoardWindow &w) { w.firstRun()->openJoin(); }},
        {"first-run-chooser",
         [&](AppModel &m, BoardWindow &) { m.setPairing(PairingPhase::choosing(people, JoinDoor::code(QStringLiteral("123456")))); }},
    };
    for (const auto &[name, setUp] : states) {
        gallery::UnpairedModel unpaired;
        BoardWindow window(*unpaired.model, {}, [] {});
        window.setAttribute(Qt::WA_DontShowOnScreen);
        window.show();
        setUp(*unpaired.model, window);
        settle(300);
        finishMotion(window);
        sink.write(QString::fromLatin1(name), grabbed(window));
    }
});

// The lived-in board sent on `model`, and the surface that draws it by `clock`.
static BoardSurfaceContext livedInBoard(AppModel &model, gallery::StillClock &clock)
{
    BoardSurfaceContext context;
    context.images = &gallery::realImages();
    context.environment = [&clock] {
        BoardEnvironment e;
        e.clock = &clock;
        return e;
    };
    for (const BoardItem &item : gallery::realBoard(clock.now()).items)
        model.editor()->stageUpsert(item, UndoBarrier::none);
    model.sendDraft();
    return context;
}

// Each onboarding step over the lived-in board, as the window shows it.
static const bool onboarding = gallery::add("onboarding", [](gallery::Sink &sink) {
    for (const auto &[name, step] : {std::pair{"bring-them-over", OnboardingStep::bringThemOver},
                                     std::pair{"welcome", OnboardingStep::welcome},
                                     std::pair{"welcome-named", OnboardingStep::welcome},
                                     std::pair{"make-it-yours", OnboardingStep::makeItYours}}) {
        gallery::UnpairedModel unpaired;
        AppModel &model = *unpaired.model;
        gallery::StillClock clock(Date(1'750'000'000));
        const BoardSurfaceContext context = livedInBoard(model, clock);
        if (QLatin1String(name) == QLatin1String("welcome-named"))
            model.setMyDisplayName(QStringLiteral("Bo"));
        model.setOnboarding(step);
        BoardFeed feed(&model, context);
        QWidget host;
        host.setAttribute(Qt::WA_DontShowOnScreen);
        host.resize(1240, 820);
        BoardEditorView editor(model, feed, {}, &host);
        editor.setGeometry(host.rect());
        OnboardingOverlay overlay(model, clock, context.images, &host);
        overlay.setGeometry(host.rect());
        host.show();
        settle(1500);
        editor.refreshNow();
        // The card frosts the board as it stands now, as the window has it do on every change.
        overlay.refreshBackdrop();
        settle(OnboardingOverlay::backdropInterval * 3);
        finishMotion(host);
        sink.write(QString::fromLatin1(name), grabbed(host));
    }
});

// The board page over the lived-in board blurred by 12, as the window lays them.
static const bool pageOverBoard = gallery::add("board-window-page", [](gallery::Sink &sink) {
    gallery::UnpairedModel unpaired;
    AppModel &model = *unpaired.model;
    gallery::StillClock clock(Date(1'750'000'000));
    const BoardSurfaceContext context = livedInBoard(model, clock);
    model.setMyDisplayName(QStringLiteral("Ada"));
    BoardFeed feed(&model, context);
    QWidget host;
    host.setAttribute(Qt::WA_DontShowOnScreen);
    host.resize(1240, 820);
    BoardEditorView editor(model, feed, {}, &host);
    editor.setGeometry(host.rect());
    WindowBlur blur([&editor](qreal ratio) { return WindowBlur::picture({&editor}, editor.size(), ratio); }, &host);
    blur.setGeometry(host.rect());
    BoardPage page(model, nullptr, clock, &host);
    page.setImages(context.images);
    page.setGeometry(host.rect());
    host.show();
    settle(1500);
    editor.refreshNow();
    blur.setBlurred(true);
    blur.radius().setValue(WindowBlur::presentedRadius);
    page.setBackdrop(blur.source());
    page.raise();
    finishMotion(host);
    sink.write(QStringLiteral("over-the-blurred-board"), grabbed(host));
});

static const bool roots = gallery::add("desktop-root", [](gallery::Sink &sink) {
    DesktopBoardRoot root;
    root.setAttribute(Qt::WA_DontShowOnScreen);
    root.resize(320, 200);
    root.setInputs(std::nullopt);
    sink.write(QStringLiteral("no-model"), grabbed(root));
});

static const bool pages = gallery::add("board-page", [](gallery::Sink &sink) {
    gallery::StillClock clock(Date(1'750'000'000));
    const QSize window(1240, 820);
    {
        gallery::PairedModel paired;
        playWelcome(*paired.model, {PartnerID::a, PartnerID::b}, QStringLiteral("Bo"), {PartnerID::a, PartnerID::b});
        BoardPage page(*paired.model, nullptr, clock);
        sink.write(QStringLiteral("paired"), pagePicture(page, window));
        // A click on "on a call? read them six digits": the card grows in place under the faces
        // (the code is still on its way).
        BoardPage opened(*paired.model, nullptr, clock);
        pagePicture(opened, window);
        opened.column()->share()->opener()->click();
        sink.write(QStringLiteral("code-open"), pagePicture(opened, window));
        // "send Bo our link" where nothing opens mail: copied, and the share row says so.
        BoardPage unsent(*paired.model, nullptr, clock);
        pagePicture(unsent, window);
        unsent.column()->share()->setOpener([](const QUrl &, std::function<void(bool)> answer) { answer(false); });
        unsent.column()->share()->shareButton()->click();
        sink.write(QStringLiteral("no-mail"), pagePicture(unsent, window));
        // The editor's shortest window: the column scrolled to its end inside the card.
        BoardPage shortPage(*paired.model, nullptr, clock);
        sink.write(QStringLiteral("short-window-top"), pagePicture(shortPage, QSize(980, 640)));
        shortPage.scrollArea()->verticalScrollBar()->setValue(shortPage.scrollArea()->verticalScrollBar()->maximum());
        sink.write(QStringLiteral("short-window-end"), pagePicture(shortPage, QSize(980, 640)));
        // Where Tab stopped: the ring round the share button, the desktop switch, the close button.
        const std::pair<const char *, std::function<QWidget *(BoardPage &)>> stops[] = {
            {"focus-share", [](BoardPage &p) -> QWidget * { return p.column()->share()->shareButton(); }},
            {"focus-switch", [](BoardPage &p) -> QWidget * { return p.column()->desktopSwitch(); }},
            {"focus-close", [](BoardPage &p) -> QWidget * { return p.closeButton(); }},
        };
        for (const auto &[name, control] : stops) {
            BoardPage focused(*paired.model, nullptr, clock);
            pagePicture(focused, window, true);
            tabTo(focused, control(focused));
            sink.write(QString::fromLatin1(name), pagePicture(focused, window, true));
        }
        // The line to the room dropped: my dot turns taupe as my line says "reconnecting".
        paired.dropLine();
        BoardPage reconnecting(*paired.model, nullptr, clock);
        sink.write(QStringLiteral("paired-reconnecting"), pagePicture(reconnecting, window));
    }
    {
        gallery::PairedModel unpaired;
        playWelcome(*unpaired.model, {PartnerID::a}, std::nullopt, {PartnerID::a});
        BoardPage page(*unpaired.model, nullptr, clock);
        sink.write(QStringLiteral("unpaired"), pagePicture(page, window));
    }
    {
        gallery::PairedModel refused;
        playWelcome(*refused.model, {PartnerID::a}, QStringLiteral("Bo"), {PartnerID::a, PartnerID::b});
        refused.model->handle(ServerMessage(ServerMessage::Error{ServerErrorCode::unauthorized(), QStringLiteral("no")}));
        BoardPage page(*refused.model, nullptr, clock);
        sink.write(QStringLiteral("refused"), pagePicture(page, window));
        refused.model->setBoardLink(std::nullopt);
        BoardPage asking(*refused.model, nullptr, clock);
        sink.write(QStringLiteral("refused-no-link"), pagePicture(asking, window));
    }
    {
        // Taken off the board, in the editor's shortest window: our link tapped, the join's question
        // and then its failure come into view where the join row shows them.
        gallery::PairedModel refused;
        playWelcome(*refused.model, {PartnerID::a}, QStringLiteral("Bo"), {PartnerID::a, PartnerID::b});
        refused.model->handle(ServerMessage(ServerMessage::Error{ServerErrorCode::unauthorized(), QStringLiteral("no")}));
        refused.model->setBoardLink(std::nullopt);
        const QSize shortWindow(980, 640);
        BoardPage page(*refused.model, nullptr, clock);
        sink.write(QStringLiteral("refused-short-window"), pagePicture(page, shortWindow));
        const PairingClient::People people{{{PartnerID::a, QStringLiteral("Ada")}, {PartnerID::b, QStringLiteral("Bo")}}, PartnerID::a};
        refused.model->setPairing(PairingPhase::choosing(people, JoinDoor::link(QStringLiteral("bo~abcdefabcdefabcd"))));
        sink.write(QStringLiteral("refused-choosing-in-view"), pagePicture(page, shortWindow));
        refused.model->setPairing(PairingPhase::failed(
            QStringLiteral("that link was replaced \u2014 ask them for the new one \U0001F48C")));
        sink.write(QStringLiteral("refused-join-failed-in-view"), pagePicture(page, shortWindow));
    }
    {
        gallery::PairedModel joining;
        playWelcome(*joining.model, {PartnerID::a}, QStringLiteral("Bo"), {PartnerID::a, PartnerID::b});
        joining.model->setPairing(PairingPhase::failed(QStringLiteral("those digits don't match a board. check them with them?")));
        BoardPage page(*joining.model, nullptr, clock);
        sink.write(QStringLiteral("join-failed-top"), pagePicture(page, window));
        page.scrollArea()->verticalScrollBar()->setValue(page.scrollArea()->verticalScrollBar()->maximum());
        sink.write(QStringLiteral("join-failed-end"), pagePicture(page, window));
    }
});

static const bool questions = gallery::add("board-page-question", [](gallery::Sink &sink) {
    gallery::StillClock clock(Date(1'750'000'000));
    gallery::PairedModel paired;
    playWelcome(*paired.model, {PartnerID::a, PartnerID::b}, QStringLiteral("<b>&x"), {PartnerID::a, PartnerID::b});
    BoardPage page(*paired.model, nullptr, clock);
    page.setAttribute(Qt::WA_DontShowOnScreen);
    page.resize(1240, 820);
    page.show();
    for (const auto &[confirmation, state] : {std::pair{BoardPageConfirmation::leave, QStringLiteral("leave")},
                                              std::pair{BoardPageConfirmation::release, QStringLiteral("release")},
                                              std::pair{BoardPageConfirmation::newLink, QStringLiteral("new-link")}}) {
        page.ask(confirmation);
        QMessageBox *box = page.confirmationBox();
        box->setAttribute(Qt::WA_DontShowOnScreen);
        box->adjustSize();
        QCoreApplication::processEvents();
        sink.write(state, grabbed(*box));
        box->reject();
    }
});
