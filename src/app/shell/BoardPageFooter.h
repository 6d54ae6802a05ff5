#pragma once

// The foot of the board page: three actions that change the pair or this computer's place in it
// (each only asks; the page puts the question), then the version and, while the updater is
// running, a check for updates. Also the texts of the questions. Read from the model and the
// updater on every refresh; keeps no state. Main thread.

#include <QPointer>
#include <QString>
#include <QVariantMap>
#include <QWidget>

class QAbstractButton;
class QLabel;

namespace plinket {

class AppModel;
class AppUpdater;

// The destructive questions of the board page.
enum class BoardPageConfirmation { leave, release, newLink };

class BoardPageFooter : public QWidget {
    Q_OBJECT
public:
    using Confirmation = BoardPageConfirmation;

    static QString keepText() { return tr("keep it as it is"); }
    static QString checkText() { return tr("check for updates"); }

    // The footer button of each question; `name` is the partner's.
    static QString actionText(Confirmation confirmation, const QString &name);
    // The question's title, its message and its destructive button.
    static QString questionTitle(Confirmation confirmation, const QString &name);
    static QString questionMessage(Confirmation confirmation, const QString &name);
    static QString destructiveText(Confirmation confirmation);

    // "plinket " + short version + " (" + build + ")"; "0.0" and "1" stand in for a value that is
    // missing or not text. Keys "shortVersion" and "build".
    static QString versionText(const QVariantMap &info);
    // This program's: the application version and the build number it was built with.
    static QVariantMap applicationInfo();

    // The model outlives the footer; `updater` may be null (no update check).
    BoardPageFooter(AppModel &model, AppUpdater *updater, QWidget *parent = nullptr);

    // The footer button of a question; the one for the partner's computers is hidden while the
    // partner is not paired.
    QAbstractButton *button(Confirmation confirmation) const;
    QLabel *versionLabel() const { return m_version; }
    QLabel *dotLabel() const { return m_dot; }
    QAbstractButton *checkButton() const { return m_check; }

    // Reads the model and the updater now.
    void refresh();
    // What "check for updates" does: asks the updater, read again now, for a check the person
    // started.
    void checkForUpdates();

signals:
    void asked(BoardPageConfirmation confirmation);

protected:
    void showEvent(QShowEvent *event) override;

private:
    QPointer<AppModel> m_model;
    QPointer<AppUpdater> m_updater;
    QAbstractButton *m_leave;
    QAbstractButton *m_release;
    QAbstractButton *m_newLink;
    QLabel *m_version;
    QLabel *m_dot;
    QAbstractButton *m_check;
};

} // namespace plinket
