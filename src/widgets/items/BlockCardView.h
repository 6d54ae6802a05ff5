#pragma once

// The pomodoro block card: a small paper card on which the two people run one shared focus timer.
// From the payload, the presence and the moment it shows one of three faces (resting, running,
// rung) and reports what the person asks for through its callbacks; it never changes the payload.
// In the editor it carries the minute picker and buttons; on the desktop, hints instead.

#include "core/board/Payloads.h"
#include "core/sync/BoardPresence.h"
#include "widgets/items/TimedItem.h"
#include "widgets/support/AnimatedValue.h"
#include "widgets/support/PictureCache.h"
#include "core/sync/PomodoroRules.h"

#include <QHash>

#include <array>
#include <functional>
#include <optional>

class QGraphicsProxyWidget;
class QLineEdit;

namespace plinket {

class ItemControl;

class BlockCardView : public TimedItem {
    Q_OBJECT
public:
    using Face = PomodoroRules::Face;

    static constexpr QSizeF size{236, 150};
    static constexpr double runningCadence = 1;
    static constexpr double restingCadence = 3600;
    static constexpr int ownTextLimit = 3;
    static constexpr qreal ownFieldWidth = 52;
    static constexpr qreal trackHeight = 12;

    // ---- Rules of the card, pure.

    // Every numeric character kept (of any script), then the first three.
    static QString filteredOwnText(const QString &text);
    // The own text read as a decimal number: each character a decimal digit of some script (read
    // as its value); empty or anything else reads as nothing.
    static std::optional<std::int64_t> readOwnMinutes(const QString &text);
    // pick when not choosing one's own; else the own text read and brought into 1…180, or 25.
    static std::int64_t chosenMinutes(std::int64_t pick, bool choosingOwn, const QString &ownText);
    // The heading of the running and rung faces ("both of you · 25", "your timer · 60" …).
    static QString label(const PomodoroPayload &card, const BoardPresence &presence);
    // Phase block, not shared, a starter, and this computer's person none or not the starter.
    static bool isJoinable(const PomodoroPayload &card, const BoardPresence &presence);
    // "ends at 3:25 pm", "back at 15:40": the running face's line when there is nothing to join.
    static QString endsLine(const PomodoroPayload &card, const QTimeZone &zone, const QLocale &locale);
    // The paper for (warm, cool): fill and edge; warm wins.
    static QColor paperFill(bool warm, bool cool);
    static QColor paperEdge(bool warm, bool cool);
    // The figure's fixed width: characters × 24 × 0.92.
    static qreal figureWidth(const QString &figure);

    // Everything one moment shows, apart from the controls' own state.
    struct Look {
        Face face = Face::resting;
        bool editable = false;
        bool warm = false;
        bool cool = false;
        QString heading;   // the label line of every face
        QString figure;    // running: the time left; resting on the desktop: the payload's length
        double progress = 0;
        bool shared = false;
        bool joinButton = false; // running, editable and joinable
        QString quiet;           // the quiet line under the face, when there is one
        // The picker's state, on the editable resting face.
        std::int64_t pick = 25;
        bool choosingOwn = false;

        bool operator==(const Look &) const = default;
    };
    Look lookAt(Date t) const;

    BlockCardView(const PomodoroPayload &card, const BoardPresence &presence, bool isEditable,
                  const BoardEnvironment &environment = {}, QGraphicsItem *parent = nullptr);
    ~BlockCardView() override;

    void setInputs(const PomodoroPayload &card, const BoardPresence &presence, bool isEditable);
    const PomodoroPayload &card() const { return m_card; }

    std::function<void(std::int64_t minutes)> onStart;
    std::function<void()> onJoin;
    std::function<void()> onCoolDown;
    std::function<void()> onDone;
    std::function<void()> onRang;

    // The picker's state (seeded once from the first payload).
    std::int64_t pick() const { return m_pick; }
    bool isChoosingOwn() const { return m_choosingOwn; }
    QString ownText() const;
    std::int64_t chosenMinutes() const { return chosenMinutes(m_pick, m_choosingOwn, ownText()); }

    const Look &currentLook() const { return m_look; }
    // The control with this title on the current face, or null.
    ItemControl *control(const QString &title) const;
    QLineEdit *ownField() const { return m_ownEdit; }
    AnimatedValue &faceFade() { return m_faceFade; }
    AnimatedValue &paperFade() { return m_paperFade; }

    QRectF boundingRect() const override;
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;

protected:
    void tick(Date date) override;
    void environmentChanged(const BoardEnvironment &previous) override;

private:
    struct Placed {
        QRectF figure;     // empty when the face shows none
        QRectF track;      // empty when the face shows none
        QRectF glyph;
        QHash<QString, QPointF> controls; // top-left of each control by title
        QRectF ownField;
    };
    struct PaperKey {
        bool warm = false;
        bool cool = false;
        bool operator==(const PaperKey &) const = default;
    };

    void refresh(bool inputsChanged, bool jump);
    Placed place(const Look &look) const;
    void rebuildControls();
    void paintCard(QPainter &painter);
    void paintPaper(QPainter &painter, PaperKey key, qreal opacity);
    void paintFace(QPainter &painter, const Look &look, const Placed &placed, qreal opacity, qreal glyphScale);
    void paintStatic(QPainter &painter, const Look &look, const Placed &placed);

    PomodoroPayload m_card;
    BoardPresence m_presence;
    bool m_editable;
    std::int64_t m_pick;
    bool m_choosingOwn;
    QString m_seedOwnText;

    Look m_look;
    Placed m_placed;
    std::optional<Face> m_lastFace;
    Look m_previousLook; // the face fading out
    Placed m_previousPlaced;
    PaperKey m_paper;
    PaperKey m_previousPaper;
    AnimatedValue m_faceFade{1};
    AnimatedValue m_paperFade{1};

    std::vector<ItemControl *> m_controls;
    QGraphicsProxyWidget *m_ownProxy = nullptr;
    QLineEdit *m_ownEdit = nullptr;

    std::array<QImage, 3> m_paperImages; // plain, cool, warm at m_paperScale
    qreal m_paperScale = 0;
    struct StaticKey {
        Look look;
        bool operator==(const StaticKey &) const = default;
    };
    PictureCache<StaticKey> m_static;
    PictureCache<StaticKey> m_previousStatic;
    struct FrameKey {
        Look look;
        Look previousLook;
        PaperKey paper;
        PaperKey previousPaper;
        int paperFade = 0; // in 1/1024
        int faceFade = 0;
        bool operator==(const FrameKey &) const = default;
    };
    PictureCache<FrameKey> m_frame;
};

} // namespace plinket
