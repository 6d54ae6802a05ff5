// The shell: the tray heart in its three states and at the top of its bounce, the tray menu and
// the board window of a computer that is on no board yet, and a desktop root without a model.

#include "Gallery.h"
#include "GalleryModel.h"

#include "app/model/AppModel.h"
#include "app/shell/BoardWindow.h"
#include "app/shell/DesktopBoardRoot.h"
#include "app/shell/MenuBarLabel.h"
#include "app/shell/MenuBarMenu.h"

#include <QMenu>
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
