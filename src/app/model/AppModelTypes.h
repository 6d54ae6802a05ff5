#pragma once

// The small value types the app model holds for the screens: the onboarding step, the pairing
// phase, how a join was entered, the arrival to celebrate, the picture waiting for the choice
// between print and sticker, and the Contacts permission.

#include "core/board/EnumText.h"
#include "core/board/Vocabulary.h"
#include "core/board/Wire.h"
#include "app/compose/pictures/PendingPicture.h"
#include "app/services/KeychainStore.h"
#include "app/services/PairingClient.h"
#include "platform/contacts/ContactCard.h"

#include <QByteArray>
#include <QPointF>
#include <QString>
#include <QUuid>

#include <optional>
#include <variant>

namespace plinket {

// The step of the onboarding overlay; none means done.
enum class OnboardingStep { bringThemOver, welcome, makeItYours };

template <> struct EnumText<OnboardingStep> {
    static constexpr std::array<std::pair<OnboardingStep, const char *>, 3> cases{{
        {OnboardingStep::bringThemOver, "bringThemOver"}, {OnboardingStep::welcome, "welcome"},
        {OnboardingStep::makeItYours, "makeItYours"}}};
};

// How a join was entered: an invite link's identifier, or a code as typed.
struct JoinDoor {
    enum class Kind { link, code };
    Kind kind = Kind::link;
    QString value;

    static JoinDoor link(const QString &inviteId) { return {Kind::link, inviteId}; }
    static JoinDoor code(const QString &typed) { return {Kind::code, typed}; }
    bool operator==(const JoinDoor &) const = default;
};

// The state of the pairing screens.
struct PairingPhase {
    enum class Kind { idle, working, failed, choosing };
    Kind kind = Kind::idle;
    QString message;                             // failed: the sentence to show
    std::optional<PairingClient::People> people; // choosing
    std::optional<JoinDoor> door;                // choosing

    static PairingPhase idle() { return {}; }
    static PairingPhase working() { return {Kind::working, {}, {}, {}}; }
    static PairingPhase failed(const QString &message) { return {Kind::failed, message, {}, {}}; }
    static PairingPhase choosing(const PairingClient::People &people, const JoinDoor &door)
    {
        return {Kind::choosing, {}, people, door};
    }
    bool operator==(const PairingPhase &) const = default;
};

// A join or the partner's arrival, for the screens to celebrate for a few seconds.
struct Arrival {
    QString partnerName; // may be empty
    PairingClient::Joined::Status status = PairingClient::Joined::Status::joined;
    Date at;

    bool operator==(const Arrival &) const = default;
};


using BoardLink = KeychainStore::BoardLink;
using ShareCode = PairingClient::ShareCode;

} // namespace plinket
