/*
 * Builds the room server's configuration from command line and environment. Tables of settings
 * drive both the registration of the options and their help text, and lookup() applies one
 * precedence to them: option first, then environment, then the default. parse() stops at the first
 * problem and returns it as text, without printing or exiting. The check on plain HTTP comes last,
 * because it needs the listen address, the TLS files and the plain-HTTP switch to be settled.
 */
#include "RoomConfig.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QStandardPaths>

namespace plinket {

namespace {

struct Setting {
    const char *option;
    const char *environment;
    // Null marks a switch that takes no value; option() and lookup() both branch on it.
    const char *valueName;
    const char *help;
};

constexpr Setting kListen{"listen", "PLINKET_ROOM_LISTEN", "address",
                          "Address to listen on (default 127.0.0.1). Beyond loopback it needs TLS."};
constexpr Setting kPort{"port", "PLINKET_ROOM_PORT", "port", "TCP port (default 8787)."};
constexpr Setting kData{"data", "PLINKET_ROOM_DATA", "folder",
                        "Folder for the database and the pictures (default ~/.local/share/plinket-room)."};
constexpr Setting kCert{"tls-cert", "PLINKET_ROOM_TLS_CERT", "file", "PEM certificate (chain) for HTTPS and WSS."};
constexpr Setting kKey{"tls-key", "PLINKET_ROOM_TLS_KEY", "file", "PEM private key for the certificate."};
constexpr Setting kPublicUrl{"public-url", "PLINKET_ROOM_PUBLIC_URL", "url",
                             "Origin of the invite links handed out, e.g. https://room.example.org "
                             "(default: the room's own address)."};
constexpr Setting kWeather{"weather-url", "PLINKET_ROOM_WEATHER_URL", "url",
                           "Forecast service with the Open-Meteo query and answer "
                           "(default https://api.open-meteo.com/v1/forecast)."};
constexpr Setting kWindowKeyFile{"window-key-file", "PLINKET_ROOM_WINDOW_KEY_FILE", "file",
                                 "File holding the city-view map key. The key itself may be given in "
                                 "PLINKET_ROOM_WINDOW_KEY; it is never taken on the command line, where "
                                 "every user could read it."};
// A bare name and not a Setting, so that it cannot be registered as an option with the others.
constexpr const char *kWindowKeyEnvironment = "PLINKET_ROOM_WINDOW_KEY";
constexpr Setting kPlain{"insecure-plain-http", "PLINKET_ROOM_INSECURE_PLAIN_HTTP", nullptr,
                         "Serve plain HTTP beyond loopback (for a TLS proxy in front; tokens cross the "
                         "network readable otherwise)."};

constexpr Setting kTrustedProxy{"trusted-proxy", "PLINKET_ROOM_TRUSTED_PROXY", "address",
                                 "Address of a TLS proxy in front of the room: only its connections have their "
                                 "client taken from the last X-Forwarded-For entry (default: none)."};

// A whole-number limit with its bounds; `scale` turns the value given into the stored unit.
struct NumberSetting {
    Setting setting;
    // Both bounds apply to the number as the user gives it, before scaling.
    qint64 minimum;
    qint64 maximum;
    // A request deadline of 30 seconds times 1000 is stored as 30000 milliseconds, and 256 MiB
    // times kMiB as 268435456 bytes. maximum times scale must fit in a qint64; the largest here is
    // 2^40.
    qint64 scale;
    // A plain function pointer, so the lambdas in the table cannot capture anything. Where one
    // narrows to int, the maximum has to stay within int's range.
    void (*store)(RoomConfig &, qint64);
};

constexpr qint64 kMiB = 1024 * 1024;
// An entry here is enough to add a numeric limit: parse() loops over the table once to register
// the options and once to read, check and store the values.
const NumberSetting kNumbers[] = {
    {{"connections-per-address", "PLINKET_ROOM_CONNECTIONS_PER_ADDRESS", "count",
      "Open connections (WebSockets included) of one client address, an IPv6 address counted by its /64 "
      "(default 64)."},
     1, 1'000'000, 1, [](RoomConfig &c, qint64 v) { c.connectionsPerAddress = int(v); }},
    {{"request-deadline", "PLINKET_ROOM_REQUEST_DEADLINE", "seconds",
      "Time an HTTP request's head and body may take to arrive (default 30)."},
     1, 3600, 1000, [](RoomConfig &c, qint64 v) { c.http.requestDeadline = std::chrono::milliseconds(v); }},
    {{"code-claims-per-minute", "PLINKET_ROOM_CODE_CLAIMS_PER_MINUTE", "count",
      "Wrong join-code claims one address may make in a minute (default 10)."},
     1, 10'000, 1, [](RoomConfig &c, qint64 v) { c.codeClaimsPerMinute = int(v); }},
    {{"wrong-code-alarm", "PLINKET_ROOM_WRONG_CODE_ALARM", "count",
      "Wrong join-code claims an hour, over all addresses, beyond which each address may make only "
      "--code-claims-under-attack an hour (default 100)."},
     1, 1'000'000, 1, [](RoomConfig &c, qint64 v) { c.wrongCodeAlarm = int(v); }},
    {{"code-claims-under-attack", "PLINKET_ROOM_CODE_CLAIMS_UNDER_ATTACK", "count",
      "Wrong join-code claims one address may make in an hour while the alarm holds (default 3)."},
     1, 10'000, 1, [](RoomConfig &c, qint64 v) { c.codeClaimsUnderAttack = int(v); }},
    {{"couples-per-hour", "PLINKET_ROOM_COUPLES_PER_HOUR", "count",
      "New boards one address may start in an hour (default 20)."},
     1, 1'000'000, 1, [](RoomConfig &c, qint64 v) { c.couplesPerHour = int(v); }},
    {{"media-per-couple", "PLINKET_ROOM_MEDIA_PER_COUPLE", "MiB", "Pictures one couple may keep (default 256)."},
     1, 1'048'576, kMiB, [](RoomConfig &c, qint64 v) { c.mediaBytesPerCouple = v; }},
    {{"send-buffer", "PLINKET_ROOM_SEND_BUFFER", "MiB",
      "What may wait to be sent to one room socket before it is closed with 1013 (default 16)."},
     1, 4096, kMiB, [](RoomConfig &c, qint64 v) { c.sendBufferBytes = v; }},
    {{"tombstones-per-couple", "PLINKET_ROOM_TOMBSTONES_PER_COUPLE", "count",
      "Deletions remembered per couple, the newest kept (default 10000)."},
     100, 10'000'000, 1, [](RoomConfig &c, qint64 v) { c.tombstonesPerCouple = int(v); }},
    {{"threads", "PLINKET_ROOM_THREADS", "count", "Event threads for the rooms' connections (default: one per processor)."},
     1, 256, 1, [](RoomConfig &c, qint64 v) { c.eventThreads = int(v); }},
};

QCommandLineOption option(const Setting &s)
{
    QString help = QString::fromUtf8(s.help) + QStringLiteral(" [env ") + QLatin1StringView(s.environment) + u']';
    if (s.valueName)
        return QCommandLineOption(QString::fromLatin1(s.option), help, QString::fromLatin1(s.valueName));
    return QCommandLineOption(QString::fromLatin1(s.option), help);
}

// The option's value, else the environment's, else nothing.
std::optional<QString> lookup(const QCommandLineParser &parser, const QProcessEnvironment &env, const Setting &s)
{
    const QString name = QString::fromLatin1(s.option);
    // An option that is present wins even if its value is empty. A switch has no value to return,
    // so "1" stands for its presence.
    if (parser.isSet(name))
        return s.valueName ? parser.value(name) : QStringLiteral("1");
    const QString key = QString::fromLatin1(s.environment);
    // An empty variable counts as absent, so a service file can leave one blank and still get the
    // default.
    if (env.contains(key) && !env.value(key).isEmpty())
        return env.value(key);
    return std::nullopt;
}

// Any other text, such as "0", "off" or "enabled", counts as false.
bool isTrue(const QString &text)
{
    const QString t = text.trimmed().toLower();
    return t == u"1" || t == u"true" || t == u"yes" || t == u"on";
}

std::optional<QUrl> httpUrl(const QString &text)
{
    const QUrl url(text, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || url.host().isEmpty() || (scheme != u"http" && scheme != u"https"))
        return std::nullopt;
    return url;
}

} // namespace

QString RoomConfig::defaultDataDir()
{
    // The generic location does not include the application's name, so the folder is the same
    // whatever name the process sets.
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/plinket-room");
}

// The caller has to look at error and text before using config, which may be only partly filled
// when parsing stopped early. The arguments must start with the program name, which
// QCommandLineParser skips.
RoomConfig::Parsed RoomConfig::parse(const QStringList &arguments, const QProcessEnvironment &environment)
{
    Parsed out;
    RoomConfig &config = out.config;

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "The room server of Plinket: pairing, the shared board's WebSocket room, and each couple's "
        "snapshot, weather, window key and pictures."));
    const QCommandLineOption help = parser.addHelpOption();
    const QCommandLineOption version = parser.addVersionOption();
    // A setting missing from this list would be rejected on the command line as an unknown option.
    for (const Setting *s : {&kListen, &kPort, &kData, &kCert, &kKey, &kPublicUrl, &kWeather, &kWindowKeyFile, &kPlain,
                             &kTrustedProxy})
        parser.addOption(option(*s));
    for (const NumberSetting &n : kNumbers)
        parser.addOption(option(n.setting));

    // parse() is used rather than process(), which would print the message and end the program
    // itself.
    if (!parser.parse(arguments)) {
        out.error = parser.errorText();
        return out;
    }
    // Help and version are answered before any value is checked, so they work even when other
    // settings are wrong.
    if (parser.isSet(help)) {
        out.text = parser.helpText();
        return out;
    }
    if (parser.isSet(version)) {
        out.text = QCoreApplication::applicationName() + u' ' + QCoreApplication::applicationVersion() + u'\n';
        return out;
    }
    if (!parser.positionalArguments().isEmpty()) {
        out.error = QStringLiteral("unexpected argument: ") + parser.positionalArguments().constFirst();
        return out;
    }

    if (const auto v = lookup(parser, environment, kListen)) {
        if (!config.listenAddress.setAddress(v->trimmed())) {
            out.error = QStringLiteral("not an IP address to listen on: ") + *v;
            return out;
        }
    }
    if (const auto v = lookup(parser, environment, kPort)) {
        bool ok = false;
        const uint port = v->trimmed().toUInt(&ok);
        // toUInt() already refuses signs below zero and trailing text; the second test refuses
        // 65536 and above, which the cast to quint16 would wrap. Port 0 passes.
        if (!ok || port > 65535) {
            out.error = QStringLiteral("not a port number: ") + *v;
            return out;
        }
        config.port = quint16(port);
    }
    config.dataDir = lookup(parser, environment, kData).value_or(defaultDataDir());
    config.tlsCertificateFile = lookup(parser, environment, kCert).value_or(QString());
    config.tlsKeyFile = lookup(parser, environment, kKey).value_or(QString());
    // The two sides differ exactly when one file is given without the other; both or neither is
    // accepted.
    if (config.tlsCertificateFile.isEmpty() != config.tlsKeyFile.isEmpty()) {
        out.error = QStringLiteral("TLS needs both --tls-cert and --tls-key");
        return out;
    }
    // Leaves `target` as it is when the setting is absent; false when it is no http(s) URL.
    const auto readUrl = [&](const Setting &setting, QUrl &target) {
        const auto v = lookup(parser, environment, setting);
        if (!v)
            return true;
        const auto url = httpUrl(*v);
        if (!url)
            out.error = QStringLiteral("not an http or https URL: ") + *v;
        else
            target = *url;
        return url.has_value();
    };
    // The || stops at the first bad URL, so its message in out.error is not overwritten by the
    // second.
    if (!readUrl(kPublicUrl, config.publicUrl) || !readUrl(kWeather, config.weatherUrl))
        return out;
    // A named file takes precedence over the key in the environment, and one that cannot be opened
    // is an error instead of a silent fallback to that key.
    if (const auto file = lookup(parser, environment, kWindowKeyFile)) {
        QFile f(*file);
        if (!f.open(QIODevice::ReadOnly)) {
            out.error = QStringLiteral("cannot read the window key file: ") + *file;
            return out;
        }
        // Trimming removes the line break that editors put at the end of a file, which would
        // otherwise become part of the key.
        config.windowKey = QString::fromUtf8(f.readAll()).trimmed();
    } else {
        config.windowKey = environment.value(QString::fromLatin1(kWindowKeyEnvironment)).trimmed();
    }
    // On the command line the switch's presence is enough, but the variable has to hold a true
    // value. PLINKET_ROOM_INSECURE_PLAIN_HTTP=0 gets past lookup(), which only sees a non-empty
    // text, and is then turned down by isTrue().
    config.allowPlainHttp = lookup(parser, environment, kPlain).has_value()
        && (parser.isSet(QString::fromLatin1(kPlain.option)) || isTrue(environment.value(QString::fromLatin1(kPlain.environment))));

    if (const auto v = lookup(parser, environment, kTrustedProxy)) {
        // Only a literal IP address is accepted: setAddress() does not resolve host names.
        if (!config.trustedProxy.setAddress(v->trimmed())) {
            out.error = QStringLiteral("not an IP address of a proxy: ") + *v;
            return out;
        }
    }
    for (const NumberSetting &n : kNumbers) {
        const auto v = lookup(parser, environment, n.setting);
        if (!v)
            continue;
        bool ok = false;
        const qint64 number = v->trimmed().toLongLong(&ok);
        if (!ok || number < n.minimum || number > n.maximum) {
            // The user's text goes in last, so a "%1" typed in it is shown as it is and not filled
            // by a later arg().
            out.error = QStringLiteral("--%1 takes a whole number from %2 to %3, not %4")
                            .arg(QLatin1StringView(n.setting.option))
                            .arg(n.minimum)
                            .arg(n.maximum)
                            .arg(*v);
            return out;
        }
        // The range check above has to come first, as it keeps the product from overflowing.
        n.store(config, number * n.scale);
    }

    if (!config.listenAddress.isLoopback() && !config.usesTls() && !config.allowPlainHttp) {
        out.error = QStringLiteral("listening on %1 without TLS would send the couples' tokens readable over the "
                                   "network: give --tls-cert and --tls-key (or --insecure-plain-http behind a TLS proxy)")
                        .arg(config.listenAddress.toString());
        return out;
    }
    return out;
}

} // namespace plinket
