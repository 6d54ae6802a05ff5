#include "app/shell/BoardPage.h"

#include "app/model/AppModel.h"
#include "app/shell/BoardPageColumn.h"
#include "app/together/TogetherIcons.h"
#include "design/DesignColor.h"
#include "design/DesignFonts.h"
#include "design/DesignText.h"
#include "design/Glass.h"
#include "widgets/support/FocusRing.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCoreApplication>
#include <QGridLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QWheelEvent>

#include <algorithm>

namespace plinket {

namespace {

// The close button: a cross on a circle of glass (its shadow is the page's to paint, outside it).
class CloseButton final : public QAbstractButton {
public:
    explicit CloseButton(QWidget *parent) : QAbstractButton(parent)
    {
        setObjectName(QStringLiteral("boardPageClose"));
        setAccessibleName(QCoreApplication::translate("BoardPage", "close"));
        setCursor(Qt::PointingHandCursor);
        // Reached by Tab, ringed there; a click leaves the focus where it was.
        setFocusPolicy(Qt::TabFocus);
        setFixedSize(BoardPage::closeSize, BoardPage::closeSize);
    }

protected:
    bool hitButton(const QPoint &pos) const override
    {
        const QPointF d = QPointF(pos) - QRectF(rect()).center();
        return d.x() * d.x() + d.y() * d.y() <= (width() / 2.0) * (width() / 2.0);
    }
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath circle;
        circle.addEllipse(QRectF(rect()));
        DS::paintGlassSurface(p, circle, GlassRole::regular());
        // The cross at 12, semibold: a 24-unit icon drawn about 13 across, in ink at 0.7.
        const qreal side = 13;
        QImage cross(QSize(int(side * 4), int(side * 4)), QImage::Format_ARGB32_Premultiplied);
        cross.fill(Qt::transparent);
        {
            QPainter c(&cross);
            TogetherIcons::close().paint(&c, cross.rect());
            c.setCompositionMode(QPainter::CompositionMode_SourceIn);
            c.fillRect(cross.rect(), DS::withOpacity(DS::Glass::ink, 0.7));
        }
        cross.setDevicePixelRatio(4);
        p.drawImage(QPointF((width() - side) / 2, (height() - side) / 2), cross);
    }
};

// The card's scrolling column. It scrolls when the person scrolls; the page brings a control
// that Tab reached into view itself, and nothing else does: not a control that had the focus
// going away (the code opener as the code card opens, a row's "turn on" as the row turns on) and
// handing it on.
class PageScroll final : public QScrollArea {
public:
    explicit PageScroll(QWidget *parent) : QScrollArea(parent) { setFocusPolicy(Qt::NoFocus); }

protected:
    bool focusNextPrevChild(bool next) override { return QWidget::focusNextPrevChild(next); }
};

// The card: the page paints its glass; a click on it stays here and closes nothing.
class Card final : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void mousePressEvent(QMouseEvent *event) override { event->accept(); }
    void mouseReleaseEvent(QMouseEvent *event) override { event->accept(); }
    void wheelEvent(QWheelEvent *event) override { event->accept(); }
};

// A left-aligned wrapped label that keeps its last word company: whatever width its box gives it,
// its lines wrap a little narrower where that takes a lone word off the last line (as many lines,
// so the height the box measured holds).
class TidyWrap final : public QObject {
public:
    explicit TidyWrap(QLabel *label) : QObject(label) { label->installEventFilter(this); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Resize) {
            auto *label = static_cast<QLabel *>(watched);
            const int width = label->width();
            const int wrap = std::clamp(int(DS::tidyWrapWidth(label->text(), label->font(), width)), 0, width);
            label->setContentsMargins(0, 0, width - wrap, 0);
        }
        return false;
    }
};

// The question in the app's own look as far as a dialog window allows: the cream of its glass for
// the ground, its display face for the question and its buttons (the destructive one on the
// accent, the other cream), its body face for the message, and no room kept for an icon.
void styleQuestion(QMessageBox *box, QPushButton *yes, QPushButton *keep)
{
    QPalette palette = box->palette();
    palette.setColor(QPalette::Window, DS::Glass::cream);
    palette.setColor(QPalette::WindowText, DS::Glass::ink);
    box->setPalette(palette);
    box->setAutoFillBackground(true);
    if (auto *title = box->findChild<QLabel *>(QStringLiteral("qt_msgbox_label")))
        title->setFont(DS::display(20, DS::Weight::bold));
    if (auto *message = box->findChild<QLabel *>(QStringLiteral("qt_msgbox_informativelabel"))) {
        message->setFont(DS::body(12.5));
        QPalette muted = message->palette();
        muted.setColor(QPalette::WindowText, DS::Glass::inkMuted);
        message->setPalette(muted);
        new TidyWrap(message);
    }
    const auto capsule = [](QPushButton *button, const QColor &fill, const QColor &text) {
        button->setFont(DS::display(16, DS::Weight::bold));
        button->setCursor(Qt::PointingHandCursor);
        button->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: %2; border: 1px solid %3; border-radius: 17px;"
                                             " padding: 6px 18px; min-height: 22px; }"
                                             "QPushButton:focus { border-color: %4; }")
                                  .arg(fill.name(QColor::HexArgb), text.name(QColor::HexArgb),
                                       DS::withOpacity(DS::Glass::ink, 0.12).name(QColor::HexArgb),
                                       DS::withOpacity(DS::Glass::accent, 0.6).name(QColor::HexArgb)));
    };
    capsule(yes, DS::Glass::accent, Qt::white);
    capsule(keep, DS::withOpacity(Qt::white, 0.8), DS::Glass::ink);
    // The box keeps a narrow column before its words for an icon, even with none: the column
    // goes, and the buttons, which span it, stand under the words alone.
    if (auto *grid = qobject_cast<QGridLayout *>(box->layout())) {
        for (int i = grid->count() - 1; i >= 0; --i) {
            int row = 0, column = 0, rows = 0, columns = 0;
            grid->getItemPosition(i, &row, &column, &rows, &columns);
            QLayoutItem *item = grid->itemAt(i);
            if (column != 0)
                continue;
            if (item->spacerItem()) {
                delete grid->takeAt(i);
            } else if (QWidget *widget = item->widget(); widget && columns > 1) {
                delete grid->takeAt(i);
                grid->addWidget(widget, row, 1, rows, columns - 1);
            }
        }
        grid->setContentsMargins(22, 20, 22, 16);
    }
}

} // namespace

BoardPage::BoardPage(AppModel &model, AppUpdater *updater, ViewClock &clock, QWidget *parent)
    : QWidget(parent), m_model(model)
{
    setObjectName(QStringLiteral("boardPage"));
    setFocusPolicy(Qt::ClickFocus);
    // The page shows where the keyboard is with its ring; a button's own focus frame would be a
    // second one.
    setStyleSheet(QStringLiteral("QPushButton { outline: none; }"));
    m_card = new Card(this);
    m_scroll = new PageScroll(m_card);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setWidgetResizable(false);
    m_scroll->setAutoFillBackground(false);
    m_scroll->viewport()->setAutoFillBackground(false);
    m_column = new BoardPageColumn(model, updater, clock);
    m_scroll->setWidget(m_column);
    // The card's glass shows through: the scroll area would fill its widget's background.
    m_column->setAutoFillBackground(false);
    m_column->installEventFilter(this);
    m_close = new CloseButton(this);
    m_focusRing = new FocusRing(this);

    connect(m_close, &QAbstractButton::clicked, this, &BoardPage::closeRequested);
    // The keys stay with the page while it shows: a control beneath it that takes the focus (the
    // board, once something in the window changed) would take Escape and leave the page open.
    // Another window (a question, a menu) keeps the focus it takes.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget *, QWidget *now) {
        if (!isVisible() || !now || now == this || isAncestorOf(now) || now->window() != window())
            return;
        setFocus(Qt::OtherFocusReason);
    });
    connect(m_column->footer(), &BoardPageFooter::asked, this, &BoardPage::ask);
    // A join started from the notice or from a link shows how it goes in the join row, low in the
    // column: it comes into view, so that neither its question nor its failure waits unseen.
    connect(&model, &AppModel::pairingChanged, this, [this] {
        if (m_model.pairing().kind != PairingPhase::Kind::idle)
            QTimer::singleShot(0, this, &BoardPage::showJoinRow);
    });
    layoutCard();
}

void BoardPage::showJoinRow()
{
    if (!isVisible() || m_model.pairing().kind == PairingPhase::Kind::idle)
        return;
    // The row's new piece is laid out first, and the column takes its new height.
    m_column->layout()->activate();
    layoutCard();
    m_scroll->ensureWidgetVisible(m_column->joinHolder(), 0, 16);
}

BoardPage::~BoardPage()
{
    // A question still open goes with the page, unanswered.
    if (m_box)
        m_box->disconnect(this);
}

void BoardPage::setImages(BoardImageStore *images)
{
    m_column->setImages(images);
}

QLineEdit *BoardPage::nameField() const
{
    return m_column->nameField();
}

QRect BoardPage::cardRect() const
{
    return m_card->geometry();
}

void BoardPage::ask(Confirmation confirmation)
{
    if (m_box) {
        m_box->disconnect(this);
        m_box->close();
    }
    m_confirming = confirmation;
    const QString name = m_model.presence().name(m_model.partner());
    const QString title = BoardPageFooter::questionTitle(confirmation, name);
    auto *box = new QMessageBox(this);
    box->setObjectName(QStringLiteral("boardPageQuestion"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::WindowModal);
    box->setIcon(QMessageBox::NoIcon);
    // Names are shown as they are, never read as markup.
    box->setTextFormat(Qt::PlainText);
    box->setWindowTitle(title);
    box->setText(title);
    box->setInformativeText(BoardPageFooter::questionMessage(confirmation, name));
    if (auto *informative = box->findChild<QLabel *>(QStringLiteral("qt_msgbox_informativelabel")))
        informative->setTextFormat(Qt::PlainText);
    QPushButton *yes = box->addButton(BoardPageFooter::destructiveText(confirmation), QMessageBox::DestructiveRole);
    yes->setObjectName(QStringLiteral("boardPageQuestionYes"));
    QPushButton *keep = box->addButton(BoardPageFooter::keepText(), QMessageBox::RejectRole);
    keep->setObjectName(QStringLiteral("boardPageQuestionKeep"));
    box->setDefaultButton(keep);
    box->setEscapeButton(keep);
    styleQuestion(box, yes, keep);
    connect(box, &QMessageBox::finished, this,
            [this, box, yes, confirmation] { answered(confirmation, box->clickedButton() == yes); });
    m_box = box;
    box->open();
}

void BoardPage::answered(Confirmation confirmation, bool yes)
{
    m_confirming.reset();
    m_box.clear();
    if (!yes)
        return;
    // Nobody waits: the outcome comes back through the model (a disconnect takes the page away
    // itself, up to five seconds later), and nothing here is disabled meanwhile.
    switch (confirmation) {
    case Confirmation::leave:
        m_model.leaveBoard();
        break;
    case Confirmation::release:
        m_model.releasePartner();
        break;
    case Confirmation::newLink:
        m_model.replaceBoardLink();
        break;
    }
}

void BoardPage::layoutCard()
{
    const int width = m_column->width();
    const int wanted = m_column->hasHeightForWidth() ? m_column->heightForWidth(width) : m_column->sizeHint().height();
    m_column->resize(width, std::max(wanted, m_column->minimumSizeHint().height()));
    const QRect room = rect().adjusted(cardMargin, cardMargin, -cardMargin, -cardMargin);
    const int height = std::max(0, std::min({m_column->height(), cardMaxHeight, room.height()}));
    const QRect card(room.center().x() - width / 2 + 1, room.center().y() - height / 2 + 1, width, height);
    m_card->setGeometry(card);
    m_scroll->setGeometry(m_card->rect());
    m_close->move(card.right() + 1 - closeInset - closeSize, card.top() + closeInset);
    m_close->raise();
    update();
}

bool BoardPage::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_column && event->type() == QEvent::LayoutRequest)
        layoutCard();
    return QWidget::eventFilter(watched, event);
}

namespace {

// Room kept above and below a control that Tab scrolls to: enough for my face over my name.
constexpr int revealMargin = 120;

// `widgets` in reading order on the page: by the middle of each, rows top to bottom (controls
// whose middles lie within a few pixels of the row's first share it), each row left to right. The
// column counts as unscrolled, laid in the card from its top: where it is scrolled to changes no
// control's place in the order.
void sortForReading(QList<QWidget *> &widgets, const QWidget *page, const QWidget *column, QPoint columnAt)
{
    constexpr int sameRow = 6;
    const auto middle = [=](const QWidget *w) {
        return column->isAncestorOf(w) ? w->mapTo(column, w->rect().center()) + columnAt
                                       : w->mapTo(page, w->rect().center());
    };
    std::stable_sort(widgets.begin(), widgets.end(),
                     [&](const QWidget *a, const QWidget *b) { return middle(a).y() < middle(b).y(); });
    for (auto row = widgets.begin(); row != widgets.end();) {
        const int top = middle(*row).y();
        const auto end = std::find_if(row, widgets.end(), [&](const QWidget *w) { return middle(w).y() - top > sameRow; });
        std::stable_sort(row, end, [&](const QWidget *a, const QWidget *b) { return middle(a).x() < middle(b).x(); });
        row = end;
    }
}

} // namespace

QList<QWidget *> BoardPage::tabStops() const
{
    QList<QWidget *> stops;
    for (QWidget *w : findChildren<QWidget *>()) {
        // A question's box is a window of its own, with its own keys.
        if (w->isWindow() || w->window() != window())
            continue;
        if (w->isVisible() && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus))
            stops << w;
    }
    sortForReading(stops, this, m_column, m_card->pos());
    return stops;
}

bool BoardPage::focusNextPrevChild(bool next)
{
    // Tab goes round the page's own controls only: the board beneath it is out of reach. When the
    // control that had the focus went away, the next is the one after where it stood, and the
    // column stays where the person left it.
    QList<QWidget *> order = tabStops();
    if (order.isEmpty())
        return false;
    QWidget *now = QApplication::focusWidget();
    const bool byKey = now && now->isVisible();
    int at = -1;
    if (now && now != this && isAncestorOf(now) && now->window() == window()) {
        if (!order.contains(now)) {
            order << now;
            sortForReading(order, this, m_column, m_card->pos());
        }
        at = int(order.indexOf(now));
    }
    const int count = int(order.size());
    QWidget *target = nullptr;
    if (at < 0)
        target = next ? order.first() : order.last();
    else if (count > 1)
        target = order.at((at + (next ? 1 : -1) + count) % count);
    else if (now->isVisible())
        target = now;
    if (!target) {
        setFocus(Qt::OtherFocusReason);
        return true;
    }
    target->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    if (byKey && m_column->isAncestorOf(target))
        m_scroll->ensureWidgetVisible(target, 50, revealMargin);
    return true;
}

void BoardPage::keyPressEvent(QKeyEvent *event)
{
    // Code boxes holding digits take Escape before it gets here; an open question has its own.
    if (event->key() == Qt::Key_Escape && !event->isAutoRepeat() && !(m_box && m_box->isVisible())) {
        event->accept();
        emit closeRequested();
        return;
    }
    QWidget::keyPressEvent(event);
}

void BoardPage::mousePressEvent(QMouseEvent *event)
{
    // Everything under the page is out of reach; only a click on the dimmed backdrop means close.
    event->accept();
    m_backdropPressed = event->button() == Qt::LeftButton;
}

void BoardPage::mouseReleaseEvent(QMouseEvent *event)
{
    event->accept();
    const bool click = m_backdropPressed && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())
                       && !m_card->geometry().contains(event->position().toPoint());
    m_backdropPressed = false;
    if (click)
        emit closeRequested();
}

void BoardPage::wheelEvent(QWheelEvent *event)
{
    event->accept();
}

void BoardPage::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), DS::withOpacity(DS::Glass::ink, backdropOpacity));
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath card;
    card.addRoundedRect(QRectF(m_card->geometry()), cardRadius, cardRadius);
    const GlassBackdrop under{m_backdrop, QRectF(rect())};
    DS::paintGlass(p, card, GlassRole::panel(), m_backdrop.isNull() ? nullptr : &under);
    QPainterPath close;
    close.addEllipse(QRectF(m_close->geometry()));
    DS::paintGlassShadow(p, close);
}

void BoardPage::setBackdrop(const QImage &picture)
{
    m_backdrop = picture;
    update(m_card->geometry());
}

void BoardPage::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    layoutCard();
}

void BoardPage::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    layoutCard();
    // Escape reaches the page only with the focus inside it.
    if (!isAncestorOf(QApplication::focusWidget()))
        setFocus(Qt::OtherFocusReason);
}

} // namespace plinket
