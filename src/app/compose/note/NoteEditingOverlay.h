#pragma once

// Writing a note: over the board area, the note lifts from its place, turns upright and grows to
// the writing size in the middle while a faint scrim dims the rest; then the composer page shows
// over it, with the format bar above and the key hint below. Closing runs the other way and tells
// the owner when the motion is over. The overlay changes nothing itself: it reports through its
// callbacks, and the owner keeps it until onFinished (hidden, if its note is gone before then).
//
// The web view cannot be faded or clipped here: the page fades its own surface in and rounds it,
// and on closing the view goes at once, over the note beneath drawn with the same text. It stands
// in a native window of its own over the open note (ComposerWindow), which paints beneath the page
// what the overlay shows there and the companions over it.
//
// The page's view is made as the note opens, over the kept page and out of sight: the page takes
// the note then, and holds it by the time it shows. Every key typed while the note is written goes
// to the page: the page's window takes the keyboard back whenever the board window gets it, and
// what the overlay hears meanwhile (as the note opens, or in the board window while it is the
// active one) it hands on, in order, an input method's text with the keys; so a note typed and put
// up at once goes up before its page shows. Escape here cancels at once; a click beside the note
// has the page put it up after what was typed.
//
// Main thread.

#include "app/compose/note/NoteEditSession.h"
#include "core/board/BoardItem.h"

#include <QKeyEvent>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace plinket {

class AnimatedValue;
class ClockWakeup;
class ComposerController;
class ComposerWindow;
class FormatBar;
class NoteComposerPages;
class NoteComposerWebView;
class NoteText;
class ViewClock;

class NoteEditingOverlay : public QWidget {
    Q_OBJECT
public:
    struct Callbacks {
        // A document from the page; false when the owner refused it (the page gets the last one back).
        std::function<bool(const PMNode &document)> onDocChanged;
        std::function<void()> onCyclePaper;
        std::function<void(bool kept)> onKeep;
        // Once, when closing starts: true puts the note up, false cancels.
        std::function<void(bool commit)> onResolve;
        // When the closing motion is over.
        std::function<void()> onFinished;
    };

    static QString hint() { return tr("esc to cancel · ctrl ↩ to put it up"); }
    static constexpr double launchAfter = 0.06;   // from appearing to leaving the start
    static constexpr double composerAfter = 0.43; // from leaving the start to the composer
    static constexpr double finishAfter = 0.48;   // from closing to onFinished
    static constexpr qreal scrimOpacity = 0.06;
    static constexpr qreal hintOpacity = 0.72;
    static constexpr qreal hintGlow = 4;
    static constexpr qreal side = 280;

    // Where the note is drawn: its centre in the overlay, its scale and its angle in degrees.
    struct Geometry {
        QPointF centre;
        double scale = 1;
        double angle = 0;
        bool operator==(const Geometry &) const = default;
    };
    // The note's geometry for the states: open in the middle, else its start (before it left)
    // or its board place.
    static Geometry noteGeometry(const NoteEditSession &session, QSizeF area, bool open, bool launched);
    // The writing scale: 1.6 × the session's.
    static double writingScale(const NoteEditSession &session) { return session.writingScale * 1.6; }
    // The bar's centre, just above the open note, and the hint's, just below.
    static QPointF barCentre(const NoteEditSession &session, QSizeF area);
    static QPointF hintCentre(const NoteEditSession &session, QSizeF area);

    // No pages shows no composer page (pictures, and tests of the motion alone). The controller,
    // the pages and the clock outlive the overlay.
    NoteEditingOverlay(const NoteEditSession &session, const BoardItem &item, std::vector<BoardItem> ink,
                       ComposerController &controller, NoteComposerPages *pages, ViewClock &clock,
                       Callbacks callbacks, QWidget *parent = nullptr);
    ~NoteEditingOverlay() override;

    const NoteEditSession &session() const { return m_session; }
    // The note as the editor shows it now (staged changes included), and the ink on it.
    const BoardItem &item() const { return m_item; }
    void setItem(const BoardItem &item);
    void setInk(std::vector<BoardItem> ink);
    // The owner's close request: acts on a change of `signal` only, closing with `commits`.
    void setCloseSignal(int signal, bool commits);

    // Opens, then shows the composer; done once when the overlay first appears.
    void play();
    // Closes once; later requests are ignored.
    void closeEditing(bool commit);

    bool isOpen() const { return m_open; }
    bool isLaunched() const { return m_launched; }
    bool isClosing() const { return m_closing; }
    bool isShowingComposer() const { return m_showComposer; }
    // Drawn now, between the state's geometries while the motion runs.
    Geometry currentGeometry() const;
    NoteComposerWebView *composer() const;
    FormatBar *formatBar() const { return m_bar; }
    // The motions, for tests and pictures to set their time.
    AnimatedValue &motion() const { return *m_motion; }
    AnimatedValue &scrim() const { return *m_scrim; }
    AnimatedValue &companions() const { return *m_companions; }

    // The scrim, the note and the hint as drawn now (the companions over the page are drawn by a
    // layer above it).
    void paintOverlay(QPainter &painter) const;
    // The paper's edge, the ink and the tape drawn over the page, as drawn now.
    void paintCompanions(QPainter &painter) const;

signals:
    // The composer's page has just been put over the note.
    void composerShown();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    bool event(QEvent *event) override;

private:
    class Companions;

    void setOpen(bool open);
    // The page's view over the kept page, in its window out of sight until the composer shows.
    void makeComposer();
    void setShowComposer(bool show);
    void after(double seconds, std::function<void()> step);
    const NotePayload &note() const;
    void relayout();
    void pushToComposer();
    // Hands a key or an input method's text on to the page; false once closing has started, or
    // with no page to come.
    bool typeForTheNote(const QEvent &event);

    NoteEditSession m_session;
    BoardItem m_item;
    std::vector<BoardItem> m_ink;
    ComposerController &m_controller;
    NoteComposerPages *m_pages;
    ViewClock &m_clock;
    Callbacks m_callbacks;

    bool m_open = false;
    bool m_showComposer = false;
    bool m_closing = false;
    bool m_launched = false;
    bool m_played = false;
    std::optional<int> m_closeSignal;

    NotePayload m_fallback;
    std::unique_ptr<NoteText> m_text;
    // The motion runs from `m_from` (0) to the state's geometry (1).
    Geometry m_from;
    std::unique_ptr<AnimatedValue> m_motion;
    std::unique_ptr<AnimatedValue> m_scrim;
    std::unique_ptr<AnimatedValue> m_companions;
    QPointer<NoteComposerWebView> m_composer;
    QPointer<ComposerWindow> m_composerWindow;
    Companions *m_layer;
    FormatBar *m_bar = nullptr;
    std::vector<std::unique_ptr<ClockWakeup>> m_waits;
    bool m_putUpAsked = false; // a click beside the note waits for the page, behind what was typed
};

} // namespace plinket
