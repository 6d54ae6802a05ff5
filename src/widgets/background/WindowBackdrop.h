#pragma once

// The painted window that stands behind every board: a frame in the style of the board's
// background whose glass shows, per person, the city view from that person's place, or a linen
// curtain with a few words while that person shares none. Layers, bottom to top: the panes
// (clipped, no antialiasing), the frame, the curtains, the curtain words. The curtain words'
// buttons are live items the host places above the backdrop (buttons()); the backdrop draws them
// itself only when told to (drawn buttons, for pictures and hosts without items).
//
// The backdrop re-evaluates on a 60 s timeline started when it is made, whose date is the one
// `now` of its panes, frame, light and curtain sky, and whenever its inputs, size, environment or
// a face change; a piece whose inputs did not change draws nothing new, so at idle nothing
// repaints. The curtain's breath and the glass's rain stop when the ambient gate closes, the
// screens sleep or the attached view is hidden. A new window style cross-fades over 1.2 s.

#include "widgets/background/WindowLayout.h"
#include "widgets/support/BoardBackdrop.h"
#include "widgets/support/AnimatedValue.h"
#include "widgets/support/BoardEnvironment.h"

#include <QImage>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <map>
#include <memory>

class QGraphicsScene;
class QGraphicsObject;

namespace plinket {

class LinenCurtain;
class RenderExecutor;
class ScreenSleepSource;
class Timeline;
class WindowCurtainWords;
class WindowFrame;
class WindowPane;
struct WindowCurtainWordsInputs;
struct WindowPaneInputs;

struct WindowBackdropDependencies {
    // Where the frame and pane renders run; null: the global thread pool.
    RenderExecutor *executor = nullptr;
    // Whether the screens sleep; null: they count as awake.
    ScreenSleepSource *sleep = nullptr;
};

// Main thread.
class WindowBackdrop final : public BoardBackdrop {
    Q_OBJECT
public:
    static constexpr double tickSeconds = 60;

    using Dependencies = WindowBackdropDependencies;

    explicit WindowBackdrop(const BoardEnvironment &environment = {}, Dependencies dependencies = {},
                            QObject *parent = nullptr);
    ~WindowBackdrop() override;

    // The window style of a background: sky gives the house style (cream), lilac blush.
    static const DS::Window::Style &style(BackgroundID background);
    // The rectangle a curtain hangs in: the first from the left edge, any other from the right,
    // each reaching 48 units past the middle.
    static QRectF curtainReach(int index, QSizeF size, qreal unit);
    // The sky behind a curtain, top and bottom: the waiting sky turned toward the night palette by
    // the lamp.
    static QColor curtainSkyTop(double lamp);
    static QColor curtainSkyBottom(double lamp);
    // A view pane's caption: "together · " and the city (else the label) for the whole pane; else
    // the person's place line.
    static QString caption(PartnerID person, const Here &here, bool together, const BoardPresence &presence);
    // What the pane of `pane` (a view) is given; no faces without a store.
    static WindowPaneInputs paneInputs(const WindowLayout::Pane &pane, const WindowLayout &layout,
                                       const BoardPresence &presence, Date now, const BoardImageStore *images);
    // The words over the curtained pane of `person`.
    static WindowCurtainWordsInputs curtainWords(PartnerID person, const BoardPresence &presence, bool isEditable,
                                                 Date now, qreal unit);

    void setInputs(const Inputs &inputs) override;
    const Inputs &inputs() const { return m_inputs; }
    void setEnvironment(const BoardEnvironment &environment) override;
    void attach(QWidget *view) override;
    // The size the backdrop lays itself out for (paint() sets it too).
    void setSize(QSizeF size) override;
    void setCovered(const QRegion &covered) override;
    const QRegion &covered() const { return m_covered; }
    QSizeF size() const { return m_size; }
    // Device pixels per point of the screen it is shown on (paint() takes it from its device).
    void setDisplayScale(qreal scale);
    void paint(QPainter &painter, QSizeF viewSize) override;
    std::vector<BackdropButton> buttons() const override { return m_buttons; }

    // Drawn buttons: the backdrop draws and answers the curtain buttons itself (the first-run
    // screen, pictures). Off by default: a board view places live ones over buttons().
    void setDrawsButtons(bool draws);
    bool drawsButtons() const { return m_drawsButtons; }
    // What drawn buttons call.
    void setCallbacks(std::function<void()> onConnect, std::function<void()> onOpenPrivacy);

    // The backdrop's time: the 60 s timeline's date.
    Date now() const;
    Timeline &timeline() { return *m_timeline; }
    // The layout of the last evaluation (none before a size is known).
    const std::optional<WindowLayout> &layout() const { return m_layout; }
    const DS::Window::Style &currentStyle() const { return style(m_inputs.background); }
    // Whether self-running motion may run now (gate open, screens awake, view shown).
    bool motionAllowed() const;
    // 0 → 1 while a new style fades in over the picture of the old one.
    AnimatedValue &crossfade() { return m_crossfade; }
    bool isCrossfading() const { return !m_leaving.isNull(); }

    // The pieces, by pane id ("a", "b" or "whole"); null where there is none.
    WindowPane *pane(const QString &id) const;
    LinenCurtain *curtain(const QString &id) const;
    WindowCurtainWords *words(const QString &id) const;
    WindowFrame *frame() const { return m_frame; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct Slot;
    void evaluate();
    void layoutPieces();
    BoardEnvironment pieceEnvironment() const;
    void updateMotion();
    void paintScene(QPainter &painter, const QRectF &rect);
    // The curtains and what lies over them (the words) within `area`, under the painter's clip.
    void paintOverLinen(QPainter &painter, const QRectF &area);
    QImage picture(qreal scale);

    BoardEnvironment m_environment;
    Dependencies m_dependencies;
    Inputs m_inputs;
    bool m_hasInputs = false;
    QSizeF m_size;
    qreal m_displayScale = 1;
    std::unique_ptr<Timeline> m_timeline;
    std::unique_ptr<QGraphicsScene> m_scene;
    QGraphicsObject *m_root = nullptr;
    QGraphicsObject *m_backing = nullptr;
    WindowFrame *m_frame = nullptr;
    std::map<QString, std::unique_ptr<Slot>> m_slots;
    std::optional<WindowLayout> m_layout;
    std::vector<BackdropButton> m_buttons;
    bool m_drawsButtons = false;
    std::function<void()> m_onConnect;
    std::function<void()> m_onOpenPrivacy;
    QPointer<QWidget> m_view;
    bool m_viewShown = true;
    bool m_asleep = false;
    QString m_styleId;
    AnimatedValue m_crossfade{1};
    QImage m_leaving; // the old style's picture while the new one fades in
    QRegion m_covered;
    bool m_changePending = false;
    QMetaObject::Connection m_facesConnection;
};

// The first-run screen's window: the backdrop in the cream style with both panes curtained and no
// words, over the whole widget; nothing in it can be clicked.
class WindowBackdropWidget : public QWidget {
    Q_OBJECT
public:
    explicit WindowBackdropWidget(const BoardEnvironment &environment = {},
                                  WindowBackdrop::Dependencies dependencies = {}, QWidget *parent = nullptr);
    ~WindowBackdropWidget() override;

    // The presence a first-run screen shows: nobody, no names, nobody paired, sharing closed.
    static BoardPresence firstRunPresence();
    // The environment it runs in: the given one with the curtain words hidden.
    static BoardEnvironment firstRunEnvironment(BoardEnvironment environment);

    WindowBackdrop &backdrop() { return *m_backdrop; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    std::unique_ptr<WindowBackdrop> m_backdrop;
};

} // namespace plinket
