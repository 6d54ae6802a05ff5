#pragma once

// How a photograph ended, as short text a test compares: "none", "noPage", "badResponse",
// "script: <message>" or "other: <what>".

#include "platform/cityphoto/CityPhotographer.h"

#include <QString>

#include <exception>

namespace plinket::test {

inline QString failureOf(const std::exception_ptr &error)
{
    if (!error)
        return QStringLiteral("none");
    try {
        std::rethrow_exception(error);
    } catch (const CityRenderFailure &failure) {
        switch (failure.kind()) {
        case CityRenderFailure::Kind::noPage: return QStringLiteral("noPage");
        case CityRenderFailure::Kind::badResponse: return QStringLiteral("badResponse");
        case CityRenderFailure::Kind::script: return QStringLiteral("script: ") + failure.message();
        }
    } catch (const std::exception &other) {
        return QStringLiteral("other: ") + QString::fromUtf8(other.what());
    } catch (...) {
    }
    return QStringLiteral("other");
}

} // namespace plinket::test
