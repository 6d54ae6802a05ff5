#pragma once

// Inviting the partner onto the board: "send … our link" opens the mail program with the ready
// message (or, when nothing here opens mail, copies it and says so under the buttons), the copy
// button puts the same message on the clipboard, and "on a call? read them six digits" opens a
// card with a join code to read out.
// Everything shown comes from the model; the panel's own state is whether the card is open,
// whether the copy confirmation shows, and its ask for the invite link: one at a time, made when
// it is shown, stopped (and its answer not kept) when the panel goes.

#include "core/presence/TaskSlot.h"

#include <QPointer>
#include <QUrl>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>

class QLabel;
class QPushButton;

namespace plinket {

class AppModel;
class ClockWakeup;
class GlassButton;
class Spinner;
class ViewClock;

class BringThemOver : public QWidget {
    Q_OBJECT
public:
    static constexpr double copiedSeconds = 2;
    static constexpr int rowHeight = 46;
    static constexpr int compactRowHeight = 38;
    static constexpr int cardSpinnerHeight = 54;
    static QString copyLabel() { return tr("copy the link"); }
    static QString openerText() { return tr("on a call? read them six digits"); }
    // The code's hint, with how long the room lets it live: "… · good for 10 minutes".
    static QString hintText(double lifetimeSeconds);
    // A lifetime in words, to the minute, in the largest unit it fills exactly: "a day",
    // "2 hours", "90 minutes", "a minute" (never less).
    static QString lifetimeWords(double seconds);
    static QString newCodeText() { return tr("new code"); }
    static QString noMailText() { return tr("no mail app here \u2014 copied it, paste it anywhere"); }

    // "your person" for a paired partner without a name, "them" before the partner is paired.
    static QString theirName(const AppModel &model);
    static QString shareLabel(const QString &theirName) { return tr("send %1 our link").arg(theirName); }
    // Six characters as "123 456"; any other length as it came.
    static QString formatCode(const QString &code);
    // The mail to open: subject "plinket", the message as its body, each value percent-encoded.
    static QUrl mailURL(const QString &message);

    // Opens the mail and answers, once and maybe later, whether anything took it.
    using Opener = std::function<void(const QUrl &, std::function<void(bool opened)> answer)>;

    // The model and the clock outlive the panel.
    BringThemOver(AppModel &model, ViewClock &clock, bool compact, QWidget *parent = nullptr);
    ~BringThemOver() override;

    // What opens the mail; by default the desktop's handler of mailto links, watched.
    void setOpener(Opener opener) { m_opener = std::move(opener); }

    bool isCompact() const { return m_compact; }
    bool showsCode() const { return m_showsCode; }
    bool isCopied() const { return m_copied; }
    GlassButton *shareButton() const { return m_share; }
    GlassButton *copyButton() const { return m_copy; }
    QWidget *linkSpinnerRow() const { return m_linkWait; }
    // Under the buttons once "send" found no mail program and copied the message instead.
    QLabel *noMailLine() const { return m_noMail; }
    QPushButton *opener() const { return m_openCode; }
    QWidget *card() const { return m_card; }
    QLabel *codeLabel() const { return m_code; }
    QWidget *cardSpinnerRow() const { return m_cardWait; }
    QPushButton *newCodeButton() const { return m_newCode; }

    void copy();
    void share();
    void openCode();
    void mintNewCode();
    // Reads the model now.
    void refresh();

protected:
    void showEvent(QShowEvent *event) override;

private:
    // One ask at a time, ended with the panel.
    QCoro::Task<void> askForLink();
    // What the opener answered to "send".
    void mailOpened(bool opened);

    QPointer<AppModel> m_model;
    ViewClock &m_clock;
    bool m_compact;
    bool m_showsCode = false;
    bool m_copied = false;
    bool m_mailMissing = false;
    std::unique_ptr<ClockWakeup> m_revert;
    TaskSlot m_linkAsk;
    bool m_askingForLink = false;
    Opener m_opener;
    QWidget *m_linkRow;
    QLabel *m_noMail;
    GlassButton *m_share;
    GlassButton *m_copy;
    QWidget *m_linkWait;
    QPushButton *m_openCode;
    QWidget *m_card;
    QLabel *m_code;
    QWidget *m_codeFoot;
    QLabel *m_hint;
    QPushButton *m_newCode;
    QWidget *m_cardWait;
};

} // namespace plinket
