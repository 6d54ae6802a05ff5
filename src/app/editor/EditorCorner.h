#pragma once

// The editor's corner at the top right: a glass capsule holding the switch that puts the board
// on the desktop and the badge of the two of you. Hovering either writes its hint under the tray;
// the badge opens the board page. A press on the corner never reaches the board beneath.
//
#include <QAbstractButton>

namespace plinket {

class AppModel;
class BoardImageStore;
class TogetherBadge;
class TrayHands;
class WallpaperSwitch;

// The badge of the two of you at 28, inside a button of its own that opens the board page.
class CornerBadge : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr qreal faceSize = 28;
    // The button reaches this far past the faces, so the dot and the shadow are not cut.
    static constexpr int outset = 3;
    CornerBadge(AppModel &model, QWidget *parent = nullptr);
    TogetherBadge *faces() const { return m_faces; }
    // The faces' own size, which the corner lays out.
    QSize contentSize() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    TogetherBadge *m_faces;
};


class EditorCorner : public QWidget {
    Q_OBJECT
public:
    static constexpr int leading = 12;
    static constexpr int trailing = 6;
    static constexpr int vertical = 6;
    static constexpr int spacing = 10;
    static constexpr qreal dimmedOpacity = 0.55;
    static QString onHint() { return tr("on your desktop"); }
    static QString offHint() { return tr("off your desktop"); }
    static QString badgeHint() { return tr("the two of you"); }
    static QString badgeTooltip() { return tr("the two of you — your link, this computer"); }

    // The model and the hands outlive the corner.
    EditorCorner(AppModel &model, TrayHands &hands, QWidget *parent = nullptr);

    WallpaperSwitch *desktopSwitch() const { return m_switch; }
    CornerBadge *badge() const { return m_badge; }
    // The store the badge's pictures come from; null: none.
    void setFaces(BoardImageStore *images);
    // While a note is open: no input, at 0.55.
    void setDimmed(bool dimmed);
    bool isDimmed() const { return m_dimmed; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    AppModel &m_model;
    TrayHands &m_hands;
    WallpaperSwitch *m_switch;
    CornerBadge *m_badge;
    bool m_dimmed = false;
};

} // namespace plinket
