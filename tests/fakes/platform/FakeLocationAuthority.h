#pragma once

// A location authorisation the test sets by hand; records what it was asked.

#include "platform/location/LocationAuthority.h"

namespace plinket::test {

class FakeLocationAuthority final : public LocationAuthority {
    Q_OBJECT
public:
    explicit FakeLocationAuthority(LocationAuthorization status = LocationAuthorization::undecided)
        : m_status(status)
    {
    }
    LocationAuthorization status() const override { return m_refusedByAccess ? LocationAuthorization::refused : m_status; }
    void reread() override { ++rereads; }
    void requestWhenInUse() override { ++requests; }
    void reportAccessRefused() override
    {
        m_refusedByAccess = true;
        Q_EMIT changed();
    }
    void forgetAccessRefusal() override
    {
        ++forgets;
        m_refusedByAccess = false;
    }

    // The system's answer moves; the signal fires even for the same answer, as a real one may.
    void set(LocationAuthorization status)
    {
        m_status = status;
        Q_EMIT changed();
    }

    int rereads = 0;
    int requests = 0;
    int forgets = 0;

private:
    LocationAuthorization m_status;
    bool m_refusedByAccess = false;
};

} // namespace plinket::test
