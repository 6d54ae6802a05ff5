#include "app/together/JoinPanel.h"

#include "app/model/AppModel.h"
#include "app/services/InviteLink.h"
#include "app/together/CodeBoxes.h"
#include "widgets/support/Spinner.h"
#include "app/together/TogetherIcons.h"
#include "app/together/TogetherText.h"
#include "design/DesignColor.h"
#include "design/DesignFonts.h"
#include "design/DesignTokens.h"
#include "design/Glass.h"
#include "widgets/support/GlassButton.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QIcon>
#include <QLabel>
#include <QMimeData>
#include <QVBoxLayout>

namespace plinket {

namespace {

void startJoin(QPointer<AppModel> model, const JoinDoor &door)
{
    // Nobody waits for it: the model's pairing phase tells how it went.
    if (model)
        model->join(door, std::nullopt, false);
}

} // namespace

JoinPanel::JoinPanel(AppModel &model, const QString &caption, QWidget *parent)
    : QWidget(parent), m_model(&model), m_caption(TogetherText::plainLabel({}, DS::body(12.5), DS::Glass::inkMuted, this, Qt::AlignCenter)),
      m_boxes(new CodeBoxes(this)), m_spinner(new Spinner(DS::thread, 16, this)),
      m_message(TogetherText::plainLabel({}, DS::body(11.5), DS::thread, this, Qt::AlignCenter)),
      m_paste(new GlassButton(tr("paste"), GlassButton::Weight::primary, GlassButton::ControlSize::small, this))
{
    m_caption->setText(caption);
    m_message->setWordWrap(true);
    m_message->setMaximumWidth(messageWidth);
    // Primary glass is the thread's: the paste button is tinted with it.
    m_paste->setIcon(TogetherIcons::paste());
    m_paste->setAccessibleName(tr("paste their link or code"));

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    layout->addWidget(m_caption, 0, Qt::AlignHCenter);
    layout->addWidget(m_boxes, 0, Qt::AlignHCenter);
    // The status line's three are the panel's own children, so the paste button's glass shadow is
    // not cut at a box of its own; one shows at a time, each at least the line's height.
    auto *status = new QVBoxLayout;
    status->setContentsMargins(0, 0, 0, 0);
    for (QWidget *w : {static_cast<QWidget *>(m_spinner), static_cast<QWidget *>(m_message), static_cast<QWidget *>(m_paste)}) {
        w->setMinimumHeight(std::max(w->minimumHeight(), statusMinHeight));
        status->addWidget(w, 0, Qt::AlignCenter);
    }
    layout->addLayout(status);

    m_boxes->setRoomMarkers(InviteLink::roomMarkers(model.serverURL()));
    QPointer<AppModel> guarded(&model);
    m_boxes->onSubmit = [guarded](const QString &code) { startJoin(guarded, JoinDoor::code(code)); };
    m_boxes->onLink = [guarded](const QString &id) { startJoin(guarded, JoinDoor::link(id)); };
    connect(m_paste, &QAbstractButton::clicked, this, &JoinPanel::pasteFromClipboard);
    connect(&model, &AppModel::pairingChanged, this, &JoinPanel::refresh);
    refresh();
    // The first look is shown as it is, dimmed or not.
    m_boxes->opacity().setValue(m_boxes->isWorking() ? CodeBoxes::workingOpacity : 1.0);
}

void JoinPanel::refresh()
{
    if (!m_model)
        return;
    const PairingPhase &phase = m_model->pairing();
    const bool working = phase.kind == PairingPhase::Kind::working;
    const bool failed = phase.kind == PairingPhase::Kind::failed;
    m_boxes->setWorking(working);
    m_spinner->setVisible(working);
    m_message->setVisible(failed);
    m_message->setText(failed ? phase.message : QString());
    // A centred label in a box layout gets only its size hint, whose guess at the wrapping can
    // be a line short: the sentence asks for the height it needs at the width it will have.
    const int natural = m_message->fontMetrics().boundingRect(m_message->text()).width() + 1;
    const int width = std::min(messageWidth, natural);
    TogetherText::wrapTidily(m_message, failed ? width : 0);
    m_message->setMinimumSize(failed ? QSize(width, std::max(statusMinHeight, m_message->heightForWidth(width)))
                                     : QSize(0, statusMinHeight));
    m_paste->setVisible(!working && !failed);
}

QWidget *JoinPanel::statusLine() const
{
    if (!m_spinner->isHidden())
        return m_spinner;
    if (!m_message->isHidden())
        return m_message;
    return m_paste;
}

void JoinPanel::pasteFromClipboard()
{
    const QMimeData *data = QGuiApplication::clipboard()->mimeData();
    if (!data || !data->hasText())
        return;
    const QString text = data->text();
    if (!text.isEmpty())
        take(text);
}

void JoinPanel::take(const QString &text)
{
    if (!m_model)
        return;
    // The room's own links are known only with its markers (read anew: the setting may change).
    const QStringList markers = InviteLink::roomMarkers(m_model->serverURL());
    if (const std::optional<QString> id = InviteLink::inviteIdFromPastedText(text, markers)) {
        startJoin(m_model, JoinDoor::link(*id));
        return;
    }
    if (const std::optional<QString> code = InviteLink::codeFromPastedText(text)) {
        startJoin(m_model, JoinDoor::code(*code));
        return;
    }
    m_model->setPairing(PairingPhase::failed(notALinkOrCode()));
}

} // namespace plinket
