/*
 * Keeps a process-wide switch beside a cached library lookup; neither consults the other, so each
 * answers only its own question.
 */
#include "widgets/support/BoardShaders.h"

#include "core/board/Fnv1a.h"
#include "widgets/support/ShaderLibrary.h"

namespace plinket::BoardShaders {

namespace {
bool grainSwitch = true;
} // namespace

bool hasLibrary()
{
    static const bool has = ShaderLibrary::application().contains(QStringLiteral("paperGrain"));
    return has;
}

bool grainEnabled()
{
    return grainSwitch;
}

void setGrainEnabled(bool enabled)
{
    grainSwitch = enabled;
}

double seed(const QString &text)
{
    // Twelve bits fit a double exactly, so equal texts give equal seeds.
    return double(Fnv1a::bytes(text.toUtf8()) & 0xFFF);
}

} // namespace plinket::BoardShaders
