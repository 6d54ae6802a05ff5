/*
 * Builds two centred rows, the action buttons above and the version with an optional update check
 * below. A click on an action changes nothing here: it emits asked() with a Confirmation, and the
 * static text functions turn that same value into the title, message and button of the question.
 * refresh() is the one place that sets the action texts and decides what is visible. It runs at
 * the end of the constructor, on two model signals and on each show. No signal of the updater is
 * connected, so the update check appears or goes only when refresh() runs.
 */
#include "app/shell/BoardPageFooter.h"

#include "app/services/AppVersion.h"

#include "app/model/AppModel.h"
#include "app/services/update/AppUpdater.h"
#include "app/together/TogetherIcons.h"
#include "design/DesignColor.h"
#include "design/DesignFonts.h"
#include "design/Glass.h"
#include "widgets/support/MnemonicText.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>


namespace plinket {

namespace {

// The icon drawn in `colour` (the line icons come in black).
QIcon tinted(const QIcon &icon, const QColor &colour)
{
    // Taken at 96 pixels though the buttons show 13, so the icon is scaled down rather than up on
    // dense screens.
    QPixmap pixmap = icon.pixmap(QSize(96, 96));
    QPainter p(&pixmap);
    // SourceIn keeps the alpha already in the pixmap and replaces its colour, so the fill lands on
    // the strokes alone and their soft edges survive.
    p.setCompositionMode(QPainter::CompositionMode_SourceIn);
    p.fillRect(pixmap.rect(), colour);
    // Painting has to end before the pixmap is shared with the icon.
    p.end();
    return QIcon(pixmap);
}

// A footer button: its icon before its title, no chrome.
QPushButton *quiet(const QIcon &icon, const QString &objectName, QWidget *parent)
{
    // Comes without a title: refresh() sets it, since one of the titles holds the partner's name.
    auto *button = new QPushButton(parent);
    button->setObjectName(objectName);
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setFont(DS::body(11, DS::Weight::semibold));
    button->setIcon(tinted(icon, DS::Glass::inkMuted));
    button->setIconSize(QSize(13, 13));
    button->setStyleSheet(QStringLiteral("QPushButton { border: none; background: transparent; padding: 0; color: %1; }")
                              .arg(DS::Glass::inkMuted.name(QColor::HexRgb)));
    return button;
}

// A label of the version row. Its colour goes through the palette, where WindowText is the role a
// label draws its text with.
QLabel *versionPart(const QString &objectName, QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setObjectName(objectName);
    label->setTextFormat(Qt::PlainText);
    label->setFont(DS::body(10));
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, DS::withOpacity(DS::Glass::inkMuted, 0.8));
    label->setPalette(palette);
    return label;
}

} // namespace

QString BoardPageFooter::actionText(Confirmation confirmation, const QString &name)
{
    // There is no default, so a compiler can warn when a new enumerator is left out. newLink
    // breaks out to the return below, which also gives every path a value. With the name "Ana",
    // release gives "let Ana's computers go".
    switch (confirmation) {
    case Confirmation::leave:
        return tr("disconnect this computer");
    case Confirmation::release:
        return tr("let %1's computers go").arg(name);
    case Confirmation::newLink:
        break;
    }
    return tr("new link");
}

QString BoardPageFooter::questionTitle(Confirmation confirmation, const QString &name)
{
    switch (confirmation) {
    case Confirmation::leave:
        return tr("disconnect this computer?");
    case Confirmation::release:
        return tr("let %1's computers go?").arg(name);
    case Confirmation::newLink:
        break;
    }
    return tr("make a new link?");
}

QString BoardPageFooter::questionMessage(Confirmation confirmation, const QString &name)
{
    // Only leave and release use the name; for newLink it is ignored.
    switch (confirmation) {
    case Confirmation::leave:
        return tr("the board keeps going for %1. this computer can come back any time with our link.").arg(name);
    case Confirmation::release:
        return tr("every computer of %1's comes off the board \u2014 for an old laptop still signed in as them. our "
                  "link still brings them back.")
            .arg(name);
    case Confirmation::newLink:
        break;
    }
    return tr("the link you've sent stops working, for anyone who has it. nobody already on the board is affected.");
}

QString BoardPageFooter::destructiveText(Confirmation confirmation)
{
    switch (confirmation) {
    case Confirmation::leave:
        return tr("disconnect");
    case Confirmation::release:
        return tr("let them go");
    case Confirmation::newLink:
        break;
    }
    return tr("make a new link");
}

QString BoardPageFooter::versionText(const QVariantMap &info)
{
    return AppVersion::text(info);
}

QVariantMap BoardPageFooter::applicationInfo()
{
    return AppVersion::info();
}

BoardPageFooter::BoardPageFooter(AppModel &model, AppUpdater *updater, QWidget *parent)
    : QWidget(parent), m_model(&model), m_updater(updater),
      m_leave(quiet(TogetherIcons::leave(), QStringLiteral("boardPageDisconnect"), this)),
      m_release(quiet(TogetherIcons::computerOff(), QStringLiteral("boardPageRelease"), this)),
      m_newLink(quiet(TogetherIcons::renew(), QStringLiteral("boardPageNewLink"), this)),
      m_version(versionPart(QStringLiteral("boardPageVersion"), this)),
      m_dot(versionPart(QStringLiteral("boardPageVersionDot"), this))
{
    auto *check = new QPushButton(checkText(), this);
    check->setObjectName(QStringLiteral("boardPageCheckForUpdates"));
    check->setFlat(true);
    check->setCursor(Qt::PointingHandCursor);
    check->setFont(DS::body(10));
    // HexArgb keeps the 0.8 opacity in the style sheet; HexRgb would drop it and the text would be
    // darker than the version beside it.
    check->setStyleSheet(QStringLiteral("QPushButton { border: none; background: transparent; padding: 0; color: %1; }")
                             .arg(DS::withOpacity(DS::Glass::inkMuted, 0.8).name(QColor::HexArgb)));
    m_check = check;
    m_dot->setText(QStringLiteral("\u00B7"));
    // Shown as it is, never looked up for translation.
    m_version->setText(versionText(applicationInfo()));

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 4, 0, 0);
    layout->setSpacing(10);
    auto *actions = new QHBoxLayout;
    actions->setSpacing(16);
    // The stretches on both sides keep the row centred when the release button is hidden, as a
    // hidden widget takes no room in the layout.
    actions->addStretch();
    actions->addWidget(m_leave);
    actions->addWidget(m_release);
    actions->addWidget(m_newLink);
    actions->addStretch();
    layout->addLayout(actions);
    auto *version = new QHBoxLayout;
    version->setSpacing(8);
    version->addStretch();
    version->addWidget(m_version);
    version->addWidget(m_dot);
    version->addWidget(m_check);
    version->addStretch();
    layout->addLayout(version);

    connect(m_leave, &QAbstractButton::clicked, this, [this] { emit asked(Confirmation::leave); });
    connect(m_release, &QAbstractButton::clicked, this, [this] { emit asked(Confirmation::release); });
    connect(m_newLink, &QAbstractButton::clicked, this, [this] { emit asked(Confirmation::newLink); });
    connect(m_check, &QAbstractButton::clicked, this, &BoardPageFooter::checkForUpdates);
    connect(&model, &AppModel::presenceChanged, this, &BoardPageFooter::refresh);
    connect(&model, &AppModel::tokenChanged, this, &BoardPageFooter::refresh);
    // Comes last because it uses all the buttons and the dot, which must exist by now. Until it
    // runs the three actions have no text.
    refresh();
}

QAbstractButton *BoardPageFooter::button(Confirmation confirmation) const
{
    switch (confirmation) {
    case Confirmation::leave:
        return m_leave;
    case Confirmation::release:
        return m_release;
    case Confirmation::newLink:
        break;
    }
    return m_newLink;
}

void BoardPageFooter::refresh()
{
    // The model is held by a QPointer, which turns null if the model is destroyed first; the last
    // texts then stay.
    if (!m_model)
        return;
    const BoardPresence &presence = m_model->presence();
    const PartnerID partner = m_model->partner();
    // A button reads "&" as the mark of a shortcut key, so a name like "A & B" has to be escaped
    // here. actionText() itself returns the plain text.
    for (Confirmation c : {Confirmation::leave, Confirmation::release, Confirmation::newLink})
        button(c)->setText(MnemonicText::escaped(actionText(c, presence.name(partner))));
    m_release->setVisible(presence.isPaired(partner));
    // The dot only separates the version from the check, so both come and go together.
    const bool updates = m_updater && m_updater->hasController();
    m_dot->setVisible(updates);
    m_check->setVisible(updates);
}

void BoardPageFooter::checkForUpdates()
{
    // Tested again because the updater may have gone or lost its controller since the last
    // refresh() showed the button.
    if (m_updater && m_updater->hasController())
        m_updater->checkForUpdates();
}

void BoardPageFooter::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Catches a change in the updater while the footer was hidden, which nothing else here would
    // report.
    refresh();
}

} // namespace plinket
