// The shell: the tray heart in its three states and at the top of its bounce, the tray menu and
// the board window of a computer that is on no board yet, a desktop root without a model, and the
// board page (paired, unpaired, refused, joining elsewhere, scrolled in a short window) with each
// of its questions.

#include "Gallery.h"
#include "GalleryModel.h"

#include "app/model/AppModel.h"
#include "app/shell/BoardPage.h"
#include "app/shell/BoardPageColumn.h"
#include "app/shell/BoardWindow.h"
#include "app/shell/DesktopBoardRoot.h"
#include "app/shell/MenuBarLabel.h"
#include "app/shell/MenuBarMenu.h"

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

// What lies under the page: a soft warm wash standing in for the blurred editor.
void paintUnderPage(QPainter &p, QSizeF size)
{
    QLinearGradient wash(QPointF(0, 0), QPointF(size.width(), size.height()));
    wash.setColorAt(0, QColor(0xE9, 0xD8, 0xC4));
    wash.setColorAt(0.5, QColor(0xD9, 0xC8, 0xB6));
    wash.setColorAt(1, QColor(0xC4, 0xCF, 0xC2));
    p.fillRect(QRectF(QPointF(), size), wash);
}

QImage pagePicture(BoardPage &page, QSize size)
{
    page.setAttribute(Qt::WA_DontShowOnScreen);
    page.resize(size);
    page.show();
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
    QImage image = gallery::canvas(QSizeF(size));
    QPainter p(&image);
    paintUnderPage(p, QSizeF(size));
    page.render(&p, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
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
    gallery::UnpairedModel unpaired;
    BoardWindow window(*unpaired.model, {}, [] {});
    window.setAttribute(Qt::WA_DontShowOnScreen);
    window.show();
    sink.write(QStringLiteral("unpaired-placeholder"), grabbed(window));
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
        // The editor's shortest window: the column scrolled to its end inside the card.
        BoardPage shortPage(*paired.model, nullptr, clock);
        sink.write(QStringLiteral("short-window-top"), pagePicture(shortPage, QSize(980, 640)));
        shortPage.scrollArea()->verticalScrollBar()->setValue(shortPage.scrollArea()->verticalScrollBar()->maximum());
        sink.write(QStringLiteral("short-window-end"), pagePicture(shortPage, QSize(980, 640)));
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
