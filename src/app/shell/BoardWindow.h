#pragma once

// The board window: title "plinket", object name "board", 1240 × 820 the first time it shows,
// with the main menus. Closing it only hides it; the program goes on (desktop board, tray).
//
// Its content follows the token: without one the first-run view (at least 620 × 560); with one
// the board editor (at least 980 × 640) with the onboarding overlay over it. The swap cross-fades.
// The first-run view and the overlay are made new each time they come into view (the token comes
// or goes, the window is shown again after a close), never on other changes; the editor is made
// once, when a token is first held. The window stays light whatever the desktop's theme.
//
// While the model presents the board page, the content is blurred (radius 12, following the flag
// alone) and, while a token is held too, a new board page comes in over it, faded and a little
// smaller; its close clears the flag.
//
// A link that would move this computer to another board waits in the model for a yes: while it
// does, the window comes forward and asks. The window manager's title bar stays.
//
// Out of sight (minimised, or wholly covered by other windows where the window system says so)
// the content is hidden, so every view stops its motion and its ticks as when the window is
// closed, and nothing paints; it shows again before the window's next paint, with the keyboard
// focus where it was. The window's place and size are kept in the settings whenever they change,
// and a new window opens where the last one was. Main thread.

#include "app/shell/BoardCommands.h"
#include "app/model/BoardFeed.h"

#include <QMainWindow>
#include <QPalette>
#include <QPointer>
#include <QTimer>

#include <memory>

class QMessageBox;
class QWindow;

namespace plinket {

class AppModel;
class AppUpdater;
class BoardEditorView;
class BoardPage;
class BoardView;
class FirstRunView;
class OnboardingOverlay;
class ViewClock;
class WindowBlur;
class WindowChrome;
class WindowSight;

class BoardWindow final : public QMainWindow {
    Q_OBJECT
public:
    static QString title() { return tr("plinket"); }
    static inline const QString objectId = QStringLiteral("board");
    static constexpr QSize firstSize{1240, 820};
    // What each content asks of the window while it shows.
    static constexpr QSize boardMinimumSize{980, 640};
    static constexpr QSize firstRunMinimumSize{620, 560};

    // Where the window's place and size are kept between launches.
    static inline const QString geometryKey = QStringLiteral("boardWindowGeometry");
    // How long the window rests after a move or resize before its place is kept.
    static constexpr int geometryDelay = 400; // ms

    static QString linkQuestionTitle() { return tr("join another board?"); }
    static QString joinItLabel() { return tr("join it"); }
    static QString keepItLabel() { return tr("keep it as it is"); }
    // The question's line, naming the partner as given (shown as plain text).
    static QString linkQuestionMessage(const QString &name)
    {
        return tr("a link asks this computer to join another board. it would leave the board you share with %1.")
            .arg(name);
    }

    // The window's colours, light whatever the desktop says.
    static QPalette lightPalette();

    // The model and the feed must outlive the window. `quit` as for BoardCommands (empty: the
    // default).
    BoardWindow(AppModel &model, BoardFeed &feed, BoardCommands::Quit quit = {}, QWidget *parent = nullptr);
    // With a feed of its own over the model and `context`.
    BoardWindow(AppModel &model, BoardSurfaceContext context, BoardCommands::Quit quit = {}, QWidget *parent = nullptr);
    ~BoardWindow() override;

    // Brings the window to the person: shown, raised and activated, in that order.
    void present();

    BoardCommands *commands() const { return m_commands; }
    // The editor's board while a token is held; null otherwise.
    BoardView *boardView() const;
    // The board editor, made when a token is first held; null before.
    BoardEditorView *editor() const;
    // The first-run view while no token is held; null otherwise.
    FirstRunView *firstRun() const;
    // The onboarding overlay while a token is held; null otherwise.
    OnboardingOverlay *onboarding() const;
    // The question about a waiting link while it is asked; null otherwise.
    QMessageBox *linkQuestion() const;
    // The board page while it shows; null otherwise.
    BoardPage *page() const;
    // The blur over the content, under the page.
    WindowBlur *blur() const { return m_blur; }
    // The program's window loads the note composer's page ahead of the first note; pictures and
    // tests of the window alone need not.
    void setPreparesComposer(bool prepares);
    // The updater the page's footer asks; may stay null (no update check).
    void setUpdater(AppUpdater *updater);
    // Everything the window shows, under the menus.
    QWidget *content() const { return m_root; }
    WindowChrome *chrome() const { return m_chrome; }
    // The clock the window's views run on: the feed's environment's.
    ViewClock &clock() const;
    // Whether the content is hidden because nobody can see the window.
    bool isOutOfSight() const { return m_outOfSight; }

protected:
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void changeEvent(QEvent *event) override;
    void moveEvent(QMoveEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // `fresh`: make the first-run view or the overlay anew even when the token did not change.
    void showContent(bool fresh = false);
    void applyLightPalette();
    void askAboutLink();
    void layoutContent();
    void followPage(bool fresh = false);
    void followPaste();
    // The content under the blur as it would show, `ratio` device pixels per point.
    QImage contentPicture(qreal ratio) const;
    void followSight();
    void restoreGeometryFromSettings();
    void keepGeometry();

    AppModel &m_model;
    BoardFeed *m_feed = nullptr;
    BoardCommands *m_commands = nullptr;
    QWidget *m_root = nullptr;
    QPointer<FirstRunView> m_firstRun;
    QPointer<BoardEditorView> m_editor;
    QPointer<OnboardingOverlay> m_onboarding;
    QPointer<QMessageBox> m_linkQuestion;
    QPointer<BoardPage> m_page;
    QPointer<AppUpdater> m_updater;
    WindowBlur *m_blur = nullptr;
    WindowChrome *m_chrome = nullptr;
    std::optional<bool> m_showsEditor;
    bool m_hiddenSinceShown = false;
    bool m_applyingPalette = false;
    std::unique_ptr<WindowSight> m_sight;
    QPointer<QWindow> m_native; // its native window, whose exposure is followed
    bool m_everExposed = false;
    bool m_outOfSight = false;
    bool m_preparesComposer = false;
    QPointer<QWidget> m_focusOutOfSight;
    QTimer m_keepGeometry;
};

} // namespace plinket
