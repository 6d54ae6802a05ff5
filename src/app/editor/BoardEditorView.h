#pragma once

// The whole content of the board window while this computer holds a couple token: the board with
// the unsent draft projected over it, in editor mode, and over it the editor's controls (the
// shell's tray, corner, hint line and footer), then the places of the note editor, the tray's
// ghosts and the print-or-sticker choice. At least 980 × 640. The state and the handlers live in
// BoardEditor; this view lays them out, measures the board's and the well's frames for it, and
// routes keys, pastes and drops.
//
// Main thread.

#include "app/editor/BoardEditor.h"

#include <QPointer>
#include <QWidget>

#include <memory>

namespace plinket {

class AnimatedValue;
class AppModel;
class BoardFeed;
class BoardView;
class CountdownPopover;
class DrawingLayer;
class EditorCorner;
class EditorFooter;
class EditorShell;
class GhostLayer;
class NoteComposerPages;
class NoteEditingOverlay;
class PictureLayer;
class TrayPlace;
class TrayHands;
class WidgetTray;

class BoardEditorView : public QWidget {
    Q_OBJECT
public:
    static constexpr QSize minimumContentSize{980, 640};
    // While a note is open: the board's saturation, the controls' opacity.
    static constexpr qreal noteOpenSaturation = 0.82;
    static constexpr qreal noteOpenOpacity = 0.55;

    // The model and the feed outlive the view. Empty seams are the editor's own (the photo picker
    // opens over this view).
    BoardEditorView(AppModel &model, BoardFeed &feed, BoardEditor::Seams seams = {}, QWidget *parent = nullptr);
    ~BoardEditorView() override;

    BoardEditor &editor() const { return *m_editor; }
    TrayHands &hands() const { return *m_hands; }
    BoardView *boardView() const { return m_board; }
    EditorShell *shell() const { return m_shell; }
    EditorCorner *corner() const { return m_corner; }
    EditorFooter *footer() const { return m_footer; }
    TrayPlace *trayPlace() const { return m_trayPlace; }
    WidgetTray *widgetTray() const { return m_widgetTray; }
    // The layers over the shell, back to front. The note layer holds the open note's overlay.
    QWidget *noteLayer() const { return m_noteLayer; }
    // The open note's overlay over the board area, in the note layer; also while it closes.
    NoteEditingOverlay *noteOverlay() const;
    // The note composer's page, kept between notes (made when a note first opens, or ahead).
    NoteComposerPages &composerPages() const { return *m_composerPages; }
    // Loads the composer's page a moment after the editor is first shown, so that the first
    // note finds it ready: the program's windows ask for this, pictures and tests need not.
    void prepareComposerAhead();
    GhostLayer *ghostLayer() const { return m_ghostLayer; }
    PictureLayer *pictureLayer() const { return m_pictureLayer; }
    CountdownPopover *popover() const;
    // Over the board while a tool is in hand.
    DrawingLayer *drawingLayer() const { return m_drawing; }
    // The board's dimming: 1 → 0.82 while a note is open.
    AnimatedValue &saturation() const { return *m_saturation; }
    AnimatedValue &controlsOpacity() const { return *m_controlsOpacity; }

    // Hands the board its inputs now (they otherwise go at the end of the turn).
    void refreshNow();
    // The paste command: a picture on the clipboard goes up on the board (Ctrl+V on the board,
    // and the Edit menu's Paste).
    void paste();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void connectTray();
    void scheduleRefresh();
    void measure();
    void followNote();
    // Shows, updates or drops the overlay of the note being written.
    void followEditing();
    void placeOverlay();
    void applyDimming();
    void openOrClosePopover();
    bool boardKey(QKeyEvent *event);
    // Whether a field on the board takes the key rather than the board.
    bool fieldKeeps(const QKeyEvent &event) const;

    AppModel &m_model;
    BoardFeed &m_feed;
    TrayHands *m_hands;
    BoardEditor *m_editor;
    BoardView *m_board;
    WidgetTray *m_widgetTray;
    TrayPlace *m_trayPlace;
    EditorCorner *m_corner;
    EditorFooter *m_footer;
    EditorShell *m_shell;
    QWidget *m_noteLayer;
    NoteComposerPages *m_composerPages;
    QPointer<NoteEditingOverlay> m_overlay;
    GhostLayer *m_ghostLayer;
    PictureLayer *m_pictureLayer;
    DrawingLayer *m_drawing = nullptr;
    QPointer<CountdownPopover> m_popover;
    std::unique_ptr<AnimatedValue> m_saturation;
    std::unique_ptr<AnimatedValue> m_controlsOpacity;
    bool m_refreshPending = false;
    bool m_preparesComposer = false;
    bool m_composerPrepared = false;
};

} // namespace plinket
