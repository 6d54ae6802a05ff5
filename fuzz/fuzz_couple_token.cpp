// Reads arbitrary text as a couple token. The token's own text is its encoding: a token read
// from it is the same token, and its printed forms never carry the secret.

#include "FuzzCheck.h"
#include "core/sync/CoupleToken.h"
#include "core/sync/PlinketCoreError.h"

#include <optional>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    using namespace plinket;
    const QString input = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    std::optional<CoupleToken> token;
    try {
        token.emplace(input);
    } catch (const PlinketCoreError &) {
        return 0;
    }
    const std::string raw = token->raw().toStdString();
    fuzz::check(token->raw() == input.trimmed(), "the token's text is not the trimmed input", raw);
    std::optional<CoupleToken> again;
    try {
        again.emplace(token->raw());
    } catch (const PlinketCoreError &) {
        fuzz::failed("a token's own text is refused", raw);
    }
    fuzz::check(*again == *token, "a token's own text reads as another token", raw);
    const QString redacted = token->redacted();
    fuzz::check(redacted.startsWith(CoupleToken::prefix + u'.' + token->coupleId() + u'.')
                    && !redacted.endsWith(u'.' + token->secret()),
                "the redacted form shows the secret", raw);
    return 0;
}
