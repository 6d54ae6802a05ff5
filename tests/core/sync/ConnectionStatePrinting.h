#pragma once

// How a sync client's connection state reads in a failed comparison.

#include "core/sync/SyncClient.h"

#include "support/TestSupport.h"

#include <QTest>

namespace QTest {
template <>
inline char *toString(const plinket::SyncClient::ConnectionState &state)
{
    return plinket::test::debugString(state);
}
} // namespace QTest
