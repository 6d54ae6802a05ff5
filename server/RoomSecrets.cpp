/*
 * Makes the room's random credentials and the digests they are stored under. The three new...()
 * functions differ only in the length and alphabet they give randomText(). codeDigest() needs the
 * key from loadOrCreateKey(), and digests stored under one key match only while that same key is
 * used.
 */
#include "RoomSecrets.h"

#include <QCryptographicHash>
#include <QFile>
#include <QMessageAuthenticationCode>
#include <QRandomGenerator>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <stdexcept>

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
        // With 36 symbols the limit is 252: bytes 252 to 255 are drawn again, since they would
        // favour the first four symbols.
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
    // These are 32 raw bytes, while codeDigest() gives 64 hex characters.
    return QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha256);
}

QString codeDigest(QByteArrayView key, QStringView code)
{
    return QString::fromLatin1(
        QMessageAuthenticationCode::hash(code.toUtf8(), key.toByteArray(), QCryptographicHash::Sha256).toHex());
}

QByteArray loadOrCreateKey(const QString &file)
{
    constexpr qsizetype kKeyBytes = 32;
    const QByteArray path = QFile::encodeName(file);
    // O_EXCL makes the test for an existing file and its creation one step, so a key already there
    // is never overwritten; any failure here leads to the reading branch below.
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0) {
        QByteArray key(kKeyBytes, Qt::Uninitialized);
        QRandomGenerator::system()->generate(key.begin(), key.end());
        const bool written = ::write(fd, key.constData(), size_t(key.size())) == key.size() && ::fsync(fd) == 0;
        ::close(fd);
        // A partly written file is removed, or the next start would find it and report a damaged
        // key.
        if (!written) {
            ::unlink(path.constData());
            throw std::runtime_error("cannot write the room's key file " + path.toStdString());
        }
        return key;
    }
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        throw std::runtime_error("cannot read the room's key file " + path.toStdString());
    ::chmod(path.constData(), 0600);
    const QByteArray key = f.readAll();
    if (key.size() < kKeyBytes)
        throw std::runtime_error("the room's key file is damaged: " + path.toStdString());
    return key;
}

bool constantTimeEquals(QByteArrayView a, QByteArrayView b)
{
    if (a.size() != b.size())
        return false;
    // Collects the differing bits of all bytes and never leaves the loop early, so the time does
    // not tell where the first difference is.
    unsigned char diff = 0;
    for (qsizetype i = 0; i < a.size(); ++i)
        diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    return diff == 0;
}

} // namespace plinket::RoomSecrets
