#pragma once

// The words over a curtained pane: what is happening on that side and, on this computer's own side
// in the editor, a button to open it ("open my window" on accent glass, with a note under it) or,
// when the system refused, one to the settings (with a note on what to switch on once it opened
// nothing). Every size is a multiple of the layout unit. The words are drawn whether or not the
// curtain itself can be.

#include "design/DesignText.h"
#include "widgets/background/WindowCaption.h"
#include "widgets/support/AnimatedValue.h"
#include "widgets/support/ButtonItem.h"

#include <QGraphicsObject>

#include <functional>

namespace plinket {

class CurtainButton;

struct WindowCurtainWordsInputs {
    WindowCaption::State state;
    QString name;       // the partner's display name
    QString possessive; // the partner's possessive
    bool isMine = false;
    bool isEditable = false;
    bool settingsUnavailable = false; // the settings button opened nothing
    qreal unit = 1;
    std::function<void()> onConnect;
    std::function<void()> onOpenPrivacy;
};

// Main thread. The item's rectangle is the pane's, at the item's origin.
class WindowCurtainWords : public QGraphicsObject {
    Q_OBJECT
public:
    enum class Button { none, connect, openSettings };
    Q_ENUM(Button)

    explicit WindowCurtainWords(QGraphicsItem *parent = nullptr);
    ~WindowCurtainWords() override;

    static QString words(const WindowCaption::State &state, bool isMine, const QString &name,
                         const QString &possessive);
    static Button button(const WindowCaption::State &state, bool isMine, bool isEditable);
    static QString connectLabel() { return tr("open my window"); }
    static QString connectNote() { return tr("they'll see your neighbourhood, never your address"); }
    static QString settingsLabel() { return tr("turn it on in settings"); }
    // Under the settings button once it has opened nothing.
    static QString settingsNote()
    {
        return tr("no settings app here to open: switch location services on and let plinket use them");
    }

    // How the words and the notes are set, at the pane's layout unit.
    static DS::TextStyle wordsStyle(qreal unit);
    static DS::TextStyle noteStyle(qreal unit);

    // Where the stack's pieces go in a pane of `size`: the words, the button and the note (empty
    // rectangles for those not shown); each block as wide as its widest line.
    struct Layout {
        QRectF words;
        QRectF button;
        QRectF note;
    };
    static Layout layout(const WindowCurtainWordsInputs &inputs, QSizeF size);

    void setInputs(WindowCurtainWordsInputs inputs, QSizeF size);
    const WindowCurtainWordsInputs &inputs() const { return m_inputs; }
    // The button shown, if any (a child item).
    CurtainButton *buttonItem() const { return m_button; }

    QRectF boundingRect() const override;
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;
    // The words and the note of `inputs` in a pane of `size`, drawn straight onto `painter` (paint()
    // copies a picture of them).
    static void paintWords(QPainter &painter, const WindowCurtainWordsInputs &inputs, QSizeF size);

private:
    WindowCurtainWordsInputs m_inputs;
    QSizeF m_size;
    CurtainButton *m_button = nullptr;
    // The words as last drawn, and what for: the inputs they show, the transform from the item to
    // the picture's logical pixels and its pixel ratio.
    struct WordsPicture {
        struct Key {
            WindowCaption::State state;
            bool isMine = false;
            bool isEditable = false;
            bool settingsUnavailable = false;
            QString name;
            QString possessive;
            qreal unit = 0;
            QRectF words;
            QRectF note;
            QTransform toPicture;
            qreal ratio = 1;
            bool operator==(const Key &) const = default;
        };
        Key key;
        QImage image;
    };
    WordsPicture m_picture;
};

// A small text button on a glass capsule; the accent kind swells to 1.04 under the pointer over
// 0.15 s, the regular kind does not. Its rectangle is the capsule at the item's origin.
class CurtainButton : public ButtonItem {
    Q_OBJECT
public:
    enum class Kind { accent, regular };

    CurtainButton(Kind kind, QString label, qreal unit, std::function<void()> action, QGraphicsItem *parent = nullptr);

    static QSizeF capsuleSize(Kind kind, const QString &label, qreal unit);

    Kind kind() const { return m_kind; }
    const QString &label() const { return m_label; }
    qreal unit() const { return m_unit; }
    AnimatedValue &scale() { return m_scale; }
    // Runs the action, as a click does.
    void trigger();

    // The capsule, from (0, 0); the bounding rectangle adds the glass's shadow around it, the
    // shape (what takes the pointer) is the capsule alone.
    QRectF capsule() const { return QRectF(QPointF(0, 0), capsuleSize(m_kind, m_label, m_unit)); }
    QRectF boundingRect() const override;
    QPainterPath shape() const override;
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;

protected:
    void hoverChanged(bool hovering) override;
    bool activatesAt(const QPointF &pos) const override { return capsule().contains(pos); }
    void activate() override { trigger(); }

private:
    Kind m_kind;
    QString m_label;
    qreal m_unit;
    std::function<void()> m_action;
    AnimatedValue m_scale{1};
};

} // namespace plinket
