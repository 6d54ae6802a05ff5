#pragma once

// Whether the system lets this application read the location, grouped the way the location
// coordinator decides: not known yet, refused, or allowed.
//
// Lives on the GUI thread. Backends never block it: a backend asks the system asynchronously and
// emits changed() when its answer moves.

#include "core/board/EnumText.h"

#include <QObject>

namespace plinket {

enum class LocationAuthorization { undecided, refused, allowed };

template <> struct EnumText<LocationAuthorization> {
    static constexpr std::array<std::pair<LocationAuthorization, const char *>, 3> cases{
        {{LocationAuthorization::undecided, "undecided"},
         {LocationAuthorization::refused, "refused"},
         {LocationAuthorization::allowed, "allowed"}}};
};

class LocationAuthority : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    virtual LocationAuthorization status() const = 0;
    // Asks the system again; an answer that differs arrives as changed().
    virtual void reread() = 0;
    // The person wants to share: where a desktop asks the person, it does so as the position
    // source starts, so this only asks again.
    virtual void requestWhenInUse() { reread(); }
    // The position source was refused by the system: refused until forgetAccessRefusal().
    virtual void reportAccessRefused() = 0;
    // The person asks to share again; the next source may ask the system anew. Synchronous: the
    // status is the system's own answer again when this returns, and no signal is emitted.
    virtual void forgetAccessRefusal() = 0;

Q_SIGNALS:
    void changed();
};

// No location service on this computer: always refused.
class NullLocationAuthority final : public LocationAuthority {
    Q_OBJECT
public:
    using LocationAuthority::LocationAuthority;
    LocationAuthorization status() const override { return LocationAuthorization::refused; }
    void reread() override {}
    void reportAccessRefused() override {}
    void forgetAccessRefusal() override {}
};

} // namespace plinket
