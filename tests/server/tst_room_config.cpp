// How plinket-room reads its command line and environment.

#include "RoomConfig.h"

#include <QTemporaryDir>
#include <QTest>

using namespace plinket;

namespace {

// Puts a program name in front of args, as argv has one, and hands over an environment holding
// only the pairs in env. A PLINKET_ROOM_ variable set on the machine that runs the tests therefore
// does not show up in the parsed environment.
RoomConfig::Parsed parse(const QStringList &args, const QList<QPair<QString, QString>> &env = {})
{
    // A default-constructed QProcessEnvironment starts empty; systemEnvironment() would bring in
    // the real variables.
    QProcessEnvironment environment;
    for (const auto &[key, value] : env)
        environment.insert(key, value);
    return RoomConfig::parse(QStringList{QStringLiteral("plinket-room")} + args, environment);
}

} // namespace

// Qt Test runs each private slot as a test, except that a slot ending in _data fills the rows for
// the slot of the same name.
class TestRoomConfig : public QObject {
    Q_OBJECT
private slots:
    void defaultsAreLoopbackAndTheUsersDataFolder()
    {
        const auto parsed = parse({});
        QVERIFY2(parsed.error.isEmpty(), qPrintable(parsed.error));
        QCOMPARE(parsed.config.listenAddress, QHostAddress(QHostAddress::LocalHost));
        QCOMPARE(parsed.config.port, quint16(8787));
        // The folder depends on the user who runs the test, so it is compared with
        // defaultDataDir() and only its ending is pinned as text.
        QCOMPARE(parsed.config.dataDir, RoomConfig::defaultDataDir());
        QVERIFY(parsed.config.dataDir.endsWith(QStringLiteral("/plinket-room")));
        QCOMPARE(parsed.config.weatherUrl, QUrl(QStringLiteral("https://api.open-meteo.com/v1/forecast")));
        QVERIFY(parsed.config.windowKey.isEmpty());
        QVERIFY(!parsed.config.usesTls());
    }

    void optionsWinOverTheEnvironment()
    {
        // Each value differs from its default, so a variable that was ignored would show: 9000
        // against the default port 8787, for example.
        const QList<QPair<QString, QString>> env = {
            {QStringLiteral("PLINKET_ROOM_PORT"), QStringLiteral("9000")},
            {QStringLiteral("PLINKET_ROOM_DATA"), QStringLiteral("/srv/room")},
            {QStringLiteral("PLINKET_ROOM_WEATHER_URL"), QStringLiteral("http://127.0.0.1:1/forecast")},
            {QStringLiteral("PLINKET_ROOM_PUBLIC_URL"), QStringLiteral("https://room.example.org")},
        };
        const auto fromEnv = parse({}, env);
        QVERIFY2(fromEnv.error.isEmpty(), qPrintable(fromEnv.error));
        QCOMPARE(fromEnv.config.port, quint16(9000));
        QCOMPARE(fromEnv.config.dataDir, QStringLiteral("/srv/room"));
        QCOMPARE(fromEnv.config.weatherUrl, QUrl(QStringLiteral("http://127.0.0.1:1/forecast")));
        QCOMPARE(fromEnv.config.publicUrl, QUrl(QStringLiteral("https://room.example.org")));

        // The same environment is passed again, so 9100 has to beat 9000 and /tmp/r has to beat
        // /srv/room.
        const auto fromArgs = parse({QStringLiteral("--port"), QStringLiteral("9100"), QStringLiteral("--data"),
                                     QStringLiteral("/tmp/r")},
                                    env);
        QCOMPARE(fromArgs.config.port, quint16(9100));
        QCOMPARE(fromArgs.config.dataDir, QStringLiteral("/tmp/r"));
    }

    void windowKeyComesFromTheEnvironmentOrAFile()
    {
        // Whitespace around the key is cut: " abc\n" becomes "abc".
        QCOMPARE(parse({}, {{QStringLiteral("PLINKET_ROOM_WINDOW_KEY"), QStringLiteral(" abc\n")}}).config.windowKey,
                 QStringLiteral("abc"));
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("key"));
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("from-file\n");
        // Writes are buffered, so the file has to be closed before parse() opens it by name.
        f.close();
        // Both sources are given and the file wins. The newline that ends the file is not part of
        // the key.
        QCOMPARE(parse({QStringLiteral("--window-key-file"), file},
                       {{QStringLiteral("PLINKET_ROOM_WINDOW_KEY"), QStringLiteral("env")}})
                     .config.windowKey,
                 QStringLiteral("from-file"));
        // A key file that cannot be read is an error, not a room that quietly runs without a key.
        QVERIFY(!parse({QStringLiteral("--window-key-file"), dir.filePath(QStringLiteral("missing"))}).error.isEmpty());
        // The key itself is not an option: it would show in every process list.
        QVERIFY(!parse({QStringLiteral("--window-key"), QStringLiteral("abc")}).error.isEmpty());
    }

    void limitsComeFromOptionsOrTheEnvironment()
    {
        const auto defaults = parse({});
        // The defaults are written out as numbers, so changing one in RoomConfig means changing it
        // here too.
        QCOMPARE(defaults.config.connectionsPerAddress, 64);
        QCOMPARE(defaults.config.http.requestDeadline, std::chrono::milliseconds(30'000));
        QCOMPARE(defaults.config.codeClaimsPerMinute, 10);
        QCOMPARE(defaults.config.wrongCodeAlarm, 100);
        QCOMPARE(defaults.config.codeClaimsUnderAttack, 3);
        QCOMPARE(defaults.config.couplesPerHour, 20);
        // The LL suffix makes the product 64-bit: 256 MiB is 268435456 bytes.
        QCOMPARE(defaults.config.mediaBytesPerCouple, 256LL * 1024 * 1024);
        QCOMPARE(defaults.config.sendBufferBytes, 16LL * 1024 * 1024);
        QCOMPARE(defaults.config.tombstonesPerCouple, 10'000);
        // A null address stands for no proxy.
        QVERIFY(defaults.config.trustedProxy.isNull());

        // Covers three cases at once: an option that beats its variable (8 over 99), a variable
        // without its option (7 couples per hour), and options whose unit differs from the
        // field's. The deadline is given in seconds, so 5 becomes 5000 ms; media is given in MiB,
        // so 10 becomes 10485760 bytes.
        const auto set = parse({QStringLiteral("--connections-per-address"), QStringLiteral("8"),
                                QStringLiteral("--request-deadline"), QStringLiteral("5"), QStringLiteral("--media-per-couple"),
                                QStringLiteral("10"), QStringLiteral("--trusted-proxy"), QStringLiteral("10.0.0.2")},
                               {{QStringLiteral("PLINKET_ROOM_COUPLES_PER_HOUR"), QStringLiteral("7")},
                                {QStringLiteral("PLINKET_ROOM_CONNECTIONS_PER_ADDRESS"), QStringLiteral("99")}});
        QVERIFY2(set.error.isEmpty(), qPrintable(set.error));
        QCOMPARE(set.config.connectionsPerAddress, 8);
        QCOMPARE(set.config.http.requestDeadline, std::chrono::milliseconds(5000));
        QCOMPARE(set.config.mediaBytesPerCouple, 10LL * 1024 * 1024);
        QCOMPARE(set.config.couplesPerHour, 7);
        QCOMPARE(set.config.trustedProxy, QHostAddress(QStringLiteral("10.0.0.2")));
    }

    void unusableSettingsAreRefused_data()
    {
        // Each row is a whole command line, parsed with an empty environment.
        QTest::addColumn<QStringList>("args");
        QTest::newRow("port not a number") << QStringList{QStringLiteral("--port"), QStringLiteral("http")};
        // A port has 16 bits, so the limit is 65535. Cut down to quint16, 70000 would silently
        // become 4464.
        QTest::newRow("port too large") << QStringList{QStringLiteral("--port"), QStringLiteral("70000")};
        // Host names are not looked up; the option takes a literal IP address.
        QTest::newRow("address not an address") << QStringList{QStringLiteral("--listen"), QStringLiteral("example.org")};
        QTest::newRow("certificate without key") << QStringList{QStringLiteral("--tls-cert"), QStringLiteral("c.pem")};
        // A file URL is well formed, so the scheme itself has to be checked.
        QTest::newRow("weather not http") << QStringList{QStringLiteral("--weather-url"), QStringLiteral("file:///etc/passwd")};
        QTest::newRow("beyond loopback without TLS") << QStringList{QStringLiteral("--listen"), QStringLiteral("0.0.0.0")};
        QTest::newRow("stray argument") << QStringList{QStringLiteral("serve")};
        QTest::newRow("unknown option") << QStringList{QStringLiteral("--colour")};
        QTest::newRow("limit not a number") << QStringList{QStringLiteral("--couples-per-hour"), QStringLiteral("many")};
        // Zero is refused and not read as "no limit".
        QTest::newRow("limit of zero") << QStringList{QStringLiteral("--connections-per-address"), QStringLiteral("0")};
        QTest::newRow("proxy not an address") << QStringList{QStringLiteral("--trusted-proxy"), QStringLiteral("proxy.local")};
    }
    void unusableSettingsAreRefused()
    {
        QFETCH(QStringList, args);
        // The check sees only that some error came back, so a new row should be wrong in nothing
        // but the point it names.
        QVERIFY(!parse(args).error.isEmpty());
    }

    void beyondLoopbackWithTlsOrExplicitPlainHttp()
    {
        // The test creates neither PEM file: parse() goes by the names alone and does not load
        // them.
        const auto tls = parse({QStringLiteral("--listen"), QStringLiteral("0.0.0.0"), QStringLiteral("--tls-cert"),
                                QStringLiteral("c.pem"), QStringLiteral("--tls-key"), QStringLiteral("k.pem")});
        QVERIFY2(tls.error.isEmpty(), qPrintable(tls.error));
        QVERIFY(tls.config.usesTls());
        const auto plain = parse({QStringLiteral("--listen"), QStringLiteral("::")},
                                 {{QStringLiteral("PLINKET_ROOM_INSECURE_PLAIN_HTTP"), QStringLiteral("1")}});
        QVERIFY2(plain.error.isEmpty(), qPrintable(plain.error));
        QVERIFY(plain.config.allowPlainHttp);
        // Setting the variable is not enough; its value counts, and "0" leaves plain HTTP refused.
        QVERIFY(!parse({QStringLiteral("--listen"), QStringLiteral("::")},
                       {{QStringLiteral("PLINKET_ROOM_INSECURE_PLAIN_HTTP"), QStringLiteral("0")}})
                     .error.isEmpty());
    }

    void helpListsEveryOption()
    {
        const auto parsed = parse({QStringLiteral("--help")});
        QVERIFY(parsed.error.isEmpty());
        // The list is kept by hand, so a new option has to be added here to be covered.
        // PLINKET_ROOM_WINDOW_KEY stands among the options because the key has no option of its
        // own, and the help has to name the variable instead.
        for (const char *option : {"--listen", "--port", "--data", "--tls-cert", "--tls-key", "--public-url",
                                   "--weather-url", "--window-key-file", "--insecure-plain-http",
                                   "PLINKET_ROOM_WINDOW_KEY", "--trusted-proxy", "--connections-per-address",
                                   "--request-deadline", "--code-claims-per-minute", "--wrong-code-alarm",
                                   "--code-claims-under-attack", "--couples-per-hour", "--media-per-couple",
                                   "--send-buffer", "--tombstones-per-couple", "--threads"})
            QVERIFY2(parsed.text.contains(QLatin1StringView(option)), option);
    }
};

// The guiless main creates a QCoreApplication, so no display is needed. The .moc file is included
// because the Q_OBJECT class is declared in a .cpp file.
QTEST_GUILESS_MAIN(TestRoomConfig)
#include "tst_room_config.moc"
