#pragma once

// The glass strip from which a person puts things on the board: a handle per kind of widget, the
// marker, a thin divider and a swatch per window style. It is told what the board holds (which
// one-of-a-kind cards are up, whose record is missing, the background) and reports intent only:
// lift, move, drop, place, a picked background, the marker picked up, and the hint for the line
// under it. Points and frames are in the reference widget's coordinates. It never touches a model.

#include "app/compose/tray/TrayHandle.h"
#include "app/compose/tray/TrayPayload.h"

#include <QList>
#include <QWidget>

#include <functional>
#include <optional>

class QScrollArea;

namespace plinket {

class ViewClock;
class WindowChoice;

class WidgetTray : public QWidget {
    Q_OBJECT
public:
    static constexpr qreal spacing = 14;
    static constexpr qreal dividerSize = 34;
    static constexpr qreal dividerGap = 4;
    static constexpr qreal swatchSpacing = 11;
    static constexpr qreal swatchTrail = 2;
    static constexpr qreal horizontalPadding = 18;
    static constexpr qreal verticalPadding = 7;
    static constexpr qreal fade = 24;

    static QString placeableHint() { return tr("click, or drag it onto the window"); }
    static QString alreadyPinned() { return tr("already pinned"); }
    static QString bothRecords() { return tr("both records are on the board"); }
    static QString markerHint() { return tr("draw on anything, or on the glass"); }

    // What the tray reports; any may be empty.
    struct Reports {
        std::function<void(const TrayPayload &, const QRectF &frame, QPointF pointer)> lift;
        std::function<void(const TrayPayload &, QPointF pointer)> move;
        std::function<void(const TrayPayload &, QPointF pointer)> drop;
        std::function<void(const TrayPayload &, const QRectF &frame)> place;
        std::function<void(BackgroundID)> pickBackground;
        std::function<void()> pickUpMarker;
        std::function<void(std::optional<QString>)> hint;
    };

    // The clock outlives the tray.
    explicit WidgetTray(ViewClock &clock, QWidget *parent = nullptr);
    ~WidgetTray() override;

    void setReports(Reports reports) { m_reports = std::move(reports); }
    // Points and frames are reported in `reference`'s coordinates (the window when none is set).
    void setReference(QWidget *reference);
    const TrayInputs &inputs() const { return m_inputs; }
    // Updates each handle and swatch in place; reports nothing.
    void setInputs(const TrayInputs &inputs);
    bool takesInput() const { return m_takesInput; }
    // Without input a hover under way ends as a leave.
    void setTakesInput(bool takes);

    // What an icon's handle is for the given inputs.
    static IconState state(WidgetIcon icon, const TrayInputs &inputs);
    // The hint a handle shows in `state`.
    static QString hint(const IconState &state);

    TrayHandle *handle(WidgetIcon icon) const;
    MarkerHandle *marker() const { return m_marker; }
    const QList<WindowChoice *> &swatches() const { return m_swatches; }
    WindowChoice *swatch(const QString &styleId) const;
    QWidget *strip() const { return m_strip; }
    QScrollArea *scrollArea() const { return m_scroll; }
    // The strip scrolls (with faded ends, on its glass) when the width offered is less than its
    // own; a control the pointer comes to is brought wholly out of the faded ends.
    bool isScrolling() const { return m_scrolling; }
    // The strip's full size, padding included.
    static QSizeF stripSize();

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    void setHint(std::optional<QString> hint) const;
    void reveal(QWidget *control);
    void chooseForm();

    Reports m_reports;
    TrayInputs m_inputs;
    bool m_takesInput = true;
    bool m_scrolling = false;
    QScrollArea *m_scroll;
    QWidget *m_strip;
    QList<TrayHandle *> m_handles;
    MarkerHandle *m_marker = nullptr;
    QList<WindowChoice *> m_swatches;
};

} // namespace plinket
