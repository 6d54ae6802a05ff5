/*
 * Turns a message into text or bytes whichever kind it holds, and hashes and prints it through
 * those same conversions. Only the step from bytes to text can fail, and strictUtf8() reports that
 * as nullopt.
 */
#include "core/sync/WebSocketTransport.h"

#include <QStringDecoder>

namespace plinket {

std::optional<QString> strictUtf8(const QByteArray &bytes)
{
    // Stateless makes a sequence cut off at the end an error instead of holding it for a next
    // call; ConvertInitialBom keeps a leading byte order mark in the text.
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless | QStringConverter::Flag::ConvertInitialBom);
    // decode() returns a lazy object. Converting it to QString runs the decoding, which must
    // happen before hasError() is asked.
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

std::optional<QString> WebSocketFrame::textValue() const
{
    if (const auto *text = std::get_if<QString>(&m_value))
        return *text;
    return strictUtf8(std::get<QByteArray>(m_value));
}

QByteArray WebSocketFrame::payload() const
{
    if (const auto *text = std::get_if<QString>(&m_value))
        return text->toUtf8();
    return std::get<QByteArray>(m_value);
}

size_t qHash(const WebSocketFrame &frame, size_t seed) noexcept
{
    const size_t index = frame.kind() == WebSocketFrame::Kind::text ? 0 : 1;
    return qHashMulti(seed, index, frame.payload());
}

QDebug operator<<(QDebug d, const WebSocketFrame &frame)
{
    QDebugStateSaver saver(d);
    if (frame.kind() == WebSocketFrame::Kind::text)
        d.nospace() << "text(" << frame.textValue().value_or(QString()) << ")";
    else
        d.nospace() << "data(" << frame.payload().toHex() << ")";
    return d;
}

NetworkError::NetworkError(int code, const QString &description)
    : std::runtime_error(description.toStdString())
    , m_code(code)
{
}

} // namespace plinket
