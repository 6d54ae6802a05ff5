#pragma once

// Shared helpers for the QtTest executables.

#include "core/board/Wire.h"

#include <QDebug>
#include <QTest>

#include <functional>
#include <string>

namespace plinket::test {

// Runs fn and reports whether it threw a WireError of the given kind (and, when given, a
// description that contains `descriptionPart`).
inline bool throwsWire(const std::function<void()> &fn, WireError::Kind kind, const std::string &descriptionPart = {})
{
    try {
        fn();
    } catch (const WireError &e) {
        if (e.kind() != kind) {
            qWarning("WireError of another kind: %s", e.what());
            return false;
        }
        if (!descriptionPart.empty() && e.description().find(descriptionPart) == std::string::npos) {
            qWarning("WireError with another description: %s", e.what());
            return false;
        }
        return true;
    } catch (const std::exception &e) {
        qWarning("other exception: %s", e.what());
        return false;
    }
    return false;
}

// The value as its QDebug operator<< prints it, for QTest::toString specialisations.
template <typename T>
char *debugString(const T &value)
{
    QString text;
    QDebug(&text) << value;
    return qstrdup(text.toUtf8().constData());
}

} // namespace plinket::test

// QCoro 0.8 has no test macros: these return from a coroutine on failure.
#define CO_VERIFY(statement)                                                                    \
    do {                                                                                        \
        if (!QTest::qVerify(static_cast<bool>(statement), #statement, "", __FILE__, __LINE__)) \
            co_return;                                                                          \
    } while (false)

#define CO_COMPARE(actual, expected)                                                            \
    do {                                                                                        \
        if (!QTest::qCompare(actual, expected, #actual, #expected, __FILE__, __LINE__))         \
            co_return;                                                                          \
    } while (false)

namespace QTest {
template <>
inline char *toString(const plinket::Date &d)
{
    return QTest::toString(QByteArray::number(d.seconds, 'g', 17));
}
template <>
inline char *toString(const std::string &s)
{
    return QTest::toString(QByteArray::fromStdString(s));
}
} // namespace QTest
