/*
 * Checks how the room server's reply to a request for the window key is judged and how that
 * judgement comes out of a real fetch. The decision table calls the static answer() with a status
 * and a body, without any network. The later tests send fetches to scripted servers and cover the
 * request itself, transport errors and where the token may go. There are three kinds of outcome: a
 * key, the plain result that none is configured, and a thrown failure.
 */
#include "fakes/ScriptedHttpServer.h"
#include "fakes/TaskRunning.h"
#include "core/presence/WindowKeyFetcher.h"
#include "core/sync/WebSocketTransport.h"

#include <QNetworkAccessManager>
#include <QTest>

using namespace plinket;
using namespace plinket::test;
using Answer = WindowKeyFetcher::Answer;


namespace {
const QString kAuthorization = QStringLiteral("Bearer pk1.c1.a.s3cret");

// Returns the variant type, so it can be compared directly with what fetch() yields.
Answer key(const char *text)
{
    return WindowKeyFetcher::Key{QString::fromUtf8(text)};
}

// "key [<text>]", "notConfigured", "malformed" or "badResponse <status>".
QString describe(const std::function<Answer()> &decide)
{
    // The decision comes in as a callable so that it runs inside this try and a thrown failure
    // becomes text like any other outcome. Exceptions other than FetchFailure pass through and
    // fail the test.
    try {
        const Answer answer = decide();
        if (const auto *k = std::get_if<WindowKeyFetcher::Key>(&answer))
            return QStringLiteral("key [%1]").arg(k->text);
        return QStringLiteral("notConfigured");
    } catch (const FetchFailure &failure) {
        if (failure.kind() == FetchFailure::Kind::malformed)
            return QStringLiteral("malformed");
        return QStringLiteral("badResponse %1").arg(failure.status());
    }
}
} // namespace

class TestWindowKeyFetcher : public QObject {
    Q_OBJECT

    QNetworkAccessManager m_session;

private slots:
    void decision_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("outcome");
        QTest::newRow("key") << 200 << QByteArray("{\"key\":\"abc123\"}") << "key [abc123]";
        // The brackets added by describe() make the spaces visible: two before the key and one
        // after it must survive.
        QTest::newRow("key kept untrimmed") << 200 << QByteArray("{\"key\":\"  abc \"}") << "key [  abc ]";
        QTest::newRow("extra members ignored") << 200 << QByteArray("{\"provider\":\"x\",\"key\":\"k\",\"ttl\":60}")
                                              << "key [k]";
        // Success is not limited to 200; a 201 with a key counts as well.
        QTest::newRow("another success status") << 201 << QByteArray("{\"key\":\"k\"}") << "key [k]";
        QTest::newRow("503 empty body") << 503 << QByteArray() << "notConfigured";
        // For 503 the status alone decides. Even a body with a usable key does not turn it into a
        // key.
        QTest::newRow("503 body not read") << 503 << QByteArray("{\"key\":\"k\"}") << "notConfigured";
        QTest::newRow("empty key") << 200 << QByteArray("{\"key\":\"\"}") << "malformed";
        QTest::newRow("empty body") << 200 << QByteArray() << "malformed";
        // 204 is a success status, so the missing body is what goes wrong: malformed, not
        // badResponse 204.
        QTest::newRow("204 without body") << 204 << QByteArray() << "malformed";
        // Member names are case-sensitive, so "Key" does not stand in for "key".
        QTest::newRow("no key member") << 200 << QByteArray("{\"Key\":\"k\"}") << "malformed";
        QTest::newRow("key null") << 200 << QByteArray("{\"key\":null}") << "malformed";
        QTest::newRow("key not text") << 200 << QByteArray("{\"key\":42}") << "malformed";
        QTest::newRow("not an object") << 200 << QByteArray("[\"k\"]") << "malformed";
        QTest::newRow("bare text") << 200 << QByteArray("\"k\"") << "malformed";
        QTest::newRow("not JSON") << 200 << QByteArray("key=k") << "malformed";
        QTest::newRow("401") << 401 << QByteArray("{\"key\":\"k\"}") << "badResponse 401";
        QTest::newRow("404") << 404 << QByteArray() << "badResponse 404";
        QTest::newRow("500") << 500 << QByteArray() << "badResponse 500";
        // A redirect status that reaches the decision is a bad response like 404 or 500.
        QTest::newRow("302") << 302 << QByteArray() << "badResponse 302";
        // Status 0 stands for a reply without an HTTP status; a readable key in the body does not
        // rescue it.
        QTest::newRow("not over HTTP") << 0 << QByteArray("{\"key\":\"k\"}") << "badResponse 0";
    }
    void decision()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, outcome);
        QCOMPARE(describe([&] { return WindowKeyFetcher::answer(status, body); }), outcome);
    }

    void fetchAsksTheRoomServer()
    {
        ScriptedHttpServer server;
        server.respond(200, "{\"key\":\"pk.map-key\"}");
        // The base path ends in a slash, and the target below shows that joining must not double
        // it.
        WindowKeyFetcher fetcher({server.url(QStringLiteral("/room/")), "c-1"}, kAuthorization, &m_session);
        QVERIFY(runTask(fetcher.fetch()) == key("pk.map-key"));
        QCOMPARE(server.requests().size(), 1);
        const HttpRequest &request = server.requests().first();
        QCOMPARE(request.method, QByteArray("GET"));
        QCOMPARE(request.target, QByteArray("/room/couples/c-1/window-key"));
        QCOMPARE(request.headers.value("authorization"), kAuthorization.toUtf8());
    }

    void fetchOutcomes()
    {
        ScriptedHttpServer server;
        WindowKeyFetcher fetcher({server.url(), "c1"}, kAuthorization, &m_session);
        server.respond(503, {});
        // A 503 is an ordinary result here and does not throw, unlike the 404 and the empty key
        // that follow.
        QVERIFY(runTask(fetcher.fetch()) == Answer(WindowKeyFetcher::NotConfigured{}));
        server.respond(404, "{\"key\":\"k\"}");
        QCOMPARE(thrownAs<FetchFailure>(taskError(fetcher.fetch())), std::optional(FetchFailure::badResponse(404)));
        server.respond(200, "{\"key\":\"\"}");
        QCOMPARE(thrownAs<FetchFailure>(taskError(fetcher.fetch())), std::optional(FetchFailure::malformed()));
        QCOMPARE(server.requests().size(), 3); // each fetch asks again; nothing is cached
    }

    void transportFailurePassesThrough()
    {
        WindowKeyFetcher fetcher({ScriptedHttpServer::closedURL(), "c1"}, kAuthorization, &m_session);
        const auto error = thrownAs<NetworkError>(taskError(fetcher.fetch()));
        QVERIFY(error);
        QCOMPARE(error->code(), int(QNetworkReply::ConnectionRefusedError));
    }

    void tokenStaysOffPlainHttpElsewhere()
    {
        WindowKeyFetcher fetcher({QUrl("http://room.example"), "c1"}, kAuthorization, &m_session);
        // The host is neither loopback nor reached over https, so the fetch ends as malformed. A
        // network error here would mean that a connection had been tried.
        QCOMPARE(thrownAs<FetchFailure>(taskError(fetcher.fetch())), std::optional(FetchFailure::malformed()));
    }

    void tokenNeverFollowsARedirectToAnotherOrigin()
    {
        ScriptedHttpServer elsewhere;
        // The other server offers a valid key, so following the redirect would make the fetch
        // succeed and break both checks below.
        elsewhere.respond(200, "{\"key\":\"k\"}");
        const QByteArray target = elsewhere.url(QStringLiteral("/steal")).toEncoded();
        ScriptedHttpServer room([&](const HttpRequest &) { return HttpResponse{301, {}, {{"Location", target}}, false}; });
        WindowKeyFetcher fetcher({room.url(), "c1"}, kAuthorization, &m_session);
        QVERIFY(taskError(fetcher.fetch()));
        QVERIFY(elsewhere.requests().isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestWindowKeyFetcher)
#include "tst_windowkeyfetcher.moc"
