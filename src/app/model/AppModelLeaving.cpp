// Ending pairings: leaving the board, letting the partner's computers go, and forgetting the
// previous couple's board when this computer moves to another.

#include "app/model/AppModel.h"
#include "app/model/WithTimeout.h"

#include "app/services/KeychainStore.h"
#include "app/services/LocalBoard.h"

#include <QSettings>

// Awaited calls are named tasks with named arguments: core/support/Coroutines.h.

namespace plinket {

namespace {
// Upper limit on how long leaveBoard() waits for the room; the local reset follows in either case.
constexpr double leaveWaitSeconds = 5;
}

// Starts from an empty presence, so nothing of the partner's carries over. The place is looked up
// under the slot the old presence held and stored under mySlot(), so it moves along when the two
// differ.
BoardPresence AppModel::freshPresence() const
{
    BoardPresence p = BoardPresence::empty();
    p.me = mySlot();
    p.locationSharing = m_presence.locationSharing;
    // This computer's place, when it shares one, stays under its slot.
    if (const auto here = m_presence.here.find(m_presence.me.value_or(mySlot())); here != m_presence.here.end())
        p.here[mySlot()] = here->second;
    return p;
}

QCoro::Task<void> AppModel::leaveBoard()
{
    QPointer<AppModel> self(this);
    qCInfo(lcAppModel) << "leaving the board";
    if (m_token) {
        const PairingClient client = pairingClient();
        const QString coupleId = m_token->coupleId();
        const QString raw = m_token->raw();
        // Captures copies, so the request needs nothing of the model while it runs, and m_token
        // can be cleared without touching it.
        const std::function<QCoro::Task<void>(CancelToken)> leave = [client, coupleId, raw](CancelToken cancel) {
            return client.leave(coupleId, raw, cancel);
        };
        const std::shared_ptr<Sleeping> sleeper = m_env.sleeper;
        try {
            auto pending21 = withTimeout<void>(sleeper, leaveWaitSeconds, leave);
            co_await std::move(pending21);
        } catch (...) {
            // Whatever the room said, this computer leaves.
        }
        if (!self)
            co_return;
    }
    // Runs first, so the token is dropped and the session closed before the starter board takes
    // the place of the couple's.
    unlink();
    m_names->forgetPartner(mySlot());
    setBoard(LocalBoard::starter(now()));
    m_editor->discardDraft();
    setLiveItemIds();
    setArriving({});
    // Built after forgetPartner(). The names are added by hand because freshPresence() leaves them
    // out.
    BoardPresence p = freshPresence();
    p.names = m_names->shown();
    setPresence(p);
    setShareCode(std::nullopt);
    setPairing(PairingPhase::idle());
    setOnboarding(std::nullopt);
    setBoardStore(std::nullopt);
    setPresentingBoardPage(false);
}

void AppModel::unlink()
{
    // Not awaited: the reset goes on at once, and a refusal is ignored.
    [](KeychainStore keychain) -> QCoro::Task<void> { co_await keychain.deleteToken(); }(KeychainStore(m_env.secrets));
    // Must go together with the token: isPaired() is true while either one remains, and links
    // would keep asking for consent.
    m_env.settings->remove(QStringLiteral("pairedCoupleId"));
    setToken(std::nullopt);
    m_session->setRejected(false);
    m_weather->stop();
    m_session->close();
    BoardPresence p = m_presence;
    p.online.clear();
    setPresence(p);
}

// pair() calls this in the middle of moving to another couple, so unlike leaveBoard() it leaves
// the token, pairing phase and onboarding alone.
void AppModel::forgetPreviousBoard()
{
    m_editor->discardDraft();
    setArriving({});
    m_arrivalClearTask.cancel();
    setPresence(freshPresence());
    setShareCode(std::nullopt);
    m_names->forgetPartner(mySlot());
    setBoard(LocalBoard::starter(now()));
    setLiveItemIds();
}

QCoro::Task<void> AppModel::releasePartner()
{
    if (!m_token)
        co_return;
    QPointer<AppModel> self(this);
    auto call = callForCouple(&PairingClient::releasePartner);
    // The failure comes back as a value here, so the check that the model still exists comes
    // before either outcome is handled.
    const std::exception_ptr failure = (co_await std::move(call)).failure;
    if (!self)
        co_return;
    if (!failure) {
        qCInfo(lcAppModel) << "let their computers go";
        std::vector<PartnerID> kept;
        // Drops just the partner's slot: with both slots paired, this computer's own is what
        // remains.
        for (PartnerID slot : m_presence.paired) {
            if (slot != partner())
                kept.push_back(slot);
        }
        adoptPaired(kept);
        co_return;
    }
    QString description;
    try {
        // Rethrown to pick the text by type; something that is not a std::exception leaves the
        // description empty in the log.
        std::rethrow_exception(failure);
    } catch (const PairingClient::Failure &f) {
        description = f.errorDescription();
    } catch (const std::exception &e) {
        description = QString::fromUtf8(e.what());
    } catch (...) {
    }
    qCCritical(lcAppModel, "could not let their computers go: %s", qUtf8Printable(description));
    setPairing(PairingPhase::failed(tr("couldn't do that just now — try again in a moment?")));
}

} // namespace plinket
