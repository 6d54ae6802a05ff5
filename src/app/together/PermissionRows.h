#pragma once

// The four things this computer can share or receive, one row each: the window onto the
// neighbourhood, what is playing, faces, and notes when the partner pins something. Each row shows
// "turn on", an "on" mark, or "settings" when the system said no and this desktop has a settings
// page for it (otherwise a short note of what to do instead). With detail shown, a strip under the window row chooses how
// close a look the partner gets and closes the window. Every state is read from the models and
// every control calls one of their operations.

#include "app/services/permissions/Permissions.h"
#include "core/sync/BoardPresence.h"
#include "core/sync/Here.h"
#include "platform/contacts/ContactCard.h"

#include <QAbstractButton>
#include <QIcon>
#include <QPointer>
#include <QWidget>

#include <functional>

class QLabel;
class QMenu;
class QPushButton;

namespace plinket {

class AppModel;
class GlassButton;

// One row: icon, title and line, and the control its state calls for.
class PermissionRow : public QWidget {
    Q_OBJECT
public:
    static QString settingsTooltip() { return tr("the system said no \u2014 this is where it changes"); }
    // The width of the note that stands where no settings page is (it wraps inside).
    static constexpr int noPaneWidth = 130;

    PermissionRow(const QIcon &icon, const QString &title, const QString &line, QWidget *parent = nullptr);

    std::function<void()> onTurnOn;
    std::function<void()> onTurnOff; // empty: no "turn off"
    std::function<void()> onSettings;
    // Whether this desktop has a settings page for the row: without one, no "settings" button
    // and no "settings…" in the menu, and a refused row shows `noPaneNote` instead. Set before the
    // state.
    bool hasPane = true;
    void setNoPaneNote(const QString &note);

    void setState(PermissionState state);
    PermissionState state() const { return m_state; }
    GlassButton *turnOnButton() const { return m_turnOn; }
    GlassButton *settingsButton() const { return m_settings; }
    QWidget *onMark() const { return m_on; }
    QLabel *noPaneLabel() const { return m_noPane; }
    QLabel *titleLabel() const { return m_title; }
    QLabel *lineLabel() const { return m_line; }
    // The menu of the "on" mark, its actions wired; the caller owns it.
    QMenu *makeMenu();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QIcon m_icon;
    QLabel *m_title;
    QLabel *m_line;
    QWidget *m_on;
    GlassButton *m_turnOn;
    GlassButton *m_settings;
    QLabel *m_noPane;
    PermissionState m_state = PermissionState::ask;
};

// A choice of how close a look: a capsule, filled when selected.
class PrecisionOption : public QAbstractButton {
    Q_OBJECT
public:
    PrecisionOption(const QString &text, QWidget *parent = nullptr);
    bool isSelected() const { return m_selected; }
    void setSelected(bool selected);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    bool m_selected = false;
};

class PermissionRows : public QWidget {
    Q_OBJECT
public:
    static constexpr int rowSpacing = 10;
    // How much closer the precision strip sits under the window row than the rows to each other.
    static constexpr int stripPullUp = 4;

    static PermissionState windowState(LocationSharing sharing);
    static PermissionState facesState(ContactsAccess access);

    // The model outlives the rows.
    PermissionRows(AppModel &model, bool showsDetail, QWidget *parent = nullptr);

    PermissionRow *windowRow() const { return m_window; }
    PermissionRow *musicRow() const { return m_music; }
    PermissionRow *facesRow() const { return m_faces; }
    PermissionRow *notificationsRow() const { return m_notifications; }
    QWidget *strip() const { return m_strip; }
    PrecisionOption *neighbourhoodOption() const { return m_neighbourhood; }
    PrecisionOption *blockOption() const { return m_block; }
    QPushButton *closeButton() const { return m_close; }

    void refresh();

private:
    QPointer<AppModel> m_model;
    bool m_showsDetail;
    PermissionRow *m_window;
    PermissionRow *m_music;
    PermissionRow *m_faces;
    PermissionRow *m_notifications;
    QWidget *m_strip;
    PrecisionOption *m_neighbourhood;
    PrecisionOption *m_block;
    QPushButton *m_close;
};

} // namespace plinket
