#pragma once

// The glass button in the editor's footer that tells in one short line, beside the partner's face,
// how the pair stands: this computer refused by the room, someone just joined, the link
// reconnecting, the partner still to bring over, a send waiting to go out, the partner here or
// away. A click opens the page that manages the pair and this computer.
//
// Everything shown is read from the model, once per turn of the event loop however many of its
// signals fired. The pill's own state is whether "reconnecting…" has been earned: the link must
// have been down for five seconds on the view clock without a change in between.

#include "app/together/PersonFace.h"
#include "app/model/AppModelTypes.h"
#include "widgets/support/AnimatedValue.h"

#include <QAbstractButton>
#include <QTimer>

#include <memory>
#include <optional>

namespace plinket {

class AppModel;
class BoardImageStore;
class ClockWakeup;
class ViewClock;

class PresencePill : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr qreal spacing = 9;
    static constexpr qreal leadingPadding = 5;
    static constexpr qreal trailingPadding = 16;
    static constexpr qreal verticalPadding = 5;
    static constexpr qreal faceSize = 28;
    static constexpr qreal fontSize = 16;
    static constexpr qreal unpairedFaceOpacity = 0.6;
    // A very long name from the room is cut with an ellipsis rather than pushing the pill over
    // the rest of the footer.
    static constexpr qreal maxLineWidth = 320;
    static constexpr double reconnectSeconds = 5;
    static inline const QString heartEnding = QStringLiteral(" \u2665");
    static QString toolTipText() { return tr("the two of you \u2014 your link, this computer"); }

    // What the line is chosen from.
    struct Inputs {
        bool rejected = false;
        std::optional<Arrival> arrival;
        bool showsReconnecting = false;
        bool partnerPaired = true;
        bool lastSendQueued = false;
        bool partnerOnline = false;
        QString partnerName; // the presence's name for the partner, with its fallbacks

        bool operator==(const Inputs &) const = default;
    };
    // The first line whose condition holds.
    static QString lineFor(const Inputs &inputs);
    static Inputs inputsOf(const AppModel &model, bool showsReconnecting);
    // A token is held and the room link is not open (waiting counts as down).
    static bool isDown(const AppModel &model);
    // The partner's face; `faces` may be null.
    static PersonFace faceOf(const AppModel &model, const BoardImageStore *faces);

    // What one frame shows; paint() draws it.
    struct Look {
        QString line;
        QString previousLine; // fading out while `change` moves to 1
        qreal change = 1;
        PersonFace face;
        qreal faceOpacity = 1;
    };
    static void paint(QPainter &painter, const QRectF &capsule, const Look &look);
    // The capsule of a frame: its width moves from the previous line's to the line's with the change.
    static QSizeF capsuleSize(const Look &look);
    // The width the line takes, and the capsule around it.
    static qreal lineWidth(const QString &line);
    static QSizeF capsuleSize(const QString &line);
    static QRectF faceRect(const QRectF &capsule);
    // Where the line is drawn in a capsule (left end, vertically centred).
    static QRectF lineRect(const QRectF &capsule, const QString &line);
    // The heart's box on a line drawn in `lineRect`, for a line ending in the heart.
    static QRectF heartRect(const QRectF &lineRect, const QString &line);
    static qreal outsideMargin();

    // The model, the store and the clock outlive the pill; `faces` may be null (no pictures).
    PresencePill(AppModel &model, BoardImageStore *faces, ViewClock &clock, QWidget *parent = nullptr);
    ~PresencePill() override;

    QString line() const { return m_line; }
    bool showsReconnecting() const { return m_showsReconnecting; }
    const PersonFace &face() const { return m_face; }
    qreal faceOpacity() const { return m_faceOpacity; }
    // A line change: 0 → 1 on the glass's appearing spring.
    AnimatedValue &change() { return m_change; }
    Look look() const;
    // Reads the model now rather than at the next turn of the event loop.
    void refresh();

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

signals:
    // The pill was clicked and the pair's page asked for.
    void opened();

protected:
    void paintEvent(QPaintEvent *event) override;
    bool hitButton(const QPoint &pos) const override;

private:
    void scheduleRefresh();
    void restartReconnect();
    void open();

    AppModel &m_model;
    BoardImageStore *m_faces;
    ViewClock &m_clock;
    QTimer m_refresh;
    bool m_showsReconnecting = false;
    std::optional<bool> m_down; // none before the first reading
    std::unique_ptr<ClockWakeup> m_reconnect;
    QString m_line;
    QString m_previousLine;
    PersonFace m_face;
    qreal m_faceOpacity = 1;
    AnimatedValue m_change{1};
};

} // namespace plinket
