#include "app/editor/BoardEditorView.h"

#include "app/compose/note/NoteComposerPage.h"
#include "app/compose/note/NoteEditingOverlay.h"
#include "app/editor/CountdownPopover.h"
#include "app/editor/DrawingLayer.h"
#include "app/editor/EditorCorner.h"
#include "app/editor/EditorFooter.h"
#include "app/editor/EditorShell.h"
#include "app/editor/GhostLayer.h"
#include "app/editor/OccupiedLayer.h"
#include "app/editor/PaintOutside.h"
#include "app/editor/PenCase.h"
#include "app/editor/PictureLayer.h"
#include "app/editor/TrayPlace.h"
#include "app/editor/PresencePill.h"
#include "app/editor/SendSeal.h"
#include "app/editor/TrashWell.h"
#include "app/editor/TrayHands.h"
#include "app/compose/pictures/PhotoPicker.h"
#include "app/compose/tray/WidgetTray.h"
#include "app/model/AppModel.h"
#include "app/model/EditorModel.h"
#include "app/model/BoardFeed.h"
#include "core/board/Board.h"
#include "design/DesignMotion.h"
#include "widgets/board/BoardView.h"
#include "widgets/support/AnimatedValue.h"

#include <QClipboard>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QGraphicsScene>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMimeData>
#include <QTimer>

#include <cmath>

namespace plinket {

namespace {

// The layer over the shell that holds the open note's overlay. It draws nothing of its own, lets
// the pointer through, and shows only while an overlay is in it, so that it takes no part in the
// board's repaints.
QWidget *noteLayerOver(QWidget *parent)
{
    auto *layer = new OccupiedLayer(parent);
    layer->setObjectName(QStringLiteral("noteLayer"));
    layer->setAttribute(Qt::WA_TransparentForMouseEvents);
    return layer;
}

// The photo picker opens over this window unless a picker is given.
BoardEditor::Seams withPicker(BoardEditor::Seams seams, QWidget *window)
{
    if (!seams.pickPhoto) {
        seams.pickPhoto = [window = QPointer<QWidget>(window)](std::function<void(std::optional<QByteArray>)> picked) {
            PhotoPicker(window.data()).pick(std::move(picked));
        };
    }
    return seams;
}

} // namespace

BoardEditorView::BoardEditorView(AppModel &model, BoardFeed &feed, BoardEditor::Seams seams, QWidget *parent)
    : QWidget(parent), m_model(model), m_feed(feed), m_hands(new TrayHands(this)),
      m_editor(new BoardEditor(model, *m_hands, withPicker(std::move(seams), this), this)),
      m_board(new BoardView(feed.context().makeBackdrop ? feed.context().makeBackdrop() : nullptr)),
      m_widgetTray(new WidgetTray(feed.context().environmentFor(true).viewClock())),
      m_trayPlace(new TrayPlace(m_widgetTray,
                                new PenCase(m_editor->pen(), [this] { m_editor->putDownMarker(); },
                                            [this](std::optional<QString> hint) { m_hands->setLabel(std::move(hint)); }))),
      m_corner(new EditorCorner(model, *m_hands)), m_footer(new EditorFooter),
      m_shell(new EditorShell(*m_hands, {m_board, m_trayPlace, m_corner, m_footer}, this)),
      m_noteLayer(noteLayerOver(this)),
      m_composerPages(new NoteComposerPages(this)),
      m_ghostLayer(new GhostLayer(*m_hands, this)),
      m_pictureLayer(new PictureLayer(model, *m_editor, feed.context().images, this)),
      m_saturation(std::make_unique<AnimatedValue>(1)), m_controlsOpacity(std::make_unique<AnimatedValue>(1))
{
    setObjectName(QStringLiteral("boardEditor"));
    setMinimumSize(minimumContentSize);
    m_editor->setGlobalMapping([this](QPointF p) { return mapFromGlobal(p); });
    m_editor->setClock(&feed.context().environmentFor(true).viewClock());
    m_editor->setImages(feed.context().images);
    connectTray();

    // The board takes the keys, without a focus frame, and the drops.
    m_board->setFocusPolicy(Qt::StrongFocus);
    m_board->setFrameShape(QFrame::NoFrame);
    m_board->installEventFilter(this);
    m_board->viewport()->installEventFilter(this);
    m_board->setAcceptDrops(true);
    m_board->viewport()->setAcceptDrops(true);
    setFocusProxy(m_board);

    // Over the board while a tool is in hand, under the editor's controls.
    m_drawing = new DrawingLayer(*m_editor, m_board->viewport());
    m_drawing->hide();
    connect(&m_editor->pen(), &PenHands::toolChanged, this, [this] {
        m_drawing->setGeometry(m_board->viewport()->rect());
        m_drawing->setVisible(m_editor->isToolInHand());
        // The pen case takes the tray's place while a tool is in hand.
        m_trayPlace->showPenCase(m_editor->isToolInHand());
    });

    // The footer's pill and seal.
    ViewClock &clock = feed.context().environmentFor(true).viewClock();
    auto *seal = new SendSeal(clock);
    m_footer->setSeal(seal, int(std::ceil(SendSeal::outsideMargin())));
    auto followCount = [seal, &model] { seal->setCount(int(model.editor()->draftOps().size())); };
    connect(model.editor(), &EditorModel::draftOpsChanged, seal, followCount);
    followCount();
    seal->setQueued(model.lastSendQueued());
    connect(&model, &AppModel::lastSendQueuedChanged, seal, [seal, &model] { seal->setQueued(model.lastSendQueued()); });
    // Started, not awaited: the seal stamps at once. Nothing half-written leaves: while a note is
    // open the footer takes no input, and a press that reaches the seal all the same sends nothing.
    seal->setAction([this, &model] {
        if (!m_editor->isNoteOpen())
            model.sendDraft();
    });
    m_footer->setPill(new PresencePill(model, feed.context().images, clock), int(std::ceil(PresencePill::outsideMargin())));
    m_footer->setBeneath(m_board->viewport());
    m_corner->setFaces(feed.context().images);

    connect(&m_feed, &BoardFeed::changed, this, &BoardEditorView::scheduleRefresh);
    connect(m_editor, &BoardEditor::decorationChanged, this, &BoardEditorView::scheduleRefresh);
    connect(m_editor, &BoardEditor::draggingChanged, this, [this] { m_footer->well()->setPresent(m_editor->isDraggingItem()); });
    connect(m_editor, &BoardEditor::trashHotChanged, this, [this] { m_footer->well()->setNear(m_editor->isTrashHot()); });
    connect(m_editor, &BoardEditor::datePopoverChanged, this, &BoardEditorView::openOrClosePopover);
    connect(m_editor, &BoardEditor::openNoteChanged, this, &BoardEditorView::followNote);
    connect(m_editor, &BoardEditor::editingChanged, this, &BoardEditorView::followEditing);
    connect(m_editor, &BoardEditor::closeSignalChanged, this, [this] {
        if (m_overlay)
            m_overlay->setCloseSignal(m_editor->closeSignal(), m_editor->closeSignalCommits());
    });
    connect(m_editor, &BoardEditor::captionEditingChanged, this, [this] {
        // The board keeps the keys once a caption closes.
        if (!m_editor->captionEditing() && isVisible())
            m_board->setFocus();
    });
    connect(m_pictureLayer, &PictureLayer::choiceChanged, this, [this] {
        // Under the choice the tray takes no pointer: a hover it held (the photo's hint) ends.
        m_widgetTray->setTakesInput(!m_editor->isNoteOpen() && !m_pictureLayer->choice());
        // The board has the keys again once the choice goes.
        if (!m_pictureLayer->choice() && isVisible())
            m_board->setFocus();
    });
    connect(m_footer, &EditorFooter::laidOut, this, &BoardEditorView::measure);
    for (AnimatedValue *value : {m_saturation.get(), m_controlsOpacity.get()}) {
        connect(value, &AnimatedValue::valueChanged, this, &BoardEditorView::applyDimming);
        connect(&value->animation(), &QAbstractAnimation::finished, this, &BoardEditorView::applyDimming);
    }
    refreshNow();
}

BoardEditorView::~BoardEditorView()
{
    // The popover commits as it hides (its destructor cannot): the editor is still here now.
    if (m_popover) {
        m_popover->hide();
        delete m_popover.data();
    }
}

CountdownPopover *BoardEditorView::popover() const
{
    return m_popover.data();
}

void BoardEditorView::connectTray()
{
    // The tray speaks in this view's points, as the editor does.
    m_widgetTray->setReference(this);
    WidgetTray::Reports r;
    r.lift = [this](const TrayPayload &payload, const QRectF &frame, QPointF pointer) { m_editor->lift(payload, frame, pointer); };
    r.move = [this](const TrayPayload &, QPointF pointer) { m_editor->carry(pointer); };
    r.drop = [this](const TrayPayload &, QPointF pointer) { m_editor->dropFromTray(pointer); };
    r.place = [this](const TrayPayload &payload, const QRectF &frame) { m_editor->place(payload, frame); };
    r.pickBackground = [this](BackgroundID background) { m_editor->pickBackground(background); };
    r.pickUpMarker = [this] { m_editor->pickUpMarker(); };
    r.hint = [this](std::optional<QString> text) { m_hands->setLabel(std::move(text)); };
    m_widgetTray->setReports(std::move(r));
}

void BoardEditorView::scheduleRefresh()
{
    if (m_refreshPending)
        return;
    m_refreshPending = true;
    // Many changes in one turn (the draft, the selection, the feed) make one build of the board.
    QTimer::singleShot(0, this, [this] {
        if (m_refreshPending)
            refreshNow();
    });
}

void BoardEditorView::refreshNow()
{
    m_refreshPending = false;
    const std::optional<BoardFeedState> &state = m_feed.state();
    if (!state)
        return;
    BoardViewInputs inputs = state->viewInputs(BoardMode::editor, m_editor->coupleId(), true);
    inputs.board = m_editor->projected();
    inputs.decoration = m_editor->decoration();
    inputs.callbacks = m_editor->callbacks();
    m_board->setInputs(inputs);
    m_widgetTray->setInputs(m_editor->trayInputs());
    m_ghostLayer->setPresence(inputs.presence);
    m_ghostLayer->setEnvironment(inputs.environment);
    // The countdown under an open popover may have gone.
    openOrClosePopover();
    // The open note as the board now shows it.
    followEditing();
}

void BoardEditorView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    m_shell->setGeometry(rect());
    m_shell->relayout();
    for (QWidget *layer : {m_noteLayer, static_cast<QWidget *>(m_ghostLayer), static_cast<QWidget *>(m_pictureLayer)})
        layer->setGeometry(rect());
    measure();
}

void BoardEditorView::measure()
{
    const QWidget *viewport = m_board->viewport();
    m_editor->setBoardFrame(QRectF(QPointF(viewport->mapTo(this, QPoint(0, 0))), QSizeF(viewport->size())));
    m_editor->setWellFrame(m_footer->wellFrame().translated(QPointF(m_footer->mapTo(this, QPoint(0, 0)))));
    m_ghostLayer->setBoardScale(m_editor->boardTransform().scale);
    m_drawing->setGeometry(m_board->viewport()->rect());
    placeOverlay();
}

void BoardEditorView::prepareComposerAhead()
{
    m_preparesComposer = true;
    if (isVisible())
        showEvent(nullptr);
}

void BoardEditorView::showEvent(QShowEvent *event)
{
    if (event)
        QWidget::showEvent(event);
    if (!m_preparesComposer || m_composerPrepared)
        return;
    m_composerPrepared = true;
    // After the window's first paints: the page's renderer starts then, not while it comes up.
    constexpr int afterShownMs = 1500;
    QTimer::singleShot(afterShownMs, this, [this] { m_composerPages->prepare(); });
}

void BoardEditorView::followNote()
{
    const bool open = m_editor->isNoteOpen();
    m_corner->setDimmed(open);
    m_footer->setTakesInput(!open);
    m_widgetTray->setTakesInput(!open && !m_pictureLayer->choice());
    m_trayPlace->setAttribute(Qt::WA_TransparentForMouseEvents, open);
    m_saturation->animateTo(open ? noteOpenSaturation : 1, DS::Motion::zoom);
    m_controlsOpacity->animateTo(open ? noteOpenOpacity : 1, DS::Motion::zoom);
    applyDimming();
}

NoteEditingOverlay *BoardEditorView::noteOverlay() const
{
    return m_overlay;
}

void BoardEditorView::placeOverlay()
{
    if (m_overlay)
        m_overlay->setGeometry(m_editor->boardFrame().toRect());
    // Not its visibility: an overlay made while the window was out of sight takes the clicks too
    // once the window is back.
    m_noteLayer->setAttribute(Qt::WA_TransparentForMouseEvents, !(m_overlay && !m_overlay->isHidden()));
}

void BoardEditorView::followEditing()
{
    const std::optional<BoardEditor::NoteEditor> open = m_editor->noteEditor();
    if (m_overlay && !(open && open->session == m_overlay->session())) {
        NoteEditingOverlay *old = m_overlay;
        m_overlay = nullptr;
        if (!old->isClosing()) {
            // Replaced by another note, or its note left the board: gone at once.
            old->hide();
            old->deleteLater();
        } else if (!open) {
            // Closing: it goes when its motion is over; a note taken down by the cancel shows no more.
            old->hide();
        }
    }
    if (open && m_overlay) {
        m_overlay->setItem(open->item);
        m_overlay->setInk(open->ink);
    } else if (open) {
        // The overlay goes once its motion is over, after the editor has heard it.
        auto self = std::make_shared<QPointer<NoteEditingOverlay>>();
        NoteEditingOverlay::Callbacks callbacks{open->onDocChanged, open->onCyclePaper, open->onKeep, open->onResolve,
                                                [self, finished = open->onFinished] {
                                                    if (finished)
                                                        finished();
                                                    if (*self) {
                                                        (*self)->hide();
                                                        (*self)->deleteLater();
                                                    }
                                                }};
        auto *overlay = new NoteEditingOverlay(open->session, open->item, open->ink, m_editor->composer(),
                                               m_composerPages, m_editor->clock(), std::move(callbacks), m_noteLayer);
        *self = overlay;
        m_overlay = overlay;
        overlay->setCloseSignal(m_editor->closeSignal(), m_editor->closeSignalCommits());
        // Not from inside the overlay's own end (nor the view's, which takes its layers down).
        connect(overlay, &QObject::destroyed, this, [this] { placeOverlay(); }, Qt::QueuedConnection);
        overlay->setGeometry(m_editor->boardFrame().toRect());
        overlay->show();
        overlay->raise();
    }
    placeOverlay();
}

void BoardEditorView::applyDimming()
{
    // The board grades what it paints itself: under a graphics effect each card's second drew the
    // whole board again, and the window came to show cards over the items that lie on them.
    const bool open = m_editor->isNoteOpen();
    m_board->setSaturation(m_saturation->value());
    // The footer and the tray fade together. The footer's views each paint past their edges
    // through an effect of their own, so they fade through it rather than under one more.
    const bool controls = open || m_controlsOpacity->isMoving() || m_controlsOpacity->value() != 1;
    const qreal opacity = controls ? m_controlsOpacity->value() : 1.0;
    for (QWidget *view : m_footer->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
        if (auto *outside = dynamic_cast<PaintOutsideEffect *>(view->graphicsEffect()))
            outside->setOpacity(opacity);
    m_trayPlace->setOpacity(controls ? std::optional(m_controlsOpacity->value()) : std::nullopt);
}

void BoardEditorView::openOrClosePopover()
{
    const std::optional<QUuid> id = m_editor->datePopover();
    const std::optional<QRectF> anchor = m_editor->datePopoverAnchor();
    if (m_popover && (!anchor || m_popover->property("countdown").value<QUuid>() != id)) {
        // Its countdown went, or another took its place: the hide commits (and finds nothing).
        m_popover->hide();
        return;
    }
    if (m_popover || !anchor || !id)
        return;
    const Board board = m_editor->projected();
    const CountdownPayload *countdown = board.item(*id)->payload.countdown();
    auto *popover = new CountdownPopover(countdown->label, countdown->targetDate, this);
    popover->setProperty("countdown", QVariant::fromValue(*id));
    m_popover = popover;
    const QUuid countdownId = *id;
    connect(popover, &CountdownPopover::committed, this,
            [this, countdownId](std::optional<QString> label, std::optional<Date> date) {
                m_editor->commitCountdown(countdownId, label, date);
            });
    connect(popover, &CountdownPopover::closed, this, [this, popover, countdownId] {
        // Cleared, or it would never open on that countdown again.
        if (m_editor->datePopover() == countdownId)
            m_editor->setDatePopover(std::nullopt);
        popover->deleteLater();
        if (isVisible())
            m_board->setFocus();
    });
    const QPoint topLeft = m_board->viewport()->mapToGlobal(anchor->topLeft().toPoint());
    popover->popUp(QRect(topLeft, anchor->size().toSize()));
}

void BoardEditorView::paste()
{
    if (const QMimeData *data = QGuiApplication::clipboard()->mimeData())
        m_editor->pastePicture(*data);
}

bool BoardEditorView::fieldKeeps(const QKeyEvent &event) const
{
    // A field on the board (an open caption, a card's own minutes) has the keys, all but Escape,
    // which steps back as it does anywhere on the board: a caption closes without its text.
    if (event.key() == Qt::Key_Escape)
        return false;
    if (m_editor->captionEditing())
        return true;
    const QGraphicsItem *focus = m_board->scene() ? m_board->scene()->focusItem() : nullptr;
    return focus && focus->isWidget() && focus->isVisible();
}

bool BoardEditorView::boardKey(QKeyEvent *event)
{
    // The view hands it on to the field.
    if (fieldKeeps(*event))
        return false;
    if (event->matches(QKeySequence::Paste)) {
        paste();
        return true;
    }
    if (m_editor->handleKey(*event))
        return true;
    // Tab and Shift+Tab move the focus on, as from any widget.
    if (event->key() == Qt::Key_Tab || event->key() == Qt::Key_Backtab)
        return false;
    // Every other key the board does not take goes on to the widgets around it, past the scroll
    // area's own keys (the arrows would shift the canvas).
    event->ignore();
    return true;
}

bool BoardEditorView::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_board && event->type() == QEvent::KeyPress)
        return boardKey(static_cast<QKeyEvent *>(event));
    // While a note is written its overlay has the keys, for the page: the board gets the focus
    // back only by the way (the window coming back into sight gives it to whoever had it).
    if (watched == m_board && event->type() == QEvent::FocusIn && m_overlay && !m_overlay->isClosing())
        QTimer::singleShot(0, m_overlay, [overlay = m_overlay] {
            if (overlay && !overlay->isClosing() && overlay->isVisible())
                overlay->setFocus(Qt::OtherFocusReason);
        });
    // Asked before the window's shortcuts (the menu's Undo and Redo): the board takes exactly the
    // keys it would handle, so nothing undoes twice and a waiting picture swallows Ctrl+Z.
    if (watched == m_board && event->type() == QEvent::ShortcutOverride) {
        auto *key = static_cast<QKeyEvent *>(event);
        if (!fieldKeeps(*key) && m_editor->decideKey(*key).handled) {
            // Taken here: the scene behind the view would mark it ignored again.
            key->accept();
            return true;
        }
        return false;
    }
    if (watched == m_board->viewport()) {
        switch (event->type()) {
        case QEvent::DragEnter:
        case QEvent::DragMove: {
            auto *drag = static_cast<QDragMoveEvent *>(event);
            if (drag->mimeData() && m_editor->takesPicturesFrom(*drag->mimeData()))
                drag->acceptProposedAction();
            else
                drag->ignore();
            return true;
        }
        case QEvent::Drop: {
            auto *drop = static_cast<QDropEvent *>(event);
            // Accepted at once, before the bytes are read.
            if (drop->mimeData() && m_editor->dropPicture(*drop->mimeData(), drop->position()))
                drop->acceptProposedAction();
            else
                drop->ignore();
            return true;
        }
        case QEvent::Resize:
        case QEvent::Move:
            QTimer::singleShot(0, this, &BoardEditorView::measure);
            break;
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace plinket
