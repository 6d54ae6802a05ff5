#include "RoomSecrets.h"

#include <QCryptographicHash>
#include <QRandomGenerator>

namespace plinket::RoomSecrets {

QString randomText(int length, QStringView alphabet)
{
    Q_ASSERT(!alphabet.isEmpty() && alphabet.size() <= 256);
    const auto symbols = static_cast<quint32>(alphabet.size());
    // Bytes at or above the largest multiple of the alphabet size are drawn again, so that every
    // symbol is equally likely.
    const quint32 limit = 256 - (256 % symbols);
    QString out;
    out.reserve(length);
    QRandomGenerator *source = QRandomGenerator::system();
    while (out.size() < length) {
        const quint32 byte = source->generate() & 0xffu;
        if (byte < limit)
            out.append(alphabet[byte % symbols]);
    }
    return out;
}

QString newTokenSecret()
{
    return randomText(tokenSecretLength, u"abcdefghijklmnopqrstuvwxyz0123456789");
}

QString newInviteKey()
{
    return randomText(inviteKeyLength, u"abcdefghijklmnopqrstuvwxyz0123456789");
}

QString newJoinCode()
{
    return randomText(joinCodeLength, u"0123456789");
}

QByteArray digest(QStringView text)
{
    return QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha256);
}

bool constantTimeEquals(QByteArrayView a, QByteArrayView b)
{
    if (a.size() != b.size())
        return false;
    unsigned char diff = 0;
    for (qsizetype i = 0; i < a.size(); ++i)
        diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    return diff == 0;
}

} // namespace plinket::RoomSecrets
