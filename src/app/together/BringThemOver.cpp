/*
 * Offers two ways to invite a partner, a ready message and a short code to read out, and keeps the
 * widgets in step with the model. The constructor builds all children once; from then on refresh()
 * sets what is visible, the texts and the icons, run by the model's signals, by showing the panel
 * and by presses that change its own flags. Showing the panel also starts the ask for the link,
 * whose result arrives through the model and not through the coroutine. Sending falls back on
 * copying when the opener answers that nothing took the mail.
 */
#include "app/together/BringThemOver.h"

#include "app/model/AppModel.h"
#include "widgets/support/Spinner.h"
#include "app/together/TogetherIcons.h"
#include "app/together/TogetherText.h"
#include "app/together/Transitions.h"
#include "design/DesignColor.h"
#include "design/DesignFonts.h"
#include "design/DesignTokens.h"
#include "design/Glass.h"
#include "widgets/support/GlassButton.h"
#include "widgets/support/MnemonicText.h"
#include "widgets/support/ViewClock.h"
#include "platform/links/LinkOpener.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace plinket {

namespace {

QPushButton *textButton(const QString &text, const QFont &font, const QColor &colour, QWidget *parent)
{
    auto *button = new QPushButton(text, parent);
    button->setFlat(true);
    button->setFont(font);
    button->setCursor(Qt::PointingHandCursor);
    // The disabled colour needs its 0.45 opacity, so its name is written with alpha; the normal
    // one is written without, which drops any alpha the caller passed.
    button->setStyleSheet(QStringLiteral("QPushButton { border: none; background: transparent; color: %1; }"
                                         "QPushButton:disabled { color: %2; }")
                              .arg(colour.name(QColor::HexRgb), DS::withOpacity(colour, 0.45).name(QColor::HexArgb)));
    return button;
}

QWidget *spinnerRow(int height, QWidget *parent)
{
    auto *row = new QWidget(parent);
    row->setFixedHeight(height);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new Spinner(DS::thread, 16, row), 0, Qt::AlignCenter);
    return row;
}

// The code card's ground: white at 0.55 in a rounded rectangle.
class CardGround final : public QWidget {
public:
    // The hook must be callable, as paintEvent() calls it unchecked. It runs inside each paint, so
    // it should only look and queue work, not change widgets on the spot.
    CardGround(std::function<void()> onPaint, QWidget *parent) : QWidget(parent), m_onPaint(std::move(onPaint)) {}

protected:
    void paintEvent(QPaintEvent *) override
    {
        m_onPaint();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()), 18, 18);
        p.fillPath(shape, DS::withOpacity(Qt::white, 0.55));
    }

private:
    std::function<void()> m_onPaint;
};

} // namespace

QString BringThemOver::theirName(const AppModel &model)
{
    const PartnerID partner = model.partner();
    return model.presence().isPaired(partner) ? model.presence().name(partner) : tr("them");
}

QString BringThemOver::formatCode(const QString &code)
{
    return code.size() == 6 ? code.left(3) + QLatin1Char(' ') + code.right(3) : code;
}

QString BringThemOver::lifetimeWords(double seconds)
{
    constexpr qint64 hour = 60;
    constexpr qint64 day = 24 * hour;
    // Rounded to the nearest minute and at least one: 29 seconds rounds to 0 and is raised to 1.
    // An infinite or NaN lifetime counts as one minute, since llround() has no defined result for
    // it.
    const qint64 minutes = std::max<qint64>(1, std::llround(std::isfinite(seconds) ? seconds / 60 : 1));
    const auto count = [](qint64 n, const QString &one, const QString &many) { return n == 1 ? one : many.arg(n); };
    // Days are tried before hours because whole days are whole hours too: 1440 minutes would
    // otherwise read "24 hours". 90 minutes fill neither unit exactly and stay minutes, while 1500
    // become "25 hours".
    if (minutes % day == 0)
        return count(minutes / day, tr("a day"), tr("%1 days"));
    if (minutes % hour == 0)
        return count(minutes / hour, tr("an hour"), tr("%1 hours"));
    return count(minutes, tr("a minute"), tr("%1 minutes"));
}

QString BringThemOver::hintText(double lifetimeSeconds)
{
    return tr("they type it into their app \u00B7 good for %1").arg(lifetimeWords(lifetimeSeconds));
}

QUrl BringThemOver::mailURL(const QString &message)
{
    // Encoding the message keeps an "&" or "#" in it from ending the body early: "a & b" goes in
    // as "a%20%26%20b". fromEncoded() takes the bytes as already encoded, so the percent signs are
    // not encoded a second time.
    return QUrl::fromEncoded(QByteArrayLiteral("mailto:?subject=plinket&body=") + QUrl::toPercentEncoding(message),
                             QUrl::StrictMode);
}

BringThemOver::BringThemOver(AppModel &model, ViewClock &clock, bool compact, QWidget *parent)
    : QWidget(parent), m_model(&model), m_clock(clock), m_compact(compact),
      m_opener([](const QUrl &url, std::function<void(bool)> answer) { LinkOpener().open(url, std::move(answer)); })
{
    const GlassButton::ControlSize size = compact ? GlassButton::ControlSize::regular : GlassButton::ControlSize::large;
    m_linkRow = new QWidget(this);
    m_share = new GlassButton(QString(), compact ? GlassButton::Weight::quiet : GlassButton::Weight::primary, size, m_linkRow);
    m_share->setIcon(TogetherIcons::send());
    m_share->setObjectName(QStringLiteral("shareButton"));
    m_copy = new GlassButton(QString(), GlassButton::Weight::quiet, size, m_linkRow);
    m_copy->setObjectName(QStringLiteral("copyButton"));
    m_copy->setIcon(TogetherIcons::copy());
    m_copy->setToolTip(copyLabel());
    m_copy->setAccessibleName(copyLabel());
    auto *link = new QHBoxLayout;
    link->setSpacing(10);
    link->addStretch();
    link->addWidget(m_share);
    link->addWidget(m_copy);
    link->addStretch();
    // Said like the join panel's failures, since "send" did not do what it says.
    m_noMail = TogetherText::plainLabel(noMailText(), DS::body(11.5), DS::thread, m_linkRow, Qt::AlignCenter);
    m_noMail->setObjectName(QStringLiteral("noMailLine"));
    m_noMail->setWordWrap(true);
    m_noMail->hide();
    auto *linkColumn = new QVBoxLayout(m_linkRow);
    linkColumn->setContentsMargins(0, 0, 0, 0);
    linkColumn->setSpacing(8);
    linkColumn->addLayout(link);
    linkColumn->addWidget(m_noMail);
    // Stands in for the link row until there is a link; refresh() shows one of the two and hides
    // the other.
    m_linkWait = spinnerRow(compact ? compactRowHeight : rowHeight, this);

    m_openCode = textButton(openerText(), DS::body(11.5, DS::Weight::semibold), DS::Glass::inkMuted, this);
    m_openCode->setObjectName(QStringLiteral("codeOpener"));
    // A code's expiry is noticed when the card is drawn: nothing is scheduled for it.
    m_card = new CardGround(
        [this] {
            if (!m_model)
                return;
            const std::optional<ShareCode> code = m_model->liveShareCode();
            // Compares the text on the label with what the model would give now, in the same
            // spaced form. When "123 456" has expired the model gives an empty text, one refresh
            // empties the label, and the next paint finds both equal and queues nothing. The zero
            // timer moves the refresh out of the running paint, and with the panel as its context
            // it is dropped if the panel goes first.
            if ((code ? formatCode(code->code) : QString()) != m_code->text())
                QTimer::singleShot(0, this, &BringThemOver::refresh);
        },
        this);
    m_card->setObjectName(QStringLiteral("codeCard"));
    m_code = new QLabel(m_card);
    m_code->setObjectName(QStringLiteral("codeLabel"));
    m_code->setTextFormat(Qt::PlainText);
    QFont digits = DS::digits(40);
    digits.setLetterSpacing(QFont::AbsoluteSpacing, 4);
    m_code->setFont(digits);
    m_code->setAlignment(Qt::AlignCenter);
    m_code->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    // Selected with the pointer; Tab passes it by, as a label shows no focus of its own.
    m_code->setFocusPolicy(Qt::ClickFocus);
    QPalette ink = m_code->palette();
    ink.setColor(QPalette::WindowText, DS::Glass::ink);
    m_code->setPalette(ink);
    m_codeFoot = new QWidget(m_card);
    m_hint = new QLabel(m_codeFoot);
    m_hint->setTextFormat(Qt::PlainText);
    m_hint->setFont(DS::body(10.5));
    QPalette muted = m_hint->palette();
    muted.setColor(QPalette::WindowText, DS::Glass::inkMuted);
    m_hint->setPalette(muted);
    m_newCode = textButton(newCodeText(), DS::body(10.5, DS::Weight::semibold), DS::thread, m_codeFoot);
    m_newCode->setObjectName(QStringLiteral("newCodeButton"));
    auto *foot = new QHBoxLayout(m_codeFoot);
    foot->setContentsMargins(0, 0, 0, 0);
    foot->setSpacing(8);
    foot->addWidget(m_hint);
    foot->addWidget(m_newCode);
    m_cardWait = spinnerRow(cardSpinnerHeight, m_card);
    auto *card = new QVBoxLayout(m_card);
    card->setContentsMargins(22, 12, 22, 12);
    card->setSpacing(6);
    card->addWidget(m_code, 0, Qt::AlignHCenter);
    card->addWidget(m_codeFoot, 0, Qt::AlignHCenter);
    card->addWidget(m_cardWait);
    m_card->setMinimumWidth(220);
    m_card->hide();

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    layout->addWidget(m_linkRow);
    layout->addWidget(m_linkWait);
    layout->addWidget(m_openCode, 0, Qt::AlignHCenter);
    layout->addWidget(m_card, 0, Qt::AlignHCenter);

    connect(m_share, &QAbstractButton::clicked, this, &BringThemOver::share);
    connect(m_copy, &QAbstractButton::clicked, this, &BringThemOver::copy);
    connect(m_openCode, &QAbstractButton::clicked, this, &BringThemOver::openCode);
    connect(m_newCode, &QAbstractButton::clicked, this, &BringThemOver::mintNewCode);
    // The signals need one common signature to stand in this list. Which of them fired does not
    // matter, as refresh() reads everything again.
    for (auto signal : {&AppModel::sharingChanged, &AppModel::presenceChanged, &AppModel::tokenChanged})
        connect(&model, signal, this, &BringThemOver::refresh);
    // Comes last, since refresh() uses the child pointers set above and gives the send button its
    // text, empty until now.
    refresh();
}

BringThemOver::~BringThemOver()
{
    // An ask still running stops, and a link it brings later is not kept.
    m_linkAsk.cancel();
}

void BringThemOver::refresh()
{
    // The QPointer turns null if the model is destroyed; the widgets then keep what they last
    // showed.
    if (!m_model)
        return;
    const bool hasLink = m_model->shareURL().has_value();
    m_linkRow->setVisible(hasLink);
    m_linkWait->setVisible(!hasLink);
    // The partner's name is shown as it is: an "&" in it is no mnemonic.
    m_share->setText(MnemonicText::escaped(shareLabel(theirName(*m_model))));
    m_copy->setIcon(m_copied ? TogetherIcons::check() : TogetherIcons::copy());
    m_noMail->setVisible(m_mailMissing);
    m_openCode->setVisible(!m_showsCode);
    // Has to be read before the setVisible() below, after which the card would already count as
    // visible. A panel that is itself hidden does not count as opening, so no arrival plays
    // unseen.
    const bool opening = m_showsCode && !m_card->isVisible() && isVisible();
    m_card->setVisible(m_showsCode);
    if (opening)
        Transition::arrive(m_card, QPointF(0, -m_card->sizeHint().height()), DS::Glass::appear);
    const std::optional<ShareCode> code = m_model->liveShareCode();
    const QString text = code ? formatCode(code->code) : QString();
    // A new code counts up over the old one.
    if (text != m_code->text() && !text.isEmpty() && !m_code->text().isEmpty() && m_code->isVisible() && !opening)
        Transition::replace(m_code, m_code->grab(), DS::Glass::appear);
    // Set only after the grab above, which needs the old digits still on the label. Without a live
    // code this empties the label, the state the card's paint hook then expects.
    m_code->setText(text);
    // What the room gave this code, measured when it came.
    if (const std::optional<double> lifetime = m_model->shareCodeLifetime(); code && lifetime)
        m_hint->setText(hintText(*lifetime));
    // Without a live code the card waits only while one is being made; a code that timed out,
    // was used or could not be made leaves "new code" to ask again.
    const bool minting = m_model->isMintingCode();
    // With a live code, the digits, hint and foot show. With none and one being made, only the
    // spinner shows. With none and none being made, the foot shows with just its "new code"
    // button. If a code is still live while another is made, it stays on show with that button
    // disabled.
    m_code->setVisible(code.has_value());
    m_hint->setVisible(code.has_value());
    m_codeFoot->setVisible(code || !minting);
    m_cardWait->setVisible(!code && minting);
    m_newCode->setEnabled(!minting);
}

void BringThemOver::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // A code may have run out while the panel was hidden and no paint could notice it, so the
    // model is read afresh.
    refresh();
    // Once per showing, unless an ask still runs; the link arrives through the model's change
    // signal, and a failed ask leaves the spinner until the next showing.
    if (m_model && !m_askingForLink)
        askForLink();
}

QCoro::Task<void> BringThemOver::askForLink()
{
    // Set before the first suspension, so that a second showing during the wait does not start
    // another ask. The caller drops the returned task; a QCoro task runs on regardless.
    m_askingForLink = true;
    // The panel may be destroyed during the wait, so after the co_await its members are reached
    // only through this pointer.
    QPointer<BringThemOver> self(this);
    auto asking = m_model->ensureBoardLink(m_linkAsk.restart());
    co_await std::move(asking);
    if (self)
        self->m_askingForLink = false;
}

void BringThemOver::copy()
{
    if (!m_model)
        return;
    QClipboard *clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    clipboard->setText(m_model->shareMessage(m_model->liveShareCode()));
    if (m_copied)
        return; // the first press's two seconds stand
    m_copied = true;
    // Pressed at second 10, the check mark stays until 12. A press at 11 puts the message on the
    // clipboard again but leaves that end where it is.
    m_revert = m_clock.wakeAt(m_clock.now() + copiedSeconds, [this] {
        m_copied = false;
        refresh();
    });
    refresh();
}

void BringThemOver::share()
{
    if (!m_model)
        return;
    const QString message = m_model->shareMessage(m_model->liveShareCode());
    // setOpener() accepts an empty function, and calling one would throw; it is treated as having
    // no mail program, so the message is copied.
    if (!m_opener) {
        mailOpened(false);
        return;
    }
    // The answer may come after the panel has gone.
    m_opener(mailURL(message), [self = QPointer<BringThemOver>(this)](bool opened) {
        if (self)
            self->mailOpened(opened);
    });
}

void BringThemOver::mailOpened(bool opened)
{
    // Without a mail program the message goes on the clipboard instead, and the row says so.
    m_mailMissing = !opened;
    if (!opened)
        copy();
    // Needed besides the refresh in copy(): that one is not reached while an earlier confirmation
    // still stands, and copy() does not run at all when the mail opened.
    refresh();
}

void BringThemOver::openCode()
{
    if (!m_model)
        return;
    // Nothing sets this back, so the card stays open and its opener hidden for the rest of the
    // panel's life.
    m_showsCode = true;
    // A code that is still live is shown again rather than replaced, so digits already read out on
    // a call stay the ones on the card.
    if (!m_model->liveShareCode())
        m_model->mintShareCode();
    refresh();
}

void BringThemOver::mintNewCode()
{
    // No refresh here, unlike openCode(): none of the panel's own flags change, and the model's
    // signals are connected to refresh().
    if (m_model)
        m_model->mintShareCode();
}

} // namespace plinket
