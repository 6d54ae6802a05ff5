/*
 * Puts a question with two answers and a way out on one page. Everything happens in the
 * constructor: it takes the suggested person, derives the other one, labels a button for each and
 * gives each button a closure that reports its person. Nothing is updated afterwards, so changed
 * names or a changed suggestion need a new widget.
 */
#include "app/together/ChoosePerson.h"

#include "app/together/PersonFace.h"
#include "app/together/TogetherText.h"
#include "design/DesignFonts.h"
#include "design/Glass.h"
#include "widgets/support/GlassButton.h"
#include "widgets/support/MnemonicText.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace plinket {

QString ChoosePerson::name(const PairingClient::People &people, PartnerID person)
{
    const auto found = people.names.find(person);
    // A missing entry and a name made only of blanks both end up as an empty string here, so the
    // one test below sends both to the fallback words.
    const QString trimmed = found == people.names.end() ? QString() : PersonFace::trimBlanks(found->second);
    if (!trimmed.isEmpty())
        return trimmed;
    return person == PartnerID::a ? tr("the one who made it") : tr("the other one");
}

ChoosePerson::ChoosePerson(const PairingClient::People &people, std::function<void(PartnerID)> onChoose,
                           std::function<void()> onCancel, QWidget *parent)
    : QWidget(parent), m_title(TogetherText::plainLabel(title(), DS::display(25, DS::Weight::bold), DS::Glass::ink, this, Qt::AlignCenter)),
      m_line(TogetherText::plainLabel(line(), DS::body(12.5), DS::Glass::inkMuted, this, Qt::AlignCenter))
{
    // Copied out because the caller's people may be gone by the time a button is pressed; the
    // closures below hold these values and their own copies of the callbacks.
    const PartnerID suggested = people.suggested;
    const PartnerID otherPerson = other(suggested);
    // Names are shown as they are: an "&" in one is no mnemonic.
    m_first = new GlassButton(MnemonicText::escaped(tr("i'm %1").arg(name(people, suggested))),
                              GlassButton::Weight::primary, GlassButton::ControlSize::large, this);
    m_second = new GlassButton(MnemonicText::escaped(tr("i'm %1").arg(name(people, otherPerson))),
                               GlassButton::Weight::quiet, GlassButton::ControlSize::large, this);
    m_notNow = new QPushButton(tr("not now"), this);
    m_notNow->setFlat(true);
    m_notNow->setFont(DS::body(11.5));
    m_notNow->setCursor(Qt::PointingHandCursor);
    QPalette palette = m_notNow->palette();
    palette.setColor(QPalette::ButtonText, DS::Glass::inkMuted);
    m_notNow->setPalette(palette);
    // The sheet names no text colour, which leaves it to the palette set just above.
    m_notNow->setStyleSheet(QStringLiteral("QPushButton { border: none; background: transparent; }"));
    m_line->setWordWrap(true);

    // Room to spare goes round the whole, never between its pieces or into its labels.
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(16);
    layout->addStretch(1);
    auto *words = new QVBoxLayout;
    words->setSpacing(6);
    words->addWidget(m_title, 0, Qt::AlignHCenter);
    words->addWidget(m_line);
    layout->addLayout(words);
    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(12);
    buttons->addStretch();
    buttons->addWidget(m_first);
    buttons->addWidget(m_second);
    buttons->addStretch();
    layout->addLayout(buttons);
    layout->addWidget(m_notNow, 0, Qt::AlignHCenter);
    layout->addStretch(1);

    // An empty callback is allowed for each of the three buttons; its press then does nothing.
    connect(m_first, &QAbstractButton::clicked, this, [onChoose, suggested] {
        if (onChoose)
            onChoose(suggested);
    });
    connect(m_second, &QAbstractButton::clicked, this, [onChoose, otherPerson] {
        if (onChoose)
            onChoose(otherPerson);
    });
    connect(m_notNow, &QAbstractButton::clicked, this, [onCancel] {
        if (onCancel)
            onCancel();
    });
}

} // namespace plinket
