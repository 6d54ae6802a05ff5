#pragma once

// Both people's names as this computer knows them: its own, the partner's it remembers, and the
// names shown on the board by slot. The two remembered names live in the settings; the shown
// names are worked out from them (or from the room's) and kept until they change. Part of the app
// model, which forwards its changes. Main thread.

#include "core/board/Vocabulary.h"

#include <QObject>
#include <QString>

#include <map>

class QSettings;

namespace plinket {

class DisplayNames final : public QObject {
    Q_OBJECT
public:
    // Reads both remembered names; writes nothing. The settings must outlive the part.
    explicit DisplayNames(QSettings &settings, QObject *parent = nullptr);

    const QString &mine() const { return m_mine; }
    const QString &partners() const { return m_partners; }
    const std::map<PartnerID, QString> &shown() const { return m_shown; }

    // Trimmed of white space, compared without regard to case; two empty names are the same.
    static bool isSameName(const QString &a, const QString &b);
    // The names to show by slot: `mine` under `me`, `theirs` under the other slot unless it is
    // the same name; both trimmed, empty ones left out.
    static std::map<PartnerID, QString> names(PartnerID me, const QString &mine, const QString &theirs);
    // names() of the remembered names.
    std::map<PartnerID, QString> remembered(PartnerID me) const { return names(me, m_mine, m_partners); }

    // Takes this computer's name and stores it trimmed (on every call). A new, non-empty name is
    // shown under `me` at once; true then, when the room should hear it.
    bool setMine(const QString &value, PartnerID me);
    // Remembers the partner's name, trimmed; an empty one, or one equal to this computer's, is
    // not taken.
    void remember(const QString &partnerName);
    // Forgets the partner's name; only this computer's stays shown, under `me`.
    void forgetPartner(PartnerID me);
    void setShown(const std::map<PartnerID, QString> &value);

Q_SIGNALS:
    void mineChanged();
    void shownChanged();

private:
    QSettings &m_settings;
    QString m_mine;
    QString m_partners;
    std::map<PartnerID, QString> m_shown;
};

} // namespace plinket
