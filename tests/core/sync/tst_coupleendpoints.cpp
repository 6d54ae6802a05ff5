/*
 * Checks the addresses built from a server URL and a couple id. One table covers the HTTP
 * endpoints and the WebSocket address: the base path must survive, the id must stay a single path
 * segment, and the scheme must change for the socket. The remaining slots cover the server's
 * query, the spelling of media identifiers, and equality with hashing. Results are compared in
 * fully encoded form, so differences in percent-encoding show up.
 */
#include "core/sync/CoupleEndpoints.h"

#include <QSet>
#include <QTest>

using namespace plinket;

namespace {
// The default form of toString() decodes some escapes, such as %20 to a space, and would hide
// whether a character was encoded in the path.
QString text(const QUrl &url)
{
    return url.toString(QUrl::FullyEncoded);
}
} // namespace

// members() holds the shared table; cases that need a query or a QUuid argument have slots of
// their own.
class TestCoupleEndpoints : public QObject {
    Q_OBJECT
private slots:
    void members_data()
    {
        QTest::addColumn<QString>("server");
        QTest::addColumn<QString>("coupleId");
        // The name of the method to call, which members() maps to a call. It is not always the
        // path: windowKey ends in window-key, and webSocket in ws.
        QTest::addColumn<QString>("member");
        QTest::addColumn<QString>("url");

        QTest::newRow("snapshot") << "https://room.example" << "c0ffee" << "snapshot" << "https://room.example/couples/c0ffee/snapshot";
        QTest::newRow("partner") << "https://room.example" << "c0ffee" << "partner" << "https://room.example/couples/c0ffee/partner";
        // This one adds two segments below the couple, calendar and connect.
        QTest::newRow("calendar connect") << "https://room.example" << "c0ffee" << "calendarConnect"
                                          << "https://room.example/couples/c0ffee/calendar/connect";
        QTest::newRow("window key") << "https://room.example" << "c0ffee" << "windowKey" << "https://room.example/couples/c0ffee/window-key";
        QTest::newRow("weather") << "https://room.example" << "c0ffee" << "weather" << "https://room.example/couples/c0ffee/weather";
        QTest::newRow("base path kept") << "https://room.example/api/v1" << "c0ffee" << "snapshot"
                                        << "https://room.example/api/v1/couples/c0ffee/snapshot";
        // The trailing slash must not lead to a double slash before "couples", so a server gives
        // the same address with or without it.
        QTest::newRow("base path with trailing slash") << "https://room.example/api/" << "c0ffee" << "snapshot"
                                                       << "https://room.example/api/couples/c0ffee/snapshot";
        // The escape already present in the server's path must stay as %20 and not be encoded
        // again to %2520.
        QTest::newRow("port and encoded base path kept") << "http://127.0.0.1:8080/my%20room" << "x" << "snapshot"
                                                         << "http://127.0.0.1:8080/my%20room/couples/x/snapshot";
        // The slashes become %2F, so ".." does not stand as a segment of its own and the id cannot
        // climb out of /couples/.
        QTest::newRow("slash in couple id stays one segment") << "https://room.example" << "a/../b" << "snapshot"
                                                              << "https://room.example/couples/a%2F..%2Fb/snapshot";
        // Left as they are, "?" would start the query and "#" the fragment, cutting the path
        // short. The percent sign is encoded as well, so "c%d" becomes "c%25d".
        QTest::newRow("query and fragment characters are encoded") << "https://room.example" << "a?b#c%d" << "partner"
                                                                   << "https://room.example/couples/a%3Fb%23c%25d/partner";
        // Non-ASCII text is written as the escaped bytes of its UTF-8 form: é takes two bytes, C3
        // A9.
        QTest::newRow("space and non-ASCII are encoded") << "https://room.example" << QString::fromUtf8("caf\u00e9 x") << "partner"
                                                         << "https://room.example/couples/caf%C3%A9%20x/partner";
        // An empty id is not refused; it leaves two slashes in a row. The slash removed from the
        // base is therefore not the same as this one.
        QTest::newRow("empty couple id is an empty segment") << "https://room.example/api/" << "" << "snapshot"
                                                             << "https://room.example/api/couples//snapshot";

        // Encryption carries over to the socket: https gives wss, while http gives ws two rows
        // below. Port and base path are kept.
        QTest::newRow("https becomes wss") << "https://room.example/api" << "c0ffee" << "webSocket"
                                           << "wss://room.example/api/couples/c0ffee/ws";
        QTest::newRow("http becomes ws") << "http://127.0.0.1:8080" << "c0ffee" << "webSocket" << "ws://127.0.0.1:8080/couples/c0ffee/ws";
        // QUrl lowers the scheme when parsing, so capitals take the same route as "http".
        QTest::newRow("scheme in capitals") << "HTTP://room.example" << "c0ffee" << "webSocket" << "ws://room.example/couples/c0ffee/ws";
        // Schemes other than http and https pass through unchanged, which lets a server be given
        // as a socket address directly. Even ftp is not refused.
        QTest::newRow("wss stays") << "wss://room.example" << "c0ffee" << "webSocket" << "wss://room.example/couples/c0ffee/ws";
        QTest::newRow("ws stays") << "ws://room.example" << "c0ffee" << "webSocket" << "ws://room.example/couples/c0ffee/ws";
        QTest::newRow("other scheme stays") << "ftp://room.example" << "c0ffee" << "webSocket" << "ftp://room.example/couples/c0ffee/ws";
    }
    void members()
    {
        QFETCH(QString, server);
        QFETCH(QString, coupleId);
        QFETCH(QString, member);
        QFETCH(QString, url);
        const CoupleEndpoints endpoints{QUrl(server), coupleId};
        // Stays empty if no branch matches. An empty QUrl is not valid, so a misspelt member in a
        // row fails at the check below instead of passing unnoticed.
        QUrl got;
        if (member == QLatin1String("snapshot"))
            got = endpoints.snapshot();
        else if (member == QLatin1String("partner"))
            got = endpoints.partner();
        else if (member == QLatin1String("calendarConnect"))
            got = endpoints.calendarConnect();
        else if (member == QLatin1String("windowKey"))
            got = endpoints.windowKey();
        else if (member == QLatin1String("weather"))
            got = endpoints.weather();
        else if (member == QLatin1String("webSocket"))
            got = endpoints.webSocket();
        QVERIFY(got.isValid());
        QCOMPARE(text(got), url);
    }

    // The endpoint path has to go in before the query: /api?region=eu becomes
    // /api/couples/c/weather?region=eu. Appending text to the whole URL would put it behind the
    // query.
    void serverQueryIsKept()
    {
        const CoupleEndpoints endpoints{QUrl(QStringLiteral("https://room.example/api?region=eu")), QStringLiteral("c")};
        QCOMPARE(text(endpoints.weather()), QStringLiteral("https://room.example/api/couples/c/weather?region=eu"));
    }

    void mediaWritesTheIdentifierInLowerCase()
    {
        // Given in capitals and with braces, while the address must contain lower-case digits, the
        // hyphens and no braces.
        const QUuid id(QStringLiteral("{A1B2C3D4-E5F6-4788-99AA-BBCCDDEEFF00}"));
        const CoupleEndpoints endpoints{QUrl(QStringLiteral("https://room.example/base")), QStringLiteral("c0ffee")};
        QCOMPARE(text(endpoints.media(id)),
                 QStringLiteral("https://room.example/base/couples/c0ffee/media/a1b2c3d4-e5f6-4788-99aa-bbccddeeff00"));
    }

    // b differs from a in the couple id alone and c in the server alone, so leaving either field
    // out of the comparison would make one of these checks fail.
    void equalityAndHashingOverBothFields()
    {
        const CoupleEndpoints a{QUrl(QStringLiteral("https://room.example")), QStringLiteral("c")};
        const CoupleEndpoints b{QUrl(QStringLiteral("https://room.example")), QStringLiteral("d")};
        const CoupleEndpoints c{QUrl(QStringLiteral("https://other.example")), QStringLiteral("c")};
        QVERIFY(a == a);
        QVERIFY(a != b);
        QVERIFY(a != c);
        // The repeated a collapses, leaving a, b and c. Equal values must hash alike for that.
        const QSet<CoupleEndpoints> set{a, a, b, c};
        QCOMPARE(set.size(), 3);
    }
};

// Provides main() with a core application. The moc include has to follow the class, which is
// declared in this file.
QTEST_GUILESS_MAIN(TestCoupleEndpoints)
#include "tst_coupleendpoints.moc"
