#pragma once

// Which of the two people this computer belongs to, asked when both already have a computer on
// the board: one button per person, the room's suggestion first, and "not now". It only calls its
// callbacks; the screen that shows it decides what a choice or a cancel does.

#include "app/services/PairingClient.h"

#include <QWidget>

#include <functional>

class QLabel;
class QPushButton;

namespace plinket {

class GlassButton;

class ChoosePerson : public QWidget {
    Q_OBJECT
public:
    static QString title() { return tr("which of you is this computer?"); }
    static QString line() { return tr("you're both on this board already \u2014 a new computer just needs to know whose it is."); }

    // The name a button shows for `person`: the room's, trimmed of spaces and tabs only; when that
    // is empty or missing, "the one who made it" for a and "the other one" for b.
    static QString name(const PairingClient::People &people, PartnerID person);

    ChoosePerson(const PairingClient::People &people, std::function<void(PartnerID)> onChoose,
                 std::function<void()> onCancel, QWidget *parent = nullptr);

    // The suggested person's button, then the other's.
    GlassButton *firstButton() const { return m_first; }
    GlassButton *secondButton() const { return m_second; }
    QPushButton *notNowButton() const { return m_notNow; }
    QLabel *titleLabel() const { return m_title; }
    QLabel *lineLabel() const { return m_line; }

private:
    QLabel *m_title;
    QLabel *m_line;
    GlassButton *m_first;
    GlassButton *m_second;
    QPushButton *m_notNow;
};

} // namespace plinket
