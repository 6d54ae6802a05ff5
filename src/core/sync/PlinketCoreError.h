#pragma once

// The core library's failures, each with a fixed readable message.

#include <QDebug>
#include <QString>

#include <exception>
#include <string>
#include <variant>

namespace plinket {

class PlinketCoreError : public std::exception {
public:
    enum class Kind { invalidToken, notConnected, badServerResponse, transportClosed, unauthorized, scriptFailed, artworkUnavailable };

    static PlinketCoreError invalidToken(const QString &trimmed);
    static PlinketCoreError notConnected();
    static PlinketCoreError badServerResponse(int status);
    static PlinketCoreError transportClosed();
    static PlinketCoreError unauthorized();
    static PlinketCoreError scriptFailed(const QString &reason);
    static PlinketCoreError artworkUnavailable();

    Kind kind() const { return m_kind; }
    // The text payload of invalidToken (the trimmed token text, for code only) and scriptFailed.
    const QString &text() const { return m_text; }
    // The HTTP status of badServerResponse, 0 otherwise.
    int status() const { return m_status; }

    // The readable message. invalidToken never shows a secret: everything after the third
    // full stop of the text is replaced by bullets.
    QString message() const;
    const char *what() const noexcept override { return m_what.c_str(); }

    bool operator==(const PlinketCoreError &o) const
    {
        return m_kind == o.m_kind && m_text == o.m_text && m_status == o.m_status;
    }

private:
    PlinketCoreError(Kind kind, QString text, int status);

    Kind m_kind;
    QString m_text;
    int m_status = 0;
    std::string m_what;
};

QDebug operator<<(QDebug d, const PlinketCoreError &e);

} // namespace plinket
