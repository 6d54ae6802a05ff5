/*
 * Turns the pairing operations into HTTP requests and their answers into typed values or a
 * Failure. An operation is a plain function: it fills a Call through call(), adds whatever token,
 * body, timeout or reading of "not_found" it needs, and hands it to decoded() or acknowledged(),
 * which both send through perform(). perform() settles refused addresses, network errors and
 * statuses outside 2xx; decoded() then runs the operation's reader over the body. handoff() adds
 * one layer that swallows failures. The Call owns copies and the readers capture nothing, so the
 * running coroutines do not need the client that started them.
 */
#include "app/services/PairingClient.h"

#include "core/board/Wire.h"
#include "core/sync/CoupleEndpoints.h"
#include "core/sync/HttpExchange.h"
#include "core/sync/TextLimits.h"
#include "core/sync/TokenSafety.h"
#include "core/sync/WebSocketTransport.h"

#include <QCoreApplication>
#include <QLoggingCategory>
#include <QNetworkRequest>

#include <functional>

namespace plinket {

namespace {
Q_LOGGING_CATEGORY(lcPairing, "com.vellumworks.plinket.pairing")

using Failure = PairingClient::Failure;
using Kind = Failure::Kind;

// One request of the pairing API, with what is needed to send it and to word its failure.
struct Call {
    // A QPointer, so it reads as null if the manager is destroyed while the Call still exists,
    // instead of dangling.
    QPointer<QNetworkAccessManager> session;
    // Only the pointer is kept, and it is read again after the request has been awaited, so it
    // must outlive the coroutine. The operations pass string literals.
    const char *operation = ""; // named in the log in place of the URL
    QByteArray method;
    QUrl url;
    std::optional<Json> body;
    std::optional<QString> token;
    std::chrono::milliseconds timeout = PairingClient::operationTimeout;
    // What the error code "not_found" means for this call, since the same code can stand for a
    // missing link or a missing code. Operations that know better replace it; otherwise it stays
    // the general server failure with status 404.
    Failure notFound = Failure::server(404);
    CancelToken cancel;
};

// Treats an absent name and an empty one alike, so a body holds either a real name or no "name"
// key at all. setName() deliberately goes around this.
bool isGiven(const std::optional<QString> &text)
{
    return text && !text->isEmpty();
}

Json nameBody(const std::optional<QString> &name)
{
    Json body = Json::object();
    if (isGiven(name))
        body["name"] = Wire::string(*name);
    return body;
}

// The error body of a refused request, read only as far as the failure needs it; a present key of
// the wrong type makes the whole body unreadable.
std::optional<Failure> failureFromBody(const QByteArray &body, const Failure &notFound)
{
    // Returns nothing when the body cannot be understood, which lets perform() fall back to the
    // HTTP status. The body is parsed before the code is looked at, so a malformed "names" spoils
    // the result even for a code such as "rate_limited" that has no use for names.
    QString code;
    PairingClient::People people;
    try {
        const Json parsed = Wire::parse(std::string_view(body.constData(), size_t(body.size())));
        const Json &object = Wire::requireObject(parsed, "");
        code = Wire::readString(object, "code");
        // The value is dropped; the read is here so that a "message" of the wrong type counts as
        // an unreadable body.
        Wire::readOptionalString(object, "message");
        if (const Json *names = Wire::optional(object, "names")) {
            for (const auto &[key, value] : Wire::requireObject(*names, "names").items()) {
                // Read before the key is checked, so a value that is not text is refused under an
                // unknown key too. With {"a": "x", "c": "y"} only the entry for a is kept; with
                // {"a": "x", "c": 5} the whole body is unreadable.
                const QString name = Wire::asString(value, key);
                if (const auto slot = enumFromString<PartnerID>(QString::fromStdString(key)))
                    people.names[*slot] = name;
            }
        }
        const auto suggested = Wire::readOptionalString(object, "suggested");
        // Only the exact text "a" selects a. A missing suggestion, "b" or any other text gives b,
        // which is also the default in People.
        people.suggested = suggested == QLatin1String("a") ? PartnerID::a : PartnerID::b;
    } catch (const WireError &) {
        return std::nullopt;
    } catch (const Json::exception &) {
        return std::nullopt;
    }

    // Built once, on the first error body that parses, and only read afterwards. A new error code
    // without a payload needs a line here and a Kind; until then it ends as the plain server
    // failure with its status.
    static const std::map<QString, Kind> kinds{
        {QStringLiteral("invite_used"), Kind::linkUsed},     {QStringLiteral("invite_expired"), Kind::linkExpired},
        {QStringLiteral("invite_not_found"), Kind::linkNotFound}, {QStringLiteral("code_used"), Kind::codeUsed},
        {QStringLiteral("code_expired"), Kind::codeExpired}, {QStringLiteral("code_not_found"), Kind::codeNotFound},
        {QStringLiteral("rate_limited"), Kind::rateLimited},
    };
    if (code == QLatin1String("choose_person"))
        return Failure::choosePerson(people);
    if (code == QLatin1String("not_found"))
        return notFound;
    if (const auto it = kinds.find(code); it != kinds.end())
        return Failure::of(it->second);
    // An unknown code is not an error in itself: the caller words the failure from the status
    // instead.
    return std::nullopt;
}

// Which key of a reply failed to decode, never its value.
QString decodingProblem(const WireError &error)
{
    // Indexed by the numeric value of WireError's kind, so the order and number of these texts
    // must match that enumeration. A new kind there without a text here would read past the end.
    static const char *const kinds[] = {"key not found", "value not found", "type mismatch", "data corrupted", "invalid value"};
    const char *kind = kinds[int(error.kind())];
    if (error.key().empty())
        return QString::fromLatin1(kind);
    // For example: type mismatch at "slot". The key is enough to find the problem, and keys are
    // not secret, while the value beside one could be a token.
    return QStringLiteral("%1 at \"%2\"").arg(QLatin1String(kind), QString::fromStdString(error.key()));
}

// Sends the call; a 2xx answer comes back, everything else is thrown as its Failure.
QCoro::Task<HttpAnswer> perform(Call call)
{
    // Creating a couple and the claims are answered with a token, the handoff with an invite
    // identifier, the rest carry the token: none of it travels in the clear to another computer.
    if (!mayCarryToken(call.url)) {
        qCWarning(lcPairing).noquote() << "pairing request failed:" << call.operation << "needs an https server address";
        throw Failure::of(Kind::offline);
    }
    QNetworkRequest request(call.url);
    request.setRawHeader("x-plk-client", PairingClient::clientHeader().toUtf8());
    request.setRawHeader("content-type", "application/json");
    if (call.token)
        request.setRawHeader("authorization", "Bearer " + call.token->toUtf8());
    // Qt restarts this timer whenever bytes move, so it limits silence on the connection, not the
    // total length of a request. The value is in milliseconds: 20000 unless the operation set a
    // shorter one.
    request.setTransferTimeout(int(call.timeout.count()));
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::SameOriginRedirectPolicy);
    // These two lines keep the network manager's cache out of it in both directions: a stored
    // answer could show a code as claimable after its use, and a saved one would leave a token or
    // an invite identifier in the cache.
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);

    HttpCall http{call.method, std::nullopt, call.cancel, -1};
    if (call.body)
        http.body = QByteArray::fromStdString(Wire::dump(*call.body));

    HttpAnswer answer;
    try {
        answer = co_await httpSend(call.session, request, http);
    } catch (const NetworkError &error) {
        // errorString() names the URL, which may hold an invite identifier or a code.
        qCWarning(lcPairing).noquote() << "pairing request failed:" << call.operation << "network error" << error.code();
        throw Failure::of(Kind::offline);
    }
    // The error body has the first word, the status the second. A 410 whose body says {"code":
    // "invite_expired"} becomes linkExpired; a 502 with an HTML page does not parse and becomes
    // server(502).
    if (answer.status < 200 || answer.status > 299)
        throw failureFromBody(answer.body, call.notFound).value_or(Failure::server(answer.status));
    co_return answer;
}

// Sends the call and builds a T from the JSON of a 2xx answer. The await stands outside the try
// block, so a Failure from perform() reaches the caller untouched; only errors from parsing and
// from `decode` are handled here. A `decode` should report bad data as WireError or
// Json::exception, because anything else would escape as it is and break the promise that only
// Failure is thrown.
template <typename T>
QCoro::Task<T> decoded(Call call, std::function<T(const Json &)> decode)
{
    // Copied out first, because the call is moved away on the next line and the log lines below
    // still need the name.
    const char *operation = call.operation;
    const HttpAnswer answer = co_await perform(std::move(call));
    std::optional<T> value;
    try {
        value = decode(Wire::parse(std::string_view(answer.body.constData(), size_t(answer.body.size()))));
    } catch (const WireError &error) {
        qCWarning(lcPairing).noquote() << "pairing response did not decode:" << operation << decodingProblem(error);
    } catch (const Json::exception &) {
        qCWarning(lcPairing).noquote() << "pairing response did not decode:" << operation << "data corrupted";
    }
    // An answer that did not decode keeps its own status, so a failure such as server(200) means
    // the room accepted the request but its reply could not be read. For a claim or a new couple
    // the room may therefore already have acted.
    if (!value)
        throw Failure::server(answer.status);
    co_return std::move(*value);
}

// Replies that carry nothing: any well-formed JSON text will do, an empty body will not.
QCoro::Task<void> acknowledged(Call call)
{
    // Named first (core/support/Coroutines.h).
    QCoro::Task<bool> decoding = decoded<bool>(std::move(call), [](const Json &) { return true; });
    co_await std::move(decoding);
}

PairingClient::Invite inviteFrom(const Json &value)
{
    const Json &object = Wire::requireObject(value, "invite");
    return {Wire::readString(object, "id"), Wire::readString(object, "url"), Wire::readDouble(object, "expiresAt")};
}

PairingClient::ShareCode shareCodeFrom(const Json &value)
{
    const Json &object = Wire::requireObject(value, "");
    return {Wire::readString(object, "code"), Wire::readDouble(object, "expiresAt"), Wire::readString(object, "slot")};
}

PairingClient::Joined joinedFrom(const Json &value)
{
    using Status = PairingClient::Joined::Status;
    const Json &object = Wire::requireObject(value, "");
    // Matches the whole word and its case. Any other word gives nothing, so an answer this client
    // does not know is not taken for one of the three.
    const auto status = [](QStringView text) -> std::optional<Status> {
        if (text == u"joined")
            return Status::joined;
        if (text == u"rejoined")
            return Status::rejoined;
        if (text == u"already")
            return Status::already;
        return std::nullopt;
    };
    return {Wire::readString(object, "token"), Wire::readString(object, "coupleId"), Wire::readString(object, "partnerName"),
            Wire::readEnum<PartnerID>(object, "slot", enumFromString<PartnerID>), Wire::readEnum<Status>(object, "status", status)};
}

// The typed code's numeric characters, each decimal digit as its ASCII digit, at most six.
QStringList codeCharacters(const QString &typed)
{
    // One entry per user-visible character, not per UTF-16 unit, so the list's size is the number
    // of digits typed. "12 34-56" gives six entries, "12345" five, and "1234567" stops after the
    // 6.
    QStringList kept;
    for (QString character : TextLimits::characters(typed)) {
        if (kept.size() == 6)
            break;
        // Spaces, dashes and letters are skipped rather than refused, so a code pasted with
        // separators still works.
        if (!TextLimits::isNumericCharacter(character))
            continue;
        // A decimal digit of any script (general category Nd) becomes its ASCII digit.
        const char32_t first = QStringView(character).toUcs4().value(0);
        if (QChar::category(first) == QChar::Number_DecimalDigit) {
            // Code points above U+FFFF take two UTF-16 units and both must be replaced, or half a
            // surrogate pair would stay behind. The mathematical digit U+1D7D9 has length 2 and
            // becomes "1"; the Arabic-Indic digit U+0663 has length 1 and becomes "3".
            const int firstLength = QChar::requiresSurrogates(first) ? 2 : 1;
            character.replace(0, firstLength, QChar(u'0' + QChar::digitValue(first)));
        }
        // A numeric character that is not a decimal digit arrives here unchanged. It still counts
        // towards the six.
        kept.append(character);
    }
    return kept;
}

// A failure from the start of a coroutine, for operations that refuse before any request.
template <typename T>
QCoro::Task<T> failing(Failure failure)
{
    // Thrown inside a coroutine, so the failure is stored in the task and comes out at the
    // caller's co_await, just like one from a real request. A throw in the operation itself, which
    // is a plain function, would come out of the call instead.
    throw failure;
    // Never reached, but the co_return is what makes this function a coroutine. Without it the
    // throw would leave at once.
    co_return T{};
}

// Sets the fields that the operations have in common. Token, body, timeout and notFound keep their
// defaults, so an operation that needs one must set it before the Call is moved on.
Call call(QPointer<QNetworkAccessManager> session, const char *operation, QByteArray method, QUrl url, CancelToken cancel)
{
    Call c;
    c.session = std::move(session);
    c.operation = operation;
    c.method = std::move(method);
    c.url = std::move(url);
    c.cancel = std::move(cancel);
    return c;
}
} // namespace

// MARK: Failure

PairingClient::Failure::Failure(Kind kind, People people, int status)
    : m_kind(kind)
    , m_people(std::move(people))
    , m_status(status)
    , m_what(errorDescription().toStdString())
{
}

PairingClient::Failure PairingClient::Failure::choosePerson(People people)
{
    return Failure(Kind::choosePerson, std::move(people), 0);
}

PairingClient::Failure PairingClient::Failure::server(int status)
{
    return Failure(Kind::server, {}, status);
}

PairingClient::Failure PairingClient::Failure::of(Kind kind)
{
    return Failure(kind, {}, 0);
}

QString PairingClient::Failure::errorDescription() const
{
    // There is no default case, so a compiler that warns about unhandled enumerators can point out
    // a new Kind without a sentence. linkExpired and linkNotFound share one, as the person's next
    // step is the same.
    switch (m_kind) {
    case Kind::choosePerson: return tr("which of you is this computer?");
    case Kind::server: return tr("the board didn't answer just then. try again in a moment?");
    case Kind::linkUsed: return tr("that invite was single-use and it's been used \u2014 ask them for our link \U0001F48C");
    case Kind::linkExpired:
    case Kind::linkNotFound: return tr("that link was replaced \u2014 ask them for the new one \U0001F48C");
    case Kind::codeUsed: return tr("that code's been used \u2014 ask them for a fresh one \U0001F48C");
    case Kind::codeExpired: return tr("that code timed out \u2014 ask them for a fresh one \U0001F48C");
    case Kind::codeNotFound: return tr("those digits don't match a board. check them with them?");
    case Kind::rateLimited: return tr("a few too many wrong codes just now. give it a little while?");
    case Kind::offline: return tr("couldn't reach the board. it'll work once you're online.");
    }
    return {};
}

const char *PairingClient::Failure::what() const noexcept
{
    // The pointer must stay valid as long as the exception, so the text is built in the
    // constructor and stored. That constructor calls errorDescription() while members are still
    // being initialised, which works because m_kind is declared before m_what; keep that order.
    // The text therefore has the language in force when the failure was made.
    return m_what.c_str();
}

// MARK: Operations

PairingClient::PairingClient(QUrl serverURL, QString deviceId, QPointer<QNetworkAccessManager> session)
    : m_serverURL(std::move(serverURL))
    , m_deviceId(std::move(deviceId))
    , m_session(std::move(session))
{
}

QString PairingClient::clientHeader()
{
    const QString version = QCoreApplication::applicationVersion();
    return QStringLiteral("linux/") + (version.isEmpty() ? QStringLiteral("1.0") : version);
}

QString PairingClient::normalizeCode(const QString &typed)
{
    // The result may be shorter than six characters, even empty, when too little was typed.
    // codeState() and claimCode() use the list itself, because a kept character can span several
    // UTF-16 units and the joined text's length would then miscount.
    return codeCharacters(typed).join(QString());
}

namespace {
// The body shared by both kinds of claim. `name` and `as` are left out when not given, never sent
// as null or empty. After a choosePerson failure the same claim can be made again with `as` set to
// the person picked.
Json joinBody(const QString &deviceId, const std::optional<QString> &name, const std::optional<PartnerID> &as)
{
    Json body = Json::object();
    body["v"] = 2;
    body["deviceId"] = Wire::string(deviceId);
    if (isGiven(name))
        body["name"] = Wire::string(*name);
    if (as)
        body["as"] = Wire::string(toString(*as));
    return body;
}
} // namespace

QCoro::Task<PairingClient::CreatedCouple> PairingClient::createCouple(std::optional<QString> name, CancelToken cancel) const
{
    Call c = call(m_session, "createCouple", "POST", appendingPathComponents(m_serverURL, {QStringLiteral("couples")}), cancel);
    Json body = Json::object();
    body["deviceId"] = Wire::string(m_deviceId);
    if (isGiven(name))
        body["name"] = Wire::string(*name);
    c.body = std::move(body);
    return decoded<CreatedCouple>(std::move(c), [](const Json &value) {
        const Json &object = Wire::requireObject(value, "");
        return CreatedCouple{Wire::readString(object, "coupleId"), Wire::readString(object, "token"),
                             inviteFrom(Wire::require(object, "invite"))};
    });
}

QCoro::Task<PairingClient::Invite> PairingClient::mintLink(QString coupleId, QString token, std::optional<QString> name,
                                                           CancelToken cancel) const
{
    Call c = call(m_session, "mintLink", "POST", appendingPathComponents(m_serverURL, {QStringLiteral("couples"), coupleId, QStringLiteral("links")}),
                  cancel);
    c.token = token;
    c.body = nameBody(name);
    // The room puts the invite under "link" here and under "invite" when a couple is created;
    // inviteFrom() reads the object inside, so both replies share it.
    return decoded<Invite>(std::move(c), [](const Json &value) { return inviteFrom(Wire::require(Wire::requireObject(value, ""), "link")); });
}

QCoro::Task<void> PairingClient::resetLinks(QString coupleId, QString token, CancelToken cancel) const
{
    Call c = call(m_session, "resetLinks", "DELETE",
                  appendingPathComponents(m_serverURL, {QStringLiteral("couples"), coupleId, QStringLiteral("links")}), cancel);
    c.token = token;
    return acknowledged(std::move(c));
}

QCoro::Task<PairingClient::ShareCode> PairingClient::createCode(QString coupleId, QString token, std::optional<QString> name,
                                                                CancelToken cancel) const
{
    Call c = call(m_session, "createCode", "POST",
                  appendingPathComponents(m_serverURL, {QStringLiteral("couples"), coupleId, QStringLiteral("codes")}), cancel);
    c.token = token;
    c.body = nameBody(name);
    return decoded<ShareCode>(std::move(c), shareCodeFrom);
}

QCoro::Task<PairingClient::ShareCode> PairingClient::codeState(QString code, QString coupleId, QString token,
                                                               CancelToken cancel) const
{
    const QStringList characters = codeCharacters(code);
    // Counted before anything is built, so a half-typed code costs no request. It fails with the
    // same kind as a code the room does not know, and callers need only one case for both.
    if (characters.size() != 6)
        return failing<ShareCode>(Failure::of(Kind::codeNotFound));
    Call c = call(m_session, "codeState", "GET",
                  appendingPathComponents(m_serverURL, {QStringLiteral("couples"), coupleId, QStringLiteral("codes"),
                                                        characters.join(QString())}),
                  cancel);
    c.token = token;
    c.notFound = Failure::of(Kind::codeNotFound);
    return decoded<ShareCode>(std::move(c), shareCodeFrom);
}

QCoro::Task<void> PairingClient::setName(QString name, QString coupleId, QString token, CancelToken cancel) const
{
    Call c = call(m_session, "setName", "PUT",
                  appendingPathComponents(m_serverURL, {QStringLiteral("couples"), coupleId, QStringLiteral("names"), QStringLiteral("self")}),
                  cancel);
    c.token = token;
    // Built by hand rather than with nameBody(), which would drop an empty name and send {}
    // instead of {"name": ""}.
    Json body = Json::object();
    body["name"] = Wire::string(name);
    c.body = std::move(body);
    return acknowledged(std::move(c));
}

QCoro::Task<void> PairingClient::leave(QString coupleId, QString token, CancelToken cancel) const
{
    Call c = call(m_session, "leave", "DELETE",
                  appendingPathComponents(m_serverURL, {QStringLiteral("couples"), coupleId, QStringLiteral("devices"), QStringLiteral("self")}),
                  cancel);
    c.token = token;
    return acknowledged(std::move(c));
}

QCoro::Task<void> PairingClient::releasePartner(QString coupleId, QString token, CancelToken cancel) const
{
    Call c = call(m_session, "releasePartner", "DELETE",
                  appendingPathComponents(m_serverURL, {QStringLiteral("couples"), coupleId, QStringLiteral("partner")}), cancel);
    c.token = token;
    return acknowledged(std::move(c));
}

namespace {
// Turns every Failure into an empty answer: offline, a refused status and an unreadable reply look
// the same to the caller. Other exception types are not caught. The log lines of perform() and
// decoded() are still written.
QCoro::Task<std::optional<QString>> handoffOf(Call c)
{
    std::optional<QString> inviteId;
    try {
        QCoro::Task<QString> decoding = decoded<QString>(std::move(c), [](const Json &value) {
            return Wire::readString(Wire::requireObject(value, ""), "inviteId");
        });
        inviteId = co_await std::move(decoding);
    } catch (const Failure &) {
        // The caller only learns that no invite waits.
    }
    co_return inviteId;
}
} // namespace

QCoro::Task<std::optional<QString>> PairingClient::handoff(CancelToken cancel) const
{
    // Sent without a token or a body; the shorter timeout below keeps an unreachable server from
    // holding the caller for the usual 20 seconds.
    Call c = call(m_session, "handoff", "POST", appendingPathComponents(m_serverURL, {QStringLiteral("handoff")}), cancel);
    c.timeout = handoffTimeout;
    return handoffOf(std::move(c));
}

QCoro::Task<QString> PairingClient::inviteBoard(QString inviteId, CancelToken cancel) const
{
    // Refused for the same reason as in claimInvite(): "invites/.." would collapse to the path
    // above it and the question would go to another route.
    if (inviteId == u"." || inviteId == u"..")
        return failing<QString>(Failure::of(Kind::linkNotFound));
    Call c = call(m_session, "inviteBoard", "GET", appendingPathComponents(m_serverURL, {QStringLiteral("invites"), inviteId}),
                  cancel);
    c.timeout = lookupTimeout;
    return decoded<QString>(std::move(c), [](const Json &value) {
        return Wire::readString(Wire::requireObject(value, ""), "coupleId");
    });
}

QCoro::Task<PairingClient::Joined> PairingClient::claimInvite(QString inviteId, std::optional<QString> name, std::optional<PartnerID> as,
                                                              std::optional<QString> token, CancelToken cancel) const
{
    // URL handling drops a "." or ".." segment with the one before it, which would send the claim
    // and its token to another path; no invite identifier has that shape.
    if (inviteId == u"." || inviteId == u"..")
        return failing<Joined>(Failure::of(Kind::linkNotFound));
    Call c = call(m_session, "claimInvite", "POST",
                  appendingPathComponents(m_serverURL, {QStringLiteral("invites"), inviteId, QStringLiteral("claim")}), cancel);
    // Optional in a claim: a computer that has no token yet passes nothing, and perform() then
    // leaves the authorization header out.
    c.token = token;
    c.body = joinBody(m_deviceId, name, as);
    c.notFound = Failure::of(Kind::linkNotFound);
    return decoded<Joined>(std::move(c), joinedFrom);
}

QCoro::Task<PairingClient::Joined> PairingClient::claimCode(QString code, std::optional<QString> name, std::optional<PartnerID> as,
                                                            std::optional<QString> token, CancelToken cancel) const
{
    const QStringList characters = codeCharacters(code);
    if (characters.size() != 6)
        return failing<Joined>(Failure::of(Kind::codeNotFound));
    Call c = call(m_session, "claimCode", "POST",
                  appendingPathComponents(m_serverURL, {QStringLiteral("codes"), characters.join(QString()), QStringLiteral("claim")}),
                  cancel);
    c.token = token;
    c.body = joinBody(m_deviceId, name, as);
    // A "not_found" answer here is about the digits, so the person is asked to check them instead
    // of being told that the board did not answer.
    c.notFound = Failure::of(Kind::codeNotFound);
    return decoded<Joined>(std::move(c), joinedFrom);
}

// MARK: Debug output

QDebug operator<<(QDebug d, const PairingClient::People &people)
{
    // Puts the caller's spacing and quoting back on return, so nospace() does not leak into
    // whatever is streamed next. The other operators below rely on the same.
    QDebugStateSaver saver(d);
    d.nospace() << "People(names: {";
    bool first = true;
    for (const auto &[slot, name] : people.names) {
        // The slot goes through qUtf8Printable to print bare, while the name is streamed as a
        // QString and so appears in quotes, which makes an empty name visible.
        d << (first ? "" : ", ") << qUtf8Printable(toString(slot)) << ": " << name;
        first = false;
    }
    d << "}, suggested: " << qUtf8Printable(toString(people.suggested)) << ")";
    return d;
}

QDebug operator<<(QDebug d, const PairingClient::Failure &failure)
{
    QDebugStateSaver saver(d);
    // Indexed by the numeric value of Kind, so the entries must follow the order of its
    // declaration: linkUsed is 2 and picks the third text. A Kind inserted in the middle needs its
    // text at the same place.
    static const char *const names[] = {"choosePerson", "server",      "linkUsed",     "linkExpired", "linkNotFound",
                                        "codeUsed",     "codeExpired", "codeNotFound", "rateLimited", "offline"};
    d.nospace() << names[int(failure.kind())];
    if (failure.kind() == Kind::server)
        d << "(status: " << failure.status() << ")";
    else if (failure.kind() == Kind::choosePerson)
        d << "(" << failure.people() << ")";
    return d;
}

QDebug operator<<(QDebug d, PairingClient::Joined::Status status)
{
    QDebugStateSaver saver(d);
    using Status = PairingClient::Joined::Status;
    // Anything that is neither joined nor rejoined prints as "already", so a new Status needs a
    // branch of its own here.
    d.nospace() << (status == Status::joined ? "joined" : status == Status::rejoined ? "rejoined" : "already");
    return d;
}

QDebug operator<<(QDebug d, const PairingClient::Joined &joined)
{
    QDebugStateSaver saver(d);
    // The token is a secret: only whether there is one.
    d.nospace() << "Joined(coupleId: " << joined.coupleId << ", partnerName: " << joined.partnerName
                << ", slot: " << qUtf8Printable(toString(joined.slot)) << ", status: " << joined.status
                << ", token: " << (joined.token.isEmpty() ? "none" : "set") << ")";
    return d;
}

} // namespace plinket
