/*
 * Builds the failure, copying its text into what() before moving it away.
 */
#include "platform/cityphoto/CityPhotographer.h"

namespace plinket {

CityRenderFailure::CityRenderFailure(Kind kind, QString message)
    : std::runtime_error(message.toStdString()), m_kind(kind), m_message(std::move(message))
{
}

} // namespace plinket
