#include "app/shell/BoardWindow.h"

#include "app/editor/BoardEditorView.h"
#include "app/editor/WindowChrome.h"
#include "app/model/AppModel.h"
#include "app/services/update/AppUpdater.h"
#include "app/shell/Appear.h"
#include "app/shell/BoardPage.h"
#include "app/shell/FirstRunView.h"
#include "app/shell/OnboardingOverlay.h"
#include "app/shell/WindowBlur.h"
#include "platform/windowsight/WindowSight.h"

#include <QApplication>
#include <QCloseEvent>
#include <QSettings>
#include <QWindow>
#include <QLabel>
#include <QMenuBar>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QStyle>
#include <QStyleFactory>

namespace plinket {

namespace {

// Lays every content layer over the whole of its host, whenever the host's size changes.
class LayerFill final : public QObject {
public:
    LayerFill(QWidget *host, std::function<void()> layout) : QObject(host), m_layout(std::move(layout))
    {
        host->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Resize)
            m_layout();
        return false;
    }

private:
    std::function<void()> m_layout;
};

} // namespace

QPalette BoardWindow::lightPalette()
{
    // Fusion's own light palette, the same on every desktop.
    static const QPalette palette = [] {
        std::unique_ptr<QStyle> fusion(QStyleFactory::create(QStringLiteral("Fusion")));
        return fusion ? fusion->standardPalette() : QPalette(QColor(0xEF, 0xEF, 0xEF));
    }();
    return palette;
}

BoardWindow::BoardWindow(AppModel &model, BoardSurfaceContext context, BoardCommands::Quit quit, QWidget *parent)
    : BoardWindow(model, *new BoardFeed(&model, std::move(context)), std::move(quit), parent)
{
    m_feed->setParent(this);
}

BoardWindow::BoardWindow(AppModel &model, BoardFeed &feed, BoardCommands::Quit quit, QWidget *parent)
    : QMainWindow(parent), m_model(model), m_feed(&feed)
{
    setObjectName(objectId);
    setWindowTitle(title());
    resize(firstSize);
    restoreGeometryFromSettings();
    m_keepGeometry.setSingleShot(true);
    m_keepGeometry.setInterval(geometryDelay);
    connect(&m_keepGeometry, &QTimer::timeout, this, &BoardWindow::keepGeometry);
    applyLightPalette();
    m_commands = new BoardCommands(model, menuBar(), std::move(quit));

    m_root = new QWidget(this);
    m_root->setObjectName(QStringLiteral("content"));
    setCentralWidget(m_root);
    new LayerFill(m_root, [this] { layoutContent(); });
    // Keeps the title on whatever window the content ends up in.
    m_chrome = new WindowChrome(title(), m_root);
    m_blur = new WindowBlur([this](qreal ratio) { return contentPicture(ratio); }, m_root);
    // The page's card frosts the same picture: glass shows what lies beneath it.
    connect(m_blur, &WindowBlur::pictureTaken, this, [this] {
        if (m_page)
            m_page->setBackdrop(m_blur->source());
    });
    // What the blur shows follows the boards, at most ten times a second.
    connect(m_feed, &BoardFeed::changed, m_blur, &WindowBlur::refresh);

    connect(&m_model, &AppModel::tokenChanged, this, [this] {
        showContent();
        followPage();
    });
    connect(&m_model, &AppModel::isPresentingBoardPageChanged, this, [this] { followPage(); });
    connect(&m_model, &AppModel::pendingLinkChanged, this, &BoardWindow::askAboutLink);
    showContent();
    followPage();
    if (m_model.pendingLink())
        askAboutLink();
}

BoardWindow::~BoardWindow()
{
    if (m_keepGeometry.isActive())
        keepGeometry();
}

void BoardWindow::present()
{
    show();
    raise();
    activateWindow();
}

BoardView *BoardWindow::boardView() const
{
    return m_model.token() && m_editor ? m_editor->boardView() : nullptr;
}

BoardEditorView *BoardWindow::editor() const
{
    return m_editor.data();
}

FirstRunView *BoardWindow::firstRun() const
{
    return m_firstRun.data();
}

OnboardingOverlay *BoardWindow::onboarding() const
{
    return m_onboarding.data();
}

BoardPage *BoardWindow::page() const
{
    return m_page.data();
}

void BoardWindow::setPreparesComposer(bool prepares)
{
    m_preparesComposer = prepares;
    if (prepares && m_editor)
        m_editor->prepareComposerAhead();
}

void BoardWindow::setUpdater(AppUpdater *updater)
{
    m_updater = updater;
}

QMessageBox *BoardWindow::linkQuestion() const
{
    return m_linkQuestion.data();
}

ViewClock &BoardWindow::clock() const
{
    return m_feed->context().environmentFor(true).viewClock();
}

void BoardWindow::closeEvent(QCloseEvent *event)
{
    // The program lives on behind the desktop icons and in the tray. Hidden, the window no longer
    // holds up a quit that asks the visible windows to close first.
    event->ignore();
    hide();
}

void BoardWindow::hideEvent(QHideEvent *event)
{
    QMainWindow::hideEvent(event);
    if (!event->spontaneous()) {
        m_hiddenSinceShown = true;
        keepGeometry();
    }
}

void BoardWindow::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    if (!m_sight) {
        m_sight = WindowSight::watch(this);
        connect(m_sight.get(), &WindowSight::obscuredChanged, this, &BoardWindow::followSight);
    }
    if (QWindow *native = windowHandle(); native && native != m_native) {
        m_native = native;
        native->installEventFilter(this);
    }
    // Shown again after a close: the screens start over.
    if (!event->spontaneous() && m_hiddenSinceShown) {
        m_hiddenSinceShown = false;
        showContent(true);
        followPage(true);
    }
}

void BoardWindow::changeEvent(QEvent *event)
{
    QMainWindow::changeEvent(event);
    switch (event->type()) {
    case QEvent::ThemeChange:
    case QEvent::PaletteChange:
    case QEvent::ApplicationPaletteChange:
    case QEvent::StyleChange:
        applyLightPalette();
        break;
    default:
        break;
    }
}

void BoardWindow::moveEvent(QMoveEvent *event)
{
    QMainWindow::moveEvent(event);
    if (isVisible())
        m_keepGeometry.start();
}

void BoardWindow::resizeEvent(QResizeEvent *event)
{
    QMainWindow::resizeEvent(event);
    if (isVisible())
        m_keepGeometry.start();
}

bool BoardWindow::eventFilter(QObject *watched, QEvent *event)
{
    // Before the window paints what came into view: the content is shown first.
    if (watched == windowHandle() && event->type() == QEvent::Expose) {
        if (windowHandle()->isExposed())
            m_everExposed = true;
        followSight();
    }
    return QMainWindow::eventFilter(watched, event);
}

void BoardWindow::followSight()
{
    // Minimised, the window is no longer exposed; covered, the window system says so. A window
    // closed is hidden whole and needs nothing more.
    const QWindow *native = windowHandle();
    const bool outOfSight = isVisible() && m_everExposed && native
                            && (!native->isExposed() || (m_sight && m_sight->isObscured()));
    if (outOfSight == m_outOfSight)
        return;
    m_outOfSight = outOfSight;
    if (outOfSight) {
        QWidget *focused = QApplication::focusWidget();
        m_focusOutOfSight = focused && m_root->isAncestorOf(focused) ? focused : nullptr;
        m_root->hide();
        return;
    }
    m_root->show();
    if (m_focusOutOfSight && m_focusOutOfSight->isVisible())
        m_focusOutOfSight->setFocus(Qt::OtherFocusReason);
    m_focusOutOfSight = nullptr;
}

void BoardWindow::restoreGeometryFromSettings()
{
    const QSettings *settings = m_model.environment().settings;
    const QByteArray kept = settings ? settings->value(geometryKey).toByteArray() : QByteArray();
    if (!kept.isEmpty())
        restoreGeometry(kept);
}

void BoardWindow::keepGeometry()
{
    m_keepGeometry.stop();
    QSettings *settings = m_model.environment().settings;
    if (!settings || !windowHandle())
        return;
    const QByteArray now = saveGeometry();
    if (settings->value(geometryKey).toByteArray() != now)
        settings->setValue(geometryKey, now);
}

void BoardWindow::applyLightPalette()
{
    // A dark desktop theme must not reach the window: its colours are set again on every change.
    if (m_applyingPalette)
        return;
    QPalette light = lightPalette();
    light.setResolveMask(~QPalette::ResolveMask(0));
    if (palette() == light && palette().resolveMask() == light.resolveMask())
        return;
    m_applyingPalette = true;
    setPalette(light);
    m_applyingPalette = false;
}

void BoardWindow::layoutContent()
{
    const QRect all = m_root->rect();
    if (m_firstRun)
        m_firstRun->setGeometry(all);
    if (m_editor)
        m_editor->setGeometry(all);
    if (m_onboarding)
        m_onboarding->setGeometry(all);
    m_blur->setGeometry(all);
    if (m_page)
        m_page->setGeometry(all);
    m_blur->refresh();
}

QImage BoardWindow::contentPicture(qreal ratio) const
{
    return WindowBlur::picture({m_firstRun.data(), m_editor.data(), m_onboarding.data()}, m_root->size(), ratio);
}

void BoardWindow::followPage(bool fresh)
{
    // The blur follows the flag alone; the page needs a token too.
    const bool presenting = m_model.isPresentingBoardPage();
    m_blur->setBlurred(presenting);
    const bool shows = presenting && m_model.token().has_value();
    constexpr AppearPose pagePose{0.98, 0};
    if (m_page && (!shows || fresh)) {
        Appear::out(m_page, pagePose);
        Appear::retire(m_page);
        m_page = nullptr;
    }
    if (shows && !m_page) {
        m_page = new BoardPage(m_model, m_updater, clock(), m_root);
        m_page->setImages(m_feed->context().images);
        m_page->setBackdrop(m_blur->source());
        connect(m_page, &BoardPage::closeRequested, this, [this] { m_model.setPresentingBoardPage(false); });
        m_page->setGeometry(m_root->rect());
        m_page->show();
        m_page->raise();
        Appear::in(m_page, pagePose);
        m_page->setFocus();
    }
    if (presenting)
        m_blur->raise();
    if (m_page)
        m_page->raise();
    followPaste();
}

void BoardWindow::followPaste()
{
    // The menu's Paste is the board's Ctrl+V: there while the board shows, not under the page.
    if (m_showsEditor == true && m_editor && !m_page)
        m_commands->setPaste([editor = m_editor] {
            if (editor)
                editor->paste();
        });
    else
        m_commands->setPaste({});
}

void BoardWindow::showContent(bool fresh)
{
    const bool paired = m_model.token().has_value();
    if (m_showsEditor == paired && !fresh)
        return;
    const bool swapping = m_showsEditor.has_value() && m_showsEditor != paired;
    m_showsEditor = paired;

    // The cross-fade: a picture of what showed fades out over what comes.
    if (swapping && isVisible()) {
        QWidget *leaving = m_firstRun ? static_cast<QWidget *>(m_firstRun.data()) : m_editor.data();
        if (leaving && leaving->isVisible()) {
            if (AppearGhost *ghost = Appear::out(leaving, {}))
                ghost->raise();
        }
    }
    Appear::retire(m_firstRun);
    Appear::retire(m_onboarding);
    m_firstRun = nullptr;
    m_onboarding = nullptr;

    if (!paired) {
        if (m_editor)
            m_editor->hide();
        m_firstRun = new FirstRunView(m_model, clock(), m_feed->context().environmentFor(true), m_root);
        m_root->setMinimumSize(firstRunMinimumSize);
        layoutContent();
        m_firstRun->show();
        m_firstRun->lower();
        m_firstRun->setFocus();
        followPaste();
        return;
    }
    if (!m_editor) {
        m_editor = new BoardEditorView(m_model, *m_feed, {}, m_root);
        if (m_preparesComposer)
            m_editor->prepareComposerAhead();
    }
    m_onboarding = new OnboardingOverlay(m_model, clock(), m_feed->context().images, m_root);
    // The card frosts the board under it, and follows it as it changes.
    connect(m_feed, &BoardFeed::changed, m_onboarding, &OnboardingOverlay::refreshBackdrop);
    m_root->setMinimumSize(boardMinimumSize);
    layoutContent();
    m_editor->show();
    m_editor->lower();
    m_onboarding->raise();
    // A step that asks for a name has put the keys in its field; the board takes them otherwise.
    if (!m_onboarding->isAncestorOf(focusWidget()))
        m_editor->setFocus();
    followPaste();
}

void BoardWindow::askAboutLink()
{
    // A newer link replaces the question; one the model dropped closes it.
    if (QMessageBox *old = m_linkQuestion.data()) {
        m_linkQuestion = nullptr;
        old->disconnect(this);
        old->close();
        old->deleteLater();
    }
    if (!m_model.pendingLink())
        return;
    present();
    auto *box = new QMessageBox(this);
    box->setObjectName(QStringLiteral("linkQuestion"));
    box->setWindowTitle(title());
    box->setIcon(QMessageBox::Warning);
    box->setTextFormat(Qt::PlainText);
    box->setText(linkQuestionTitle());
    box->setInformativeText(linkQuestionMessage(m_model.presence().name(m_model.partner())));
    // The partner's name is theirs to write: never read as markup.
    for (QLabel *label : box->findChildren<QLabel *>())
        label->setTextFormat(Qt::PlainText);
    QPushButton *join = box->addButton(joinItLabel(), QMessageBox::DestructiveRole);
    QPushButton *keep = box->addButton(keepItLabel(), QMessageBox::RejectRole);
    join->setObjectName(QStringLiteral("joinIt"));
    keep->setObjectName(QStringLiteral("keepIt"));
    box->setDefaultButton(keep);
    box->setEscapeButton(keep);
    box->setWindowModality(Qt::WindowModal);
    m_linkQuestion = box;
    connect(box, &QMessageBox::finished, this, [this, box, join] {
        if (m_linkQuestion != box)
            return;
        m_linkQuestion = nullptr;
        box->deleteLater();
        if (box->clickedButton() == join)
            m_model.confirmPendingLink();
        else
            m_model.dismissPendingLink();
    });
    box->open();
}

} // namespace plinket
