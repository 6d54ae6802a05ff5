// Invite identifiers and the slug of a name. Neither has an encoding to read back; what holds
// instead: the slug of any name is a slug an invite identifier takes, and a slug's slug is itself.

#include "FuzzCheck.h"
#include "core/sync/InviteText.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    using namespace plinket;
    const QString input = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    const bool isId = InviteText::isInviteId(input);
    const QString slug = InviteText::slug(input);
    const std::string shown = slug.toStdString();
    fuzz::check(!slug.isEmpty() && slug.size() <= InviteText::maxSlugLength, "a slug's length is out of range", shown);
    fuzz::check(InviteText::isInviteId(slug + QStringLiteral("~0123456789abcdef")),
                "a name's slug makes no invite identifier", shown);
    fuzz::check(InviteText::slug(slug) == slug, "a slug's slug is another text", shown);
    if (isId) {
        // The key is the text after the last "~": exactly its length, lower-case letters and digits.
        const QString key = input.mid(input.lastIndexOf(u'~') + 1);
        fuzz::check(key.size() == InviteText::keyLength && key.toLower() == key, "an identifier with a bad key",
                    input.toStdString());
    }
    return 0;
}
