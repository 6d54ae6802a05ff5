/*
 * Builds the card's whole column once, in the constructor, and afterwards brings it up to date
 * from the model's signals. Most of these signals lead to refresh(), which rereads the model and
 * writes texts, faces and switches in place; a refusal goes through followRefusal(), so that the
 * notice unfolds, and a pairing change through refreshJoinRow(). The share piece and the join row
 * are replaced by new widgets when their kind changes. What the person does goes the other way,
 * straight to the model, and its result comes back through the signals. Two animated values drive
 * the notice's height and opacity and the join row's fade.
 */
#include "app/shell/BoardPageColumn.h"

#include "app/compose/tray/TrayControl.h"
#include "app/compose/tray/WindowChoice.h"
#include "app/model/AppModel.h"
#include "app/together/BringThemOver.h"
#include "app/together/ChoosePerson.h"
#include "app/together/JoinPanel.h"
#include "app/together/PermissionRows.h"
#include "app/together/PersonFace.h"
#include "app/together/TogetherIcons.h"
#include "app/together/TogetherText.h"
#include "design/DesignColor.h"
#include "design/DesignFonts.h"
#include "design/DesignTokens.h"
#include "design/Glass.h"
#include "widgets/support/BoardImageStore.h"
#include "widgets/support/GlassButton.h"
#include "widgets/support/GlassShadows.h"

#include <QAbstractButton>
#include <QFontMetrics>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

namespace plinket {

namespace {

constexpr qreal faceSize = 58;
constexpr int leastPersonWidth = 150;
// Shared by my name field and the partner's name label, so that the status lines below them start
// at the same height.
constexpr int nameHeight = 30;
// Must stay within leastPersonWidth: the field has a fixed size and sits in a person column that
// may be just 150 wide.
constexpr int nameFieldWidth = 130;

// A rounded rectangle of one colour behind its children.
class Ground final : public QWidget {
public:
    Ground(QColor colour, qreal radius, QWidget *parent) : QWidget(parent), m_colour(colour), m_radius(radius) {}

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()), m_radius, m_radius);
        p.fillPath(shape, m_colour);
    }

private:
    QColor m_colour;
    qreal m_radius;
};

// The widget's opacity through an effect of its own (made when first needed); at 1 the effect goes,
// so a settled widget draws directly.
void setOpacity(QWidget *widget, qreal opacity)
{
    // Setting a null effect makes Qt delete the old one, so the next call below 1 starts from a
    // new effect.
    if (opacity >= 1) {
        widget->setGraphicsEffect(nullptr);
        return;
    }
    // The cast gives null both for no effect and for one of another kind; in the second case the
    // new effect takes its place and Qt deletes the old.
    auto *effect = qobject_cast<QGraphicsOpacityEffect *>(widget->graphicsEffect());
    if (!effect) {
        effect = new QGraphicsOpacityEffect(widget);
        widget->setGraphicsEffect(effect);
    }
    effect->setOpacity(opacity);
}

// The page's controls take the focus from the keyboard only: a click does not leave it on them. A
// clicked control that then goes away (the code opener, a row's "turn on") would hand it on to
// the next control down, and the page would scroll to that one.
void focusByKeyboardOnly(QWidget *piece)
{
    // Line edits are neither of these two, so the name field keeps its own policy and still takes
    // the focus from a click.
    const auto apply = [](QWidget *w) {
        if (qobject_cast<QAbstractButton *>(w) || qobject_cast<TrayControl *>(w))
            w->setFocusPolicy(Qt::TabFocus);
    };
    // findChildren() returns descendants and not the piece itself, hence the separate call. It
    // sees what exists now: a piece built later has to be passed through here again, as
    // refreshShare() and refreshJoinRow() do.
    apply(piece);
    for (QWidget *w : piece->findChildren<QWidget *>())
        apply(w);
}

// Hides a piece at once and deletes it on the next turn: it may be the sender of the signal
// that replaces it.
void retire(QWidget *piece)
{
    // Null is expected: the first build of a row has no earlier piece to replace.
    if (!piece)
        return;
    piece->hide();
    // The piece leaves the layout now, not when it is deleted, so that its successor can be
    // inserted at the same index and the two never share the row.
    if (QWidget *parent = piece->parentWidget(); parent && parent->layout())
        parent->layout()->removeWidget(piece);
    piece->deleteLater();
}

} // namespace

BoardPageNameField::BoardPageNameField(QWidget *parent) : QLineEdit(parent)
{
    setFrame(false);
    setAlignment(Qt::AlignCenter);
    setFont(DS::display(21, DS::Weight::bold));
    setPlaceholderText(tr("your name"));
    setToolTip(tr("what they see you called"));
    setFixedSize(nameFieldWidth, nameHeight);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Text, DS::Glass::ink);
    palette.setColor(QPalette::PlaceholderText, DS::withOpacity(DS::Glass::ink, 0.35));
    palette.setColor(QPalette::Base, Qt::transparent);
    setPalette(palette);
    setStyleSheet(QStringLiteral("QLineEdit { background: transparent; border: none; }"));
}

void BoardPageNameField::paintEvent(QPaintEvent *event)
{
    // The line edit draws itself first; the underline goes over it, as a sign of focus in place of
    // the frame that is switched off.
    QLineEdit::paintEvent(event);
    if (!hasFocus())
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath line;
    // With a height of 30 the line runs from 28.5 to the bottom edge; a radius of 0.75, half its
    // thickness, rounds its ends fully.
    line.addRoundedRect(QRectF(0, height() - 1.5, width(), 1.5), 0.75, 0.75);
    p.fillPath(line, DS::withOpacity(DS::thread, 0.5));
}

QColor BoardPageDesktopIcon::symbolColour(bool on)
{
    return on ? DS::thread : DS::Glass::inkMuted;
}

QColor BoardPageDesktopIcon::discColour(bool on)
{
    return on ? DS::threadSoft : DS::withOpacity(Qt::white, 0.55);
}

BoardPageDesktopIcon::BoardPageDesktopIcon(QWidget *parent) : QWidget(parent)
{
    setFixedSize(34, 34);
}

void BoardPageDesktopIcon::setOn(bool on)
{
    // refresh() calls this for every model signal it follows, so an unchanged value must not cost
    // a repaint.
    if (m_on == on)
        return;
    m_on = on;
    update();
}

void BoardPageDesktopIcon::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(discColour(m_on));
    p.drawEllipse(QRectF(rect()));
    // The symbol at 15, tinted: drawn black, then filled with its colour where it is.
    const qreal side = 17;
    // Four image pixels to each unit: 17 gives a 68 by 68 image, which the pixel ratio of 4 set
    // below brings back to 17. On the 34 disc it lands at (34 - 17) / 2 = 8.5 from the left and
    // top.
    QImage symbol(QSize(int(side * 4), int(side * 4)), QImage::Format_ARGB32_Premultiplied);
    symbol.fill(Qt::transparent);
    {
        // The inner block ends this painter before the image is drawn with the other one.
        QPainter s(&symbol);
        TogetherIcons::desktop().paint(&s, symbol.rect());
        // SourceIn keeps the alpha already in the image and replaces its colour, so the fill
        // touches nothing outside the symbol's strokes.
        s.setCompositionMode(QPainter::CompositionMode_SourceIn);
        s.fillRect(symbol.rect(), symbolColour(m_on));
    }
    symbol.setDevicePixelRatio(4);
    p.drawImage(QPointF((width() - side) / 2, (height() - side) / 2), symbol);
}

QString BoardPageColumn::myStatus(bool rejected, bool connected)
{
    // Refusal wins over the connection: refused and connected still reads "not on the board".
    if (rejected)
        return tr("this computer \u00B7 not on the board");
    return connected ? tr("this computer") : tr("this computer \u00B7 reconnecting");
}

QString BoardPageColumn::partnerStatus(bool paired, bool online)
{
    // Pairing is asked first, so an unpaired partner reads "not here yet" whatever the online flag
    // says.
    if (!paired)
        return tr("not here yet");
    return online ? tr("here now") : tr("away");
}

QString BoardPageColumn::noticeLine(const QString &name)
{
    return tr("from %1's computer, or yours elsewhere. nothing on the board was lost.").arg(name);
}

QString BoardPageColumn::askLine(const QString &name)
{
    return tr("ask %1 for our link, and tap it.").arg(name);

}

int BoardPageColumn::personWidth()
{
    // 150, unless a status line would wrap: then as wide as the longest, both columns alike.
    const QFontMetrics metrics(DS::body(11));
    // Measures each combination of flags through the functions that also fill the labels, so
    // translated texts count too. The font above must stay the one buildPerson() gives the status
    // labels.
    int widest = 0;
    for (const bool rejected : {false, true})
        for (const bool connected : {false, true})
            widest = std::max(widest, metrics.horizontalAdvance(myStatus(rejected, connected)));
    for (const bool paired : {false, true})
        for (const bool online : {false, true})
            widest = std::max(widest, metrics.horizontalAdvance(partnerStatus(paired, online)));
    // Two pixels of slack keep a line that just fits from wrapping. A widest line of 120 gives
    // max(150, 122) = 150; one of 170 gives 172.
    return std::max(leastPersonWidth, widest + 2);
}

BoardPageColumn::BoardPageColumn(AppModel &model, AppUpdater *updater, ViewClock &clock, QWidget *parent)
    : QWidget(parent), m_model(&model), m_clock(clock)
{
    // BoardPage::layoutCard() takes the card's width from this one and changes the height alone.
    setFixedWidth(columnWidth + 2 * sidePadding);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(sidePadding, 34, sidePadding, 24);
    layout->setSpacing(22);

    layout->addWidget(buildNotice());
    layout->addWidget(buildPeople(), 0, Qt::AlignHCenter);

    // This holder groups title, share piece and caption, so that refreshShare() can hide them
    // together through the title's parent.
    auto *share = new QWidget(this);
    m_shareLayout = new QVBoxLayout(share);
    m_shareLayout->setContentsMargins(0, 0, 0, 0);
    m_shareLayout->setSpacing(8);
    m_shareTitle = TogetherText::plainLabel(shareTitleText(), DS::display(22, DS::Weight::bold), DS::Glass::ink, share, Qt::AlignCenter);
    m_shareCaption = TogetherText::plainLabel(shareCaptionText(), DS::body(10.5), DS::Glass::inkMuted, share, Qt::AlignCenter);
    m_shareCaption->setWordWrap(true);
    m_shareLayout->addWidget(m_shareTitle);
    m_shareLayout->addWidget(m_shareCaption);
    layout->addWidget(share);

    m_permissions = new PermissionRows(model, true, this);
    layout->addWidget(section(tr("this computer"), {m_permissions, buildDesktopRow()}));

    m_joinHolder = new QWidget(this);
    auto *joinLayout = new QVBoxLayout(m_joinHolder);
    joinLayout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(section(tr("someone else's board"), {m_joinHolder}));

    m_footer = new BoardPageFooter(model, updater, this);
    layout->addWidget(m_footer);
    // The glass buttons of the column cast their shadows through it, uncut by their rows.
    new GlassShadows(this);

    // Connected before the first values are set below. The pieces must all be built by then, since
    // refresh() uses the widgets without checking them.
    connect(&m_noticeReveal, &AnimatedValue::valueChanged, this, &BoardPageColumn::showNoticeAt);
    connect(&m_joinReveal, &AnimatedValue::valueChanged, this, [this](qreal v) {
        // At most one of the three is set at a time; refreshJoinRow() nulls those it retires, so a
        // piece waiting for deletion is not touched.
        for (QWidget *piece : {static_cast<QWidget *>(m_joinButton), static_cast<QWidget *>(m_chooser),
                               static_cast<QWidget *>(m_joinPanel)})
            if (piece)
                setOpacity(piece, v);
    });
    connect(&model, &AppModel::connectionRejectedChanged, this, &BoardPageColumn::followRefusal);
    connect(&model, &AppModel::pairingChanged, this, [this] { refreshJoinRow(false); });
    // A braced list in a range-for needs a single element type, so a signal with other parameters
    // must be connected on its own.
    for (auto signal : {&AppModel::presenceChanged, &AppModel::connectionChanged, &AppModel::tokenChanged,
                        &AppModel::sharingChanged, &AppModel::myDisplayNameChanged,
                        &AppModel::showsBoardOnDesktopChanged})
        connect(&model, signal, this, &BoardPageColumn::refresh);

    // Set and not animated: a page opened on a computer already refused shows its notice in full
    // from the start. The direct call below makes that first state independent of whether
    // setValue() signals.
    m_noticeReveal.setValue(model.connectionRejected() ? 1 : 0);
    showNoticeAt(m_noticeReveal.value());
    refresh();
    refreshJoinRow(false);
    // A page comes into view as things are: the dots and the switch start where they stand.
    m_myFace->hereness().setValue(m_myFace->face().isHere ? 1 : 0);
    m_partnerFace->hereness().setValue(m_partnerFace->face().isHere ? 1 : 0);
    m_switch->onValue().setValue(m_switch->isOn() ? 1 : 0);
    // Comes last, when the first share piece and join row exist as well.
    focusByKeyboardOnly(this);
}

BoardPageColumn::~BoardPageColumn() = default;

void BoardPageColumn::setImages(BoardImageStore *images)
{
    // Without this an earlier store would go on triggering refreshes after being replaced. On the
    // first call the connection is empty and disconnecting it does nothing.
    disconnect(m_facesConnection);
    m_images = images;
    if (images)
        m_facesConnection = connect(images, &BoardImageStore::facesChanged, this, &BoardPageColumn::refresh);
    // Needed for null too: the faces then drop the pictures they had.
    refresh();
}

QWidget *BoardPageColumn::buildNotice()
{
    // The button and the ask line are both built here; refreshNotice() shows one of them, and
    // showNoticeAt() decides how much of the whole is seen.
    m_notice = new Ground(DS::withOpacity(DS::threadSoft, 0.7), 18, this);
    auto *layout = new QVBoxLayout(m_notice);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(10);
    m_noticeTitle = TogetherText::plainLabel(tr("this computer was taken off the board"),
                               DS::display(20, DS::Weight::bold), DS::Glass::ink, m_notice, Qt::AlignCenter);
    m_noticeTitle->setWordWrap(true);
    m_noticeLine = TogetherText::plainLabel({}, DS::body(11.5), DS::Glass::inkMuted, m_notice, Qt::AlignCenter);
    m_noticeLine->setWordWrap(true);
    m_comeBack = new GlassButton(tr("come back"), GlassButton::Weight::primary,
                                 GlassButton::ControlSize::regular, m_notice);
    m_comeBack->setObjectName(QStringLiteral("boardPageComeBack"));
    m_askLine = TogetherText::plainLabel({}, DS::body(11.5, DS::Weight::semibold), DS::thread, m_notice, Qt::AlignCenter);
    m_askLine->setWordWrap(true);
    layout->addWidget(m_noticeTitle);
    layout->addWidget(m_noticeLine);
    layout->addWidget(m_comeBack, 0, Qt::AlignHCenter);
    layout->addWidget(m_askLine);
    connect(m_comeBack, &QAbstractButton::clicked, this, &BoardPageColumn::comeBack);
    return m_notice;
}

QWidget *BoardPageColumn::buildPeople()
{
    auto *row = new QWidget(this);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 4, 0, 0);
    layout->setSpacing(36);
    // Aligned to the top, so that faces and names stay level even if one status line makes its
    // column taller.
    layout->addWidget(buildPerson(true), 0, Qt::AlignTop);
    layout->addWidget(buildPerson(false), 0, Qt::AlignTop);
    return row;
}

// Runs once for each person and fills that person's members, with empty texts and no picture;
// refreshPeople() supplies the contents, so both calls must come before it.
QWidget *BoardPageColumn::buildPerson(bool isMe)
{
    auto *person = new QWidget(this);
    person->setFixedWidth(personWidth());
    auto *layout = new QVBoxLayout(person);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    auto *face = new PersonFaceView(PersonFace{{}, std::nullopt, false, faceSize, isMe}, person);
    layout->addWidget(face, 0, Qt::AlignHCenter);
    auto *status = TogetherText::plainLabel({}, DS::body(11), DS::Glass::inkMuted, person, Qt::AlignCenter);
    status->setWordWrap(true);
    if (isMe) {
        m_myFace = face;
        m_name = new BoardPageNameField(person);
        m_name->setObjectName(QStringLiteral("boardPageName"));
        // Every keystroke goes to the model, as typed; there is nothing to submit.
        connect(m_name, &QLineEdit::textEdited, this, [this](const QString &text) {
            // textEdited is emitted for the person's edits and not for setText(), so a name that
            // refreshPeople() writes into the field is not sent back to the model.
            if (m_model)
                m_model->setMyDisplayName(text);
        });
        layout->addWidget(m_name, 0, Qt::AlignHCenter);
        m_myStatus = status;
    } else {
        m_partnerFace = face;
        m_partnerName = TogetherText::plainLabel({}, DS::display(21, DS::Weight::bold), DS::Glass::ink, person, Qt::AlignCenter);
        m_partnerName->setFixedHeight(nameHeight);
        layout->addWidget(m_partnerName);
        m_partnerStatus = status;
    }
    layout->addWidget(status);
    return person;
}

QWidget *BoardPageColumn::buildDesktopRow()
{
    auto *row = new Ground(DS::withOpacity(Qt::white, 0.38), 18, this);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(14, 10, 14, 10);
    layout->setSpacing(12);
    m_desktopIcon = new BoardPageDesktopIcon(row);
    layout->addWidget(m_desktopIcon, 0, Qt::AlignVCenter);
    auto *words = new QVBoxLayout;
    words->setSpacing(2);
    auto *title = TogetherText::plainLabel(tr("on your desktop"), DS::display(17, DS::Weight::bold), DS::Glass::ink, row, Qt::AlignCenter);
    auto *line = TogetherText::plainLabel(tr("the window behind your icons \u2014 off for a screen share, back with Ctrl+Shift+D"),
                            DS::body(11), DS::Glass::inkMuted, row, Qt::AlignCenter);
    title->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    line->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    line->setWordWrap(true);
    words->addWidget(title);
    words->addWidget(line);
    // The words take the spare width, which holds the switch at the trailing edge and gives the
    // wrapped line its room.
    layout->addLayout(words, 1);
    layout->addSpacing(8);
    m_switch = new WallpaperSwitch(row);
    m_switch->setObjectName(QStringLiteral("boardPageDesktopSwitch"));
    layout->addWidget(m_switch, 0, Qt::AlignVCenter);
    // The icon is not touched here: the model's change signal brings refresh(), which sets switch
    // and icon from the same value.
    connect(m_switch, &WallpaperSwitch::toggled, this, [this](bool on) {
        if (m_model)
            m_model->setShowsBoardOnDesktop(on);
    });
    return row;
}

QWidget *BoardPageColumn::section(const QString &title, const QList<QWidget *> &content)
{
    auto *box = new QWidget(this);
    auto *layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    QFont font = DS::label(10);
    // Absolute spacing is in pixels: 0.16 of the size 10 gives 1.6 between letters. The 10 repeats
    // the label's size above and has to change with it.
    font.setLetterSpacing(QFont::AbsoluteSpacing, 10 * 0.16);
    auto *label = TogetherText::plainLabel(title.toUpper(), font, DS::taupe, box, Qt::AlignCenter);
    label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    label->setContentsMargins(6, 0, 0, 0);
    layout->addWidget(label);
    for (QWidget *piece : content) {
        // The pieces were made before their box existed, with another parent, and move into it
        // here.
        piece->setParent(box);
        layout->addWidget(piece);
    }
    return box;
}

// Can run at any moment and any number of times: it rewrites values in place and replaces the
// share piece only when pairing changed. The notice's unfolding and the join row are left to their
// own signals.
void BoardPageColumn::refresh()
{
    if (!m_model)
        return;
    refreshNotice();
    refreshPeople();
    refreshShare();
    const bool onDesktop = m_model->showsBoardOnDesktop();
    m_switch->setOn(onDesktop);
    m_desktopIcon->setOn(onDesktop);
}

void BoardPageColumn::refreshNotice()
{
    // The texts are kept current while the notice is hidden too, so it has the right words, and
    // thus the right height, when it unfolds.
    const QString name = m_model->presence().name(m_model->partner());
    m_noticeLine->setText(noticeLine(name));
    m_askLine->setText(askLine(name));
    // Button and ask line exclude each other: with a link to come back by, one press is enough;
    // without one, the partner has to be asked.
    const bool comeBack = m_model->comeBackLink().has_value();
    m_comeBack->setVisible(comeBack);
    m_askLine->setVisible(!comeBack);
}

void BoardPageColumn::followRefusal()
{
    // The contents come before the animation, because showNoticeAt() measures the notice's height
    // from them at each step.
    refreshNotice();
    refreshPeople();
    refreshShare();
    m_noticeReveal.animateTo(m_model->connectionRejected() ? 1 : 0, DS::Glass::appear);
}

void BoardPageColumn::showNoticeAt(qreal reveal)
{
    // Keeps a value outside the range from giving a negative height or an opacity above 1.
    const qreal shown = std::clamp(reveal, 0.0, 1.0);
    // At 0 the notice is hidden, not merely flat, so that the layout drops the spacing around it
    // as well.
    m_notice->setVisible(shown > 0);
    // Once fully open the limit is lifted, so that a longer name can still make the notice grow.
    // Until then it gets its share of the natural height, rounded up: 160 at 0.25 gives 40, and
    // the smallest step still gives a pixel. Each change relays the column, and
    // BoardPage::layoutCard() then fits the card to it.
    if (shown >= 1)
        m_notice->setMaximumHeight(QWIDGETSIZE_MAX);
    else
        m_notice->setMaximumHeight(int(std::ceil(shown * m_notice->heightForWidth(columnWidth))));
    setOpacity(m_notice, shown);
}

// May run in the middle of typing, when the model signals the name just typed. The field's text
// then equals the model's and is not written again, which would throw the cursor to the end.
void BoardPageColumn::refreshPeople()
{
    const BoardPresence &presence = m_model->presence();
    const PartnerID me = m_model->mySlot();
    const PartnerID partner = m_model->partner();
    const bool connected = m_model->connection() == SyncClient::ConnectionState::connected();
    const bool rejected = m_model->connectionRejected();
    const bool paired = presence.isPaired(partner);

    // My dot tells what my status line tells: green for "this computer" alone, taupe while
    // reconnecting and while the room refuses this computer, whatever the line's state then.
    m_myFace->setFace(PersonFace{presence.name(me), m_images ? m_images->imageForFace(me) : std::nullopt,
                                 connected && !rejected, faceSize, true});
    // A picture is looked up only for a paired partner with a store at hand; otherwise the face
    // gets none.
    m_partnerFace->setFace(PersonFace{presence.name(partner),
                                      paired && m_images ? m_images->imageForFace(partner) : std::nullopt,
                                      presence.isOnline(partner), faceSize, paired});
    // At 1 the effect is removed altogether, so the fading costs nothing once the partner is
    // there.
    setOpacity(m_partnerFace, paired ? 1 : unpairedFaceOpacity);

    // The field shows what was typed; only a change made elsewhere is written into it.
    if (m_name->text() != m_model->myDisplayName())
        m_name->setText(m_model->myDisplayName());
    m_partnerName->setText(paired ? presence.name(partner) : tr("your person"));
    TogetherText::setColour(m_partnerName, DS::withOpacity(DS::Glass::ink, paired ? 1 : unpairedNameOpacity));

    m_myStatus->setText(myStatus(rejected, connected));
    m_partnerStatus->setText(partnerStatus(paired, presence.isOnline(partner)));
}

void BoardPageColumn::refreshShare()
{
    // A computer the room refused can neither make a link nor a code: the notice says what to do.
    m_shareTitle->parentWidget()->setVisible(!m_model->connectionRejected());
    // Unpaired shows the title above the full piece; paired shows the compact piece with the
    // caption below.
    const bool paired = m_model->presence().isPaired(m_model->partner());
    m_shareTitle->setVisible(!paired);
    m_shareCaption->setVisible(paired);
    // The piece is kept while its form still fits. Otherwise each presence or connection signal
    // would rebuild it and lose whatever it was showing.
    if (m_share && m_share->isCompact() == paired)
        return;
    retire(m_share);
    QWidget *holder = m_shareTitle->parentWidget();
    m_share = new BringThemOver(*m_model, m_clock, paired, holder);
    focusByKeyboardOnly(m_share);
    // With the old piece out of the layout, title and caption stand at 0 and 1, hidden or not;
    // inserting at 1 puts the new piece between them.
    m_shareLayout->insertWidget(1, m_share);
}

void BoardPageColumn::refreshJoinRow(bool animate)
{
    if (!m_model)
        return;
    const PairingPhase &phase = m_model->pairing();
    // A choice to make always shows the chooser. Idle shows the button until it has been pressed,
    // then the panel; other phases show the panel. So cancelling a choice that came from a link
    // returns to the button, but after a press it returns to the panel.
    const JoinRow want = !m_showsJoin && phase.kind == PairingPhase::Kind::idle ? JoinRow::button
                         : phase.kind == PairingPhase::Kind::choosing          ? JoinRow::chooser
                                                                               : JoinRow::panel;
    // Two choosing phases can offer different people; the chooser is built for one set and has to
    // be replaced for another.
    const bool samePeople = m_chooser && m_chooserPeople == phase.people;
    // The same kind of row is not enough: on the first run no piece exists yet, whatever m_joinRow
    // holds. Leaving a fitting piece alone also keeps what was entered in it when the pairing
    // phase changes.
    const bool current = want == m_joinRow
                         && ((want == JoinRow::button && m_joinButton) || (want == JoinRow::panel && m_joinPanel)
                             || (want == JoinRow::chooser && samePeople));
    if (current)
        return;
    // The piece may be running the very click that led here, which is why it is retired and not
    // deleted on the spot.
    retire(m_joinButton);
    retire(m_chooser);
    retire(m_joinPanel);
    m_joinButton = nullptr;
    m_chooser = nullptr;
    m_joinPanel = nullptr;
    m_joinRow = want;
    QWidget *piece = nullptr;
    switch (want) {
    case JoinRow::button:
        m_joinButton = new GlassButton(joinButtonText(), GlassButton::Weight::quiet, GlassButton::ControlSize::small,
                                       m_joinHolder);
        m_joinButton->setObjectName(QStringLiteral("boardPageJoin"));
        connect(m_joinButton, &QAbstractButton::clicked, this, [this] {
            // Set before the refresh, which would otherwise choose the button again and change
            // nothing.
            m_showsJoin = true;
            refreshJoinRow(true);
        });
        piece = m_joinButton;
        break;
    case JoinRow::chooser:
        // Remembered for the comparison above. A choosing phase has to carry its people, since
        // they are read here directly.
        m_chooserPeople = phase.people;
        m_chooser = new ChoosePerson(
            *phase.people, [this](PartnerID person) { choose(person); }, [this] { cancelChoice(); }, m_joinHolder);
        piece = m_chooser;
        break;
    case JoinRow::panel:
        m_joinPanel = new JoinPanel(*m_model, joinCaption(), m_joinHolder);
        piece = m_joinPanel;
        break;
    }
    focusByKeyboardOnly(piece);
    m_joinHolder->layout()->addWidget(piece);
    // The button keeps its own size in the middle; chooser and panel get no alignment and so fill
    // the row's width.
    m_joinHolder->layout()->setAlignment(piece, want == JoinRow::button ? Qt::AlignHCenter : Qt::Alignment());
    // A child added to a parent already on screen stays hidden until shown; showing it now lets
    // BoardPage::showJoinRow() count it when it lays out the column.
    piece->show();
    if (animate) {
        // Starts again from clear, even if an earlier fade left the value at 1.
        m_joinReveal.setValue(0);
        m_joinReveal.animateTo(1, DS::Glass::appear);
    } else if (m_joinReveal.isMoving()) {
        // A piece that replaces another in mid-fade, say at 0.4, goes on from there; a new widget
        // has no effect and would flash at full strength until the next step.
        setOpacity(piece, m_joinReveal.value());
    }
}

void BoardPageColumn::comeBack()
{
    // Reads the remembered link when it runs, not when pressed; nobody waits for the join.
    QTimer::singleShot(0, m_model, [model = m_model] {
        if (!model)
            return;
        // With no remembered link the press does nothing. The join names no person; if one has to
        // be chosen, the pairing phase brings the chooser into the join row.
        if (const std::optional<BoardLink> link = model->boardLink())
            model->join(JoinDoor::link(link->inviteId), std::nullopt, false);
    });
}

// The delayed call holds the model and not the column, so it still runs if the page goes away
// first; as the timer's context, a destroyed model cancels it.
void BoardPageColumn::choose(PartnerID person)
{
    // Joins only if the question still stands when this runs.
    QTimer::singleShot(0, m_model, [model = m_model, person] {
        if (!model)
            return;
        // A copy, so that the door handed to join() stays intact even if join() changes the
        // model's pairing.
        const PairingPhase phase = model->pairing();
        if (phase.kind == PairingPhase::Kind::choosing && phase.door)
            model->join(*phase.door, person, false);
    });
}

void BoardPageColumn::cancelChoice()
{
    // Only an open question is taken back: a cancel that comes after the phase has moved on leaves
    // the join under way alone.
    if (m_model && m_model->pairing().kind == PairingPhase::Kind::choosing)
        m_model->setPairing(PairingPhase::idle());
}

} // namespace plinket
