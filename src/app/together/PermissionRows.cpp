/*
 * Draws permission rows and keeps them in step with the app model. Clicks travel outwards: a row
 * knows nothing of the model and only runs the callbacks that PermissionRows gives it, and these
 * call the model or its location and permission services. Changes come back as signals that all
 * lead to one refresh(), which reads the states again and hands them to setState(), so a click by
 * itself never alters what a row shows. The callbacks hold the model through a QPointer and do
 * nothing once it is gone. A row's hasPane must be set before its state, since setState() reads it
 * to choose the control.
 */
#include "app/together/PermissionRows.h"

#include "app/model/AppModel.h"
#include "app/services/location/LocationCoordinator.h"
#include "app/together/TogetherIcons.h"
#include "app/together/TogetherText.h"
#include "design/DesignColor.h"
#include "design/DesignFonts.h"
#include "design/DesignText.h"
#include "design/DesignTokens.h"
#include "design/Glass.h"
#include "widgets/support/GlassButton.h"

#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace plinket {

namespace {

// The icon is painted, not laid out, so this size also sets the room kept for it: the row's left
// margin and its minimum height are both worked out from it.
constexpr qreal iconSide = 34;

// Gives the icon's shape in one flat colour. `side` is in logical units and `dpr` sets how many
// pixels stand behind them: a side of 11 at a ratio of 2 gives a pixmap 22 pixels wide that still
// draws 11 wide.
QPixmap rowTinted(const QIcon &icon, qreal side, const QColor &colour, qreal dpr)
{
    QPixmap pixmap = icon.pixmap(QSize(int(side), int(side)), dpr);
    QPainter p(&pixmap);
    // SourceIn keeps the alpha already in the pixmap and takes only the colour from the fill, so
    // soft edges stay soft. The default mode would paint a solid square.
    p.setCompositionMode(QPainter::CompositionMode_SourceIn);
    p.fillRect(pixmap.rect(), colour);
    return pixmap;
}

// The "on" mark: a check and "on", with its menu on a secondary click.
class OnMark final : public QWidget {
public:
    OnMark(PermissionRow *row, QWidget *parent) : QWidget(parent), m_row(row)
    {
        auto *layout = new QHBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(6);
        auto *check = new QLabel(this);
        check->setPixmap(rowTinted(TogetherIcons::check(), 11, DS::thread, devicePixelRatioF()));
        layout->addWidget(check);
        layout->addWidget(TogetherText::plainLabel(QCoreApplication::translate("PermissionRow", "on"),
                                                   DS::body(11.5, DS::Weight::bold), DS::thread, this));
    }

protected:
    void contextMenuEvent(QContextMenuEvent *event) override
    {
        // The menu is built anew for each click, so it follows the callbacks and hasPane as they
        // are now. It comes back owned by the caller, hence the two ways it ends below: deleted at
        // once when empty, or by itself on closing.
        QMenu *menu = m_row->makeMenu();
        if (menu->isEmpty()) {
            delete menu;
            return;
        }
        // popup() returns while the menu is still open, so it can't be deleted here. Without this
        // attribute each click would leave one more menu living as a child of the row.
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(event->globalPos());
    }

private:
    PermissionRow *m_row;
};

} // namespace

// All the possible controls are made here and stay in the layout for the row's whole life;
// setState() only shows and hides them. A hidden widget takes no room in a box layout, so the text
// gets the width they leave.
PermissionRow::PermissionRow(const QIcon &icon, const QString &title, const QString &line, QWidget *parent)
    : QWidget(parent), m_icon(icon), m_title(TogetherText::plainLabel(title, DS::display(17, DS::Weight::bold), DS::Glass::ink, this)),
      m_line(TogetherText::plainLabel(line, DS::body(11), DS::Glass::inkMuted, this)), m_on(new OnMark(this, this)),
      m_turnOn(new GlassButton(tr("turn on"), GlassButton::Weight::quiet, GlassButton::ControlSize::small, this)),
      m_settings(new GlassButton(tr("settings"), GlassButton::Weight::quiet, GlassButton::ControlSize::small, this)),
      m_noPane(TogetherText::plainLabel(tr("the system said no"), DS::body(11), DS::Glass::inkMuted, this))
{
    m_line->setWordWrap(true);
    m_settings->setToolTip(settingsTooltip());
    auto *layout = new QHBoxLayout(this);
    // The left margin is the disc's inset of 14, its 34 and a gap of 12, so the text starts at 60.
    // The 14 has to match the x at which paintEvent() draws the disc.
    layout->setContentsMargins(14 + int(iconSide) + 12, 10, 14, 10);
    layout->setSpacing(12);
    // Title and line stay together, centred, however tall the row is made.
    auto *text = new QVBoxLayout;
    text->setSpacing(2);
    text->addStretch(1);
    text->addWidget(m_title);
    text->addWidget(m_line);
    text->addStretch(1);
    layout->addLayout(text, 1);
    layout->addSpacing(8);
    layout->addWidget(m_on);
    layout->addWidget(m_turnOn);
    layout->addWidget(m_settings);
    m_noPane->setWordWrap(true);
    m_noPane->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_noPane->setFixedWidth(noPaneWidth);
    layout->addWidget(m_noPane);
    // Leaves 10 above and below the disc: 34 + 20 = 54.
    setMinimumHeight(int(iconSide) + 20);
    // The callback is looked up at the click, not now, so the owner can set or replace it after
    // the row is built. An empty one makes the click do nothing.
    connect(m_turnOn, &QAbstractButton::clicked, this, [this] {
        if (onTurnOn)
            onTurnOn();
    });
    connect(m_settings, &QAbstractButton::clicked, this, [this] {
        if (onSettings)
            onSettings();
    });
    // Settles which control is visible before the row is first shown; hasPane plays no part in
    // this state, so the owner can still set it afterwards.
    setState(PermissionState::ask);
}

// Shows one control for each state: the mark for on, the button for ask and off, and for denied
// either the settings button or the note. hasPane is read only here, so changing it later shows
// nothing until the next call.
void PermissionRow::setState(PermissionState state)
{
    m_state = state;
    const bool on = state == PermissionState::on;
    m_on->setVisible(on);
    m_turnOn->setVisible(state == PermissionState::ask || state == PermissionState::off);
    // Where this desktop has no page for it, a refused row offers nothing rather than a button
    // that would do nothing.
    m_settings->setVisible(state == PermissionState::denied && hasPane);
    // ... but says what to do instead, so that the row does not look merely broken.
    m_noPane->setVisible(state == PermissionState::denied && !hasPane);
    // The disc and the glyph are painted in colours that depend on the state, and showing or
    // hiding the children need not repaint them.
    update();
}

void PermissionRow::setNoPaneNote(const QString &note)
{
    m_noPane->setText(note);
}

// Builds a new menu at each call, with only the items that can act now. With no onTurnOff and no
// settings page it comes back empty, which the caller has to expect.
QMenu *PermissionRow::makeMenu()
{
    auto *menu = new QMenu(this);
    if (onTurnOff)
        menu->addAction(tr("turn off"), this, [this] {
            // Checked again because the callback may have been cleared while the menu was open.
            if (onTurnOff)
                onTurnOff();
        });
    // This desktop may have no page for it: then no item that would do nothing.
    if (hasPane)
        menu->addAction(tr("settings\u2026"), this, [this] {
            if (onSettings)
                onSettings();
        });
    return menu;
}

void PermissionRow::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath ground;
    ground.addRoundedRect(QRectF(rect()), 18, 18);
    p.fillPath(ground, DS::withOpacity(Qt::white, 0.38));
    const bool on = m_state == PermissionState::on;
    // Centred on the row's height: 54 gives a top of 10, and 55 gives 10.5, since iconSide is a
    // qreal and the division keeps the half.
    const QRectF circle(14, (height() - iconSide) / 2, iconSide, iconSide);
    p.setPen(Qt::NoPen);
    p.setBrush(on ? DS::threadSoft : DS::withOpacity(Qt::white, 0.55));
    p.drawEllipse(circle);
    QRectF glyph(0, 0, 15, 15);
    glyph.moveCenter(circle.center());
    // As many pixels as the painter draws with, also when the row is drawn into a larger picture.
    const qreal density = std::max(devicePixelRatioF(), std::sqrt(std::abs(p.deviceTransform().determinant())));
    // The determinant is the factor by which areas grow, so its root is the scale of lengths:
    // drawn at twice the size it is 4, the density 2, and the 15-wide glyph gets 30 pixels. The
    // empty source rectangle stands for the whole pixmap.
    p.drawPixmap(glyph, rowTinted(m_icon, 15, on ? DS::thread : DS::Glass::inkMuted, density), QRectF());
}

PrecisionOption::PrecisionOption(const QString &text, QWidget *parent) : QAbstractButton(parent)
{
    setText(text);
    setCursor(Qt::PointingHandCursor);
    // A click must not flip the look by itself. Which option is filled comes only from
    // setSelected(), called with the model's precision.
    setCheckable(false);
}

void PrecisionOption::setSelected(bool selected)
{
    // refresh() calls this on any change in the models, so an unchanged choice returns here
    // without a repaint.
    if (selected == m_selected)
        return;
    m_selected = selected;
    update();
}

// Measures with the same font that paintEvent() draws with; the two must change together or the
// words may not fit. The capsule adds 10 on each side and 5 above and below, rounded up so that no
// fraction is cut: a text 61.3 wide gives 82.
QSize PrecisionOption::sizeHint() const
{
    DS::TextStyle style;
    style.font = DS::body(11, DS::Weight::bold);
    const QSizeF text = DS::textSize(this->text(), style);
    return QSize(int(std::ceil(text.width() + 20)), int(std::ceil(text.height() + 10)));
}

void PrecisionOption::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QPainterPath capsule = DS::glassCapsule(QRectF(rect()));
    p.fillPath(capsule, m_selected ? DS::withOpacity(DS::thread, 0.85) : DS::withOpacity(Qt::white, 0.5));
    DS::TextStyle style;
    style.font = DS::body(11, DS::Weight::bold);
    style.color = m_selected ? QColor(Qt::white) : DS::Glass::inkMuted;
    style.alignment = Qt::AlignCenter;
    DS::drawText(p, QRectF(rect()), text(), style);
}

// A window that is closed or still asking reads as ask, so its row keeps offering "turn on" until
// sharing has really begun.
PermissionState PermissionRows::windowState(LocationSharing sharing)
{
    switch (sharing) {
    case LocationSharing::denied:
        return PermissionState::denied;
    case LocationSharing::sharing:
        return PermissionState::on;
    case LocationSharing::closed:
    case LocationSharing::asking:
        break;
    }
    return PermissionState::ask;
}

// Limited access counts as on, just like full access; an undecided one leaves the row at ask.
PermissionState PermissionRows::facesState(ContactsAccess access)
{
    switch (access) {
    case ContactsAccess::denied:
        return PermissionState::denied;
    case ContactsAccess::authorized:
    case ContactsAccess::limited:
        return PermissionState::on;
    case ContactsAccess::notDetermined:
        break;
    }
    return PermissionState::ask;
}

PermissionRows::PermissionRows(AppModel &model, bool showsDetail, QWidget *parent)
    : QWidget(parent), m_model(&model), m_showsDetail(showsDetail),
      m_window(new PermissionRow(TogetherIcons::window(), tr("open your window"),
                                 tr("your neighbourhood, behind your side of the glass \u2014 never your address"), this)),
      m_music(new PermissionRow(TogetherIcons::music(), tr("share what you're playing"),
                                tr("your record spins on their desk while spotify or your music player plays"), this)),
      m_faces(new PermissionRow(TogetherIcons::person(), tr("faces on the window"),
                                tr("your own picture from this computer's account \u2014 it stays on this computer"), this)),
      m_notifications(new PermissionRow(TogetherIcons::bell(), tr("when they pin something"),
                                        tr("a quiet note from them, like a text"), this)),
      m_strip(new QWidget(this)), m_neighbourhood(new PrecisionOption(tr("neighbourhood"), m_strip)),
      m_block(new PrecisionOption(tr("this block"), m_strip)),
      m_close(new QPushButton(tr("close it"), m_strip))
{
    // Copied into each callback below. The callbacks may outlast the model, and the pointer turns
    // null when the model is destroyed.
    QPointer<AppModel> guarded(&model);
    Permissions *permissions = model.permissions();
    // Each row's settings page, and what it says instead where this desktop has none.
    const auto rowPane = [guarded](PermissionRow *row, SettingsPane pane, const QString &noPaneNote) {
        // Used without a check because this helper runs only within the constructor, while the
        // model is alive; the stored callback runs later and does check. The final refresh() then
        // sets the states with hasPane already known.
        row->hasPane = guarded->permissions()->hasPane(pane);
        row->setNoPaneNote(noPaneNote);
        row->onSettings = [guarded, pane] {
            if (guarded)
                guarded->permissions()->open(pane);
        };
    };
    // The window row gets no onTurnOff, so its menu has no "turn off"; the strip's close button
    // does that instead.
    m_window->onTurnOn = [guarded] {
        if (guarded)
            guarded->openMyWindow();
    };
    rowPane(m_window, SettingsPane::location, tr("switch location services on for plinket"));
    // The asks run on their own; the rows change when the models say so.
    m_music->onTurnOn = [guarded] {
        if (guarded)
            guarded->permissions()->askMusic();
    };
    // Music is the only row given this callback, and so the only one whose menu offers "turn off".
    m_music->onTurnOff = [guarded] {
        if (guarded)
            guarded->permissions()->setSharesMusic(false);
    };
    rowPane(m_music, SettingsPane::automation, tr("let plinket see your music player"));
    m_faces->onTurnOn = [guarded] {
        if (guarded)
            guarded->requestContactsAccess();
    };
    rowPane(m_faces, SettingsPane::contacts, tr("no contacts here plinket can read"));
    m_notifications->onTurnOn = [guarded] {
        if (guarded)
            guarded->permissions()->askNotifications();
    };
    rowPane(m_notifications, SettingsPane::notifications, tr("no notification service is running here"));

    auto *howClose = TogetherText::plainLabel(tr("how close a look"), DS::body(11.5), DS::Glass::inkMuted, m_strip);
    m_close->setFlat(true);
    m_close->setFont(DS::body(11, DS::Weight::semibold));
    m_close->setCursor(Qt::PointingHandCursor);
    m_close->setStyleSheet(QStringLiteral("QPushButton { border: none; background: transparent; color: %1; padding-left: 4px; }")
                               .arg(DS::Glass::inkMuted.name()));
    auto *strip = new QHBoxLayout(m_strip);
    strip->setContentsMargins(14, 0, 14, 0);
    strip->setSpacing(6);
    strip->addWidget(howClose);
    strip->addStretch();
    strip->addSpacing(8);
    strip->addWidget(m_neighbourhood);
    strip->addWidget(m_block);
    strip->addWidget(m_close);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(rowSpacing);
    // The strip is pulled up under the window row, closer to it than the rows are to each other.
    auto *window = new QVBoxLayout;
    window->setContentsMargins(0, 0, 0, 0);
    // 10 - 4 = 6 between the window row and the strip. While the strip is hidden this gap goes
    // with it, and the music row follows at the usual 10.
    window->setSpacing(rowSpacing - stripPullUp);
    window->addWidget(m_window);
    window->addWidget(m_strip);
    layout->addLayout(window);
    layout->addWidget(m_music);
    layout->addWidget(m_faces);
    layout->addWidget(m_notifications);
    // Height to spare stays under the rows, each as tall as its words.
    layout->addStretch(1);

    LocationCoordinator *location = model.location();
    // The click only tells the model. The filled capsule moves when precisionChanged comes back
    // through refresh().
    connect(m_neighbourhood, &QAbstractButton::clicked, this, [guarded] {
        if (guarded)
            guarded->location()->setPrecision(HerePrecision::neighbourhood);
    });
    connect(m_block, &QAbstractButton::clicked, this, [guarded] {
        if (guarded)
            guarded->location()->setPrecision(HerePrecision::block);
    });
    connect(m_close, &QAbstractButton::clicked, this, [guarded] {
        if (guarded)
            guarded->closeMyWindow();
    });
    // Each of these signals leads to the same full refresh, so it doesn't matter which one comes
    // first or whether several come together.
    connect(location, &LocationCoordinator::sharingChanged, this, &PermissionRows::refresh);
    connect(location, &LocationCoordinator::precisionChanged, this, &PermissionRows::refresh);
    connect(permissions, &Permissions::notificationsChanged, this, &PermissionRows::refresh);
    connect(permissions, &Permissions::sharesMusicChanged, this, &PermissionRows::refresh);
    connect(permissions, &Permissions::playersChanged, this, &PermissionRows::refresh);
    connect(&model, &AppModel::contactsAccessChanged, this, &PermissionRows::refresh);
    // Must come after the rowPane calls: this is the first time the rows get their real states,
    // and a denied one needs its hasPane by then.
    refresh();
}

// Reads each state from the models and keeps none of its own, so it can be called at any time and
// as often as wanted. Once the model is gone the rows stay as they last looked.
void PermissionRows::refresh()
{
    if (!m_model)
        return;
    const LocationSharing sharing = m_model->location()->sharing();
    m_window->setState(windowState(sharing));
    m_music->setState(m_model->permissions()->music());
    m_faces->setState(facesState(m_model->contactsAccess()));
    m_notifications->setState(m_model->permissions()->notifications());
    // Needs both: the owner asked for detail, and the window is really being shared. While it is
    // still asking there is no strip yet.
    m_strip->setVisible(m_showsDetail && sharing == LocationSharing::sharing);
    // Set even while the strip is hidden, so that the right option is already filled when it
    // appears.
    const HerePrecision precision = m_model->location()->precision();
    m_neighbourhood->setSelected(precision == HerePrecision::neighbourhood);
    m_block->setSelected(precision == HerePrecision::block);
}

} // namespace plinket
