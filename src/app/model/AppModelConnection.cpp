// The model's side of the room connection: connecting with the token held, and what the room
// session (RoomSession) changes here: the board, who is paired, the names.

#include "app/model/AppModel.h"

namespace plinket {

namespace {

// Opens the room session with the token held and folds the room's news into the model. Boards go
// through setBoard and then into the snapshot, pairing news is worked into a copy of m_presence
// and set in one step, and names are merged with those in m_names. Pairing and shown names are
// compared with what is held first, so repeated news changes nothing.
std::set<PartnerID> slotSet(const std::vector<PartnerID> &slotList)
{
    return std::set<PartnerID>(slotList.begin(), slotList.end());
}

} // namespace

void AppModel::connect()
{
    if (!m_token) {
        qCCritical(lcAppModel) << "connect: no token";
        return;
    }
    if (!m_session->open(serverURL(), *m_token))
        return;
    // Edits that could not be stored before go into this couple's outbox first, ahead of the rest.
    m_outgoing->storeHeld();
    m_session->listen();
}

void AppModel::showBoard(Board board)
{
    setBoard(std::move(board));
    setLiveItemIds();
    saveSnapshot();
}

// Unlike showBoard, this leaves the live item ids as they were.
void AppModel::replaceBoard(Board board)
{
    setBoard(std::move(board));
    saveSnapshot();
}

std::vector<std::vector<Op>> AppModel::heldBatches() const
{
    return m_outgoing->heldBatches();
}

void AppModel::adoptPaired(const std::vector<PartnerID> &paired)
{
    const std::set<PartnerID> slotList = slotSet(paired);
    if (slotList == m_presence.paired)
        return;
    const PartnerID them = partner();
    // Read before setPresence replaces m_presence; afterwards a new arrival could not be told from
    // a partner already there.
    const bool wasPaired = m_presence.isPaired(them);
    BoardPresence p = m_presence;
    p.paired = slotList;
    // A partner who is no longer paired takes their presence, music, calendar and remembered name
    // along.
    if (!slotList.contains(them)) {
        p.here.erase(them);
        p.nowPlaying.erase(them);
        p.calendar.erase(them);
        p.calendarStatus.erase(them);
        setPresence(p);
        m_names->forgetPartner(mySlot());
    } else {
        setPresence(p);
        if (!wasPaired) {
            setArrival(Arrival{QString(), PairingClient::Joined::Status::joined, now()});
            clearArrivalSoon();
            if (m_onboarding == OnboardingStep::bringThemOver)
                setOnboarding(OnboardingStep::makeItYours);
        }
    }
}

void AppModel::adoptNames(const SlotNames &names)
{
    if (!names.a && !names.b)
        return;
    const PartnerID me = mySlot();
    const PartnerID them = partner();
    // The room's name fills in only an empty one; a name already held here wins.
    if (m_names->mine().isEmpty()) {
        const std::optional<QString> &mine = names[me];
        if (mine && !mine->isEmpty())
            setMyDisplayName(*mine);
    }
    const std::optional<QString> &roomPartner = names[them];
    // Only a missing name falls back to the remembered one; an empty name from the room is used as
    // it is.
    const QString partnerName = roomPartner ? *roomPartner : m_names->partners();
    const auto computed = AppModel::names(me, m_names->mine(), partnerName);
    if (roomPartner && !roomPartner->isEmpty()) {
        // Remembered only when the computed names show it unchanged, so a substituted name is not
        // stored.
        const auto shown = computed.find(them);
        if (shown != computed.end() && shown->second == *roomPartner && m_names->partners() != *roomPartner)
            m_names->remember(*roomPartner);
    }
    if (m_names->shown() != computed)
        m_names->setShown(computed);
}

} // namespace plinket
