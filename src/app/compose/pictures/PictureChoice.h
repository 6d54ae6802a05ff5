#pragma once

// The choice that asks "how should it go up?" while a picture waits: over the whole window a light
// dimming, and on it a glass card with two options side by side, the picture as a taped print or
// its subject as a die-cut sticker, and "not now". As soon as it exists it prepares both: the
// print's downscaled preview off the GUI thread, and only then the sticker cutter's cut-out of the
// picture's own bytes. The choice reports through its callbacks and never touches the board; its
// owner adds the item and dismisses it.
//
// The previews live in the image store under two keys of their own, fresh for each choice and
// forgotten when it is dismissed or destroyed (the print's first). Work that finishes after that
// stores nothing: the steps check that the choice still lives and has not been dismissed.
//
// A click on the dimming, "not now" or Escape cancels; a click on an enabled option takes it (the
// whole rounded card counts); a click on the card's glass does nothing. Given a picture of what
// lies under it, the card's glass frosts that picture with the dimming over it.
//
// Main thread.

#include "app/compose/pictures/PendingPicture.h"
#include "app/compose/sticker/StickerCutter.h"
#include "design/Glass.h"
#include "widgets/support/GlassButton.h"

#include <QImage>
#include <QPointer>
#include <QTimer>
#include <QUuid>
#include <QWidget>

#include <array>
#include <functional>
#include <memory>
#include <optional>

namespace plinket {

class AnimatedValue;
class BoardImageStore;

class PictureChoice : public QWidget {
    Q_OBJECT
public:
    enum class Option { print, sticker };
    Q_ENUM(Option)

    // Where the sticker's cut-out stands: it goes from cutting to ready or to nothing, never back.
    struct Cut {
        enum class Kind { cutting, ready, nothing };
        Kind kind = Kind::cutting;
        std::optional<Sticker> sticker; // when ready
    };

    struct Callbacks {
        std::function<void()> onPrint;
        // The same cut-out the preview shows, its PNG included.
        std::function<void(const Sticker &)> onSticker;
        std::function<void()> onCancel;
    };

    static QString title() { return tr("how should it go up?"); }
    static QString printLabel() { return tr("a print"); }
    static QString printDetail() { return tr("the whole picture, taped up"); }
    static QString stickerLabel() { return tr("a sticker"); }
    static QString stickerCuttingDetail() { return tr("lifting it out of the picture"); }
    static QString stickerReadyDetail() { return tr("just the subject, die-cut"); }
    static QString stickerNothingDetail() { return tr("this one goes up as a print"); }
    static QString cuttingText() { return tr("cutting it out…"); }
    static QString nothingText() { return tr("nothing to lift out\nof this one"); }
    static QString notNow() { return tr("not now"); }

    // The dimming, in ink.
    static constexpr qreal backdropOpacity = 0.1;
    // The card: its stack's spacing, the options' spacing, its padding and corner.
    static constexpr qreal cardSpacing = 22;
    static constexpr qreal optionsSpacing = 26;
    static constexpr QSizeF cardPadding{34, 28};
    static constexpr qreal cardCorner = 30;
    static constexpr qreal cardEnterScale = 0.96;
    // An option: the preview's frame, the longer side a preview is shown at, spacings, padding,
    // corner and the hot tint.
    static constexpr qreal previewFrame = 210;
    static constexpr qreal previewSide = 194;
    static constexpr qreal optionSpacing = 12;
    static constexpr qreal labelSpacing = 2;
    static constexpr qreal optionPadding = 12;
    static constexpr qreal optionCorner = 18;
    static constexpr qreal hotTint = 0.05;
    static constexpr qreal hotScale = 1.04;
    // Degrees, clockwise on screen: the print turns back, the sticker forward.
    static constexpr qreal hotTurn = 1.5;
    static constexpr qreal stickerEnterScale = 0.85;
    // The small spinner and the space under it.
    static constexpr qreal spinnerDiameter = 16;
    static constexpr qreal spinnerSpacing = 10;
    // The tape over the print preview.
    static inline const QString tapeStyle = QStringLiteral("pin1");
    static constexpr double tapeAngle = -3;
    static constexpr quint64 tapeSeed = 5;
    static constexpr qreal tapeLength = 74;

    // `cutter` makes the sticker; `images` holds the previews (none: the choice keeps a store of
    // its own). Preparing starts at once.
    PictureChoice(PendingPicture picture, Callbacks callbacks, std::shared_ptr<StickerCutter> cutter,
                  BoardImageStore *images, QWidget *parent = nullptr);
    ~PictureChoice() override;

    const PendingPicture &picture() const { return m_picture; }
    // Width over height of the print preview; none until it is made, and for good when it cannot be.
    std::optional<double> printAspect() const { return m_printAspect; }
    const Cut &cut() const { return m_cut; }
    std::optional<Option> hovered() const { return m_hovered; }
    QUuid printPreviewKey() const { return m_printPreview; }
    QUuid stickerPreviewKey() const { return m_stickerPreview; }
    // The print once its preview is made; the sticker once it is cut.
    bool isOptionEnabled(Option option) const;
    // Hovered and enabled.
    bool isHot(Option option) const;
    QString detail(Option option) const;
    // Whether preparing has come to its end (both steps over, or stopped).
    bool isPrepared() const { return m_prepared; }

    // The pointer came onto an option's card, or left it: entering names the card even when it is
    // disabled (so a card enabled under the pointer turns hot at once); leaving clears the hover
    // only while it still names that card.
    void pointerEntered(Option option);
    void pointerLeft(Option option);
    // A click on an option: the print calls onPrint, the sticker onSticker with its cut-out; a
    // disabled option does nothing.
    void take(Option option);
    // "not now", Escape or the dimming.
    void cancel();

    // What lies under the choice: a picture of it (any pixel ratio) and the rectangle it covers in
    // the choice's coordinates. A null picture leaves the glass its light veil alone.
    void setBackdrop(const QImage &picture, const QRectF &covers);
    // The picture the glass frosts, the dimming in it; null without one.
    const GlassBackdrop &backdrop() const { return m_backdrop; }

    // The choice goes: the preview keys are forgotten, nothing is answered or stored any more, it
    // fades out and then deletes itself.
    void dismiss();
    bool isDismissed() const { return m_dismissed; }

    // Where everything sits in a window of `size`, before the card's entering scale.
    struct Layout {
        QRectF card;
        QRectF title;
        std::array<QRectF, 2> options;  // each option's rounded card, its click area
        std::array<QRectF, 2> previews; // the 210 × 210 frames
        std::array<QRectF, 2> labels;
        std::array<QRectF, 2> details;
        QRectF button;
    };
    static Layout layout(QSizeF size, QSizeF buttonSize);
    Layout currentLayout() const;

    // One option as a frame shows it.
    struct OptionLook {
        bool enabled = false;
        qreal hot = 0;         // 0 … 1: the tint, the preview's growth and turn
        QString detail;
        // Print: the preview picture, or a spinner while there is none. Sticker: by the cut.
        QImage preview;        // centred in the frame; its device pixel ratio set
        bool spinner = false;
        bool cutting = false;  // the spinner with "cutting it out…"
        bool nothing = false;  // "nothing to lift out…"
        qreal entered = 1;     // 0 … 1: the sticker's or the words' entrance
    };
    struct Look {
        QSizeF size;
        Layout layout;
        qreal shown = 1; // 0 … 1: the layer's fade and the card's scale from 0.96
        std::array<OptionLook, 2> options;
        int spinnerStep = 0;
        // Drawn here while the real button is hidden (the layer coming or going); else none.
        std::optional<GlassButton::Look> button;
        // What the card's glass frosts, in the choice's coordinates; none: its veil.
        GlassBackdrop backdrop;
    };
    // A frame at a device pixel ratio (0: the widget's own). `wholeButton`: the button drawn here
    // even while the real one shows (a picture of the whole choice).
    Look look(qreal dpr = 0, bool wholeButton = false) const;
    static void paint(QPainter &painter, const Look &look);

    // The print preview: the print of a picture at its aspect with its tape, at rest, scaled so its
    // longer side is 194; and the sticker preview the same way. Drawn centred on (0, 0) at `dpr`.
    static QImage printPreview(BoardImageStore &images, const QUuid &key, double aspect, qreal dpr);
    static QImage stickerPreview(const QImage &sticker, double aspect, qreal dpr);
    // The size a preview shows at: the board size scaled so its longer side is 194.
    static QSizeF shownSize(QSizeF boardSize);

    // The motions, for tests and the gallery.
    AnimatedValue &shownValue() const { return *m_shown; }
    AnimatedValue &hotValue(Option option) const { return *m_hot[index(option)]; }
    AnimatedValue &enteredValue() const { return *m_entered; }
    // Jumps every motion to its end.
    void finishMotion();
    GlassButton *button() const { return m_button; }

signals:
    // Preparing came to its end.
    void prepared();

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    static int index(Option option) { return option == Option::print ? 0 : 1; }
    // The two steps, one after the other; each result is applied only while the choice lives and
    // has not been dismissed.
    static QCoro::Task<void> prepare(QPointer<PictureChoice> self, QByteArray bytes, std::shared_ptr<StickerCutter> cutter);
    enum class Target { none, option0, option1, card, backdrop };
    Target targetAt(QPointF p) const;
    void followPointer(QPointF p);
    void printPrepared(const QImage &preview);
    void cutFinished(std::optional<Sticker> sticker);
    void refreshHot();
    void placeButton();
    void followSpinner();
    void forgetPreviews();
    BoardImageStore &images() const;

    PendingPicture m_picture;
    Callbacks m_callbacks;
    std::shared_ptr<StickerCutter> m_cutter;
    QPointer<BoardImageStore> m_images;
    std::unique_ptr<BoardImageStore> m_ownImages;
    const QUuid m_printPreview = QUuid::createUuid();
    const QUuid m_stickerPreview = QUuid::createUuid();

    std::optional<double> m_printAspect;
    Cut m_cut;
    std::optional<Option> m_hovered;
    std::optional<Option> m_under; // the card the pointer is over now
    Target m_pressed = Target::none;
    bool m_prepared = false;
    bool m_dismissed = false;
    bool m_forgotten = false;

    std::unique_ptr<AnimatedValue> m_shown;
    std::array<std::unique_ptr<AnimatedValue>, 2> m_hot;
    std::unique_ptr<AnimatedValue> m_entered;
    GlassButton *m_button;
    QTimer m_spinner;
    int m_spinnerStep = 0;

    GlassBackdrop m_backdrop;
    // The previews as drawn, made again at another pixel ratio.
    mutable QImage m_printPicture;
    mutable QImage m_stickerPicture;
};

QDebug operator<<(QDebug d, PictureChoice::Cut::Kind kind);

} // namespace plinket
