// Posting through the desktop's notification server: the call's fixed fields and hints, and a
// body that never becomes markup, with the server's capabilities asked once.

#include "platform/notifications/NotificationCenter.h"

#include "fakes/platform/FakeNotificationServer.h"
#include "support/PrivateBus.h"

#include <QTest>

using namespace plinket;
using plinket::test::FakeNotificationServer;
using plinket::test::PrivateBus;

// The tests of the D-Bus backend each build their own bus, with server and center on separate
// connections, so every call really crosses the bus. Where no private bus can be started they are
// skipped, not failed.
class TestNotificationCenter : public QObject {
    Q_OBJECT

private slots:
    void aPostCarriesTheFixedFieldsAndHints()
    {
        PrivateBus bus;
        if (!bus.isRunning())
            QSKIP(qPrintable(bus.failure()));
        FakeNotificationServer server(bus.connect(QStringLiteral("server")));
        DBusNotificationCenter center(bus.connect(QStringLiteral("app")));

        center.post({QStringLiteral("Sam pinned something up"), QStringLiteral("hello"),
                     QStringLiteral("/tmp/plinket media/a b#c.jpg")});
        center.post({QStringLiteral("Sam sent 2 things"), QStringLiteral("a photo"), std::nullopt});
        // The calls arrive some time after post() returns. Both must be in before the list is
        // indexed below.
        QVERIFY(QTest::qWaitFor([&] { return server.notified.size() == 2; }, 5000));

        // Entries are in order of arrival, so index 0 is the post with the picture.
        const FakeNotificationServer::Call &first = server.notified[0];
        QCOMPARE(first.appName, QStringLiteral("Plinket"));
        QCOMPARE(first.replacesId, 0u); // each one stands on its own
        QCOMPARE(first.appIcon, QStringLiteral("plinket"));
        QCOMPARE(first.summary, QStringLiteral("Sam pinned something up"));
        QCOMPARE(first.body, QStringLiteral("hello"));
        QVERIFY(first.actions.isEmpty());
        // In the notification protocol -1 leaves the time on screen to the server.
        QCOMPARE(first.expireTimeout, -1);
        QCOMPARE(first.hints.value(QStringLiteral("desktop-entry")).toString(), QStringLiteral("plinket"));
        // The path becomes a file URL: each space turns into %20 and the # into %23. Left as it
        // is, the # would start a URL fragment and cut the file name short.
        QCOMPARE(first.hints.value(QStringLiteral("image-path")).toString(),
                 QStringLiteral("file:///tmp/plinket%20media/a%20b%23c.jpg"));

        const FakeNotificationServer::Call &second = server.notified[1];
        QCOMPARE(second.replacesId, 0u);
        QCOMPARE(second.summary, QStringLiteral("Sam sent 2 things"));
        // Without a picture the hint is left out altogether, not sent empty.
        QVERIFY(!second.hints.contains(QStringLiteral("image-path")));
        QCOMPARE(second.hints.value(QStringLiteral("desktop-entry")).toString(), QStringLiteral("plinket"));
    }

    void theBodyNeverBecomesMarkup_data()
    {
        QTest::addColumn<QStringList>("capabilities");
        QTest::addColumn<QString>("sent");
        // Holds tags, an ampersand and quotes. The escaped form keeps the quotes as they are, so
        // QString::toHtmlEscaped(), which also turns them into an entity, would not pass.
        const QString text = QStringLiteral("<b>us</b> & \"you\"");
        QTest::newRow("a server that reads markup gets it escaped")
            << QStringList{QStringLiteral("body"), QStringLiteral("body-markup")}
            << QStringLiteral("&lt;b&gt;us&lt;/b&gt; &amp; \"you\"");
        QTest::newRow("a plain-text server gets it unchanged") << QStringList{QStringLiteral("body")} << text;
    }

    void theBodyNeverBecomesMarkup()
    {
        QFETCH(QStringList, capabilities);
        QFETCH(QString, sent);
        PrivateBus bus;
        if (!bus.isRunning())
            QSKIP(qPrintable(bus.failure()));
        FakeNotificationServer server(bus.connect(QStringLiteral("server")));
        // Set before the first post, since the answer is asked for once and then kept.
        server.capabilities = capabilities;
        DBusNotificationCenter center(bus.connect(QStringLiteral("app")));

        const QString title = QStringLiteral("<i>Sam</i> & co sent 3 things");
        // Two before the capabilities are known, one after: all three the same way, asked once.
        center.post({title, QStringLiteral("<b>us</b> & \"you\""), std::nullopt});
        // No event loop runs between these two posts, so the second is made before an answer to
        // the first one's question can have been handled.
        center.post({title, QStringLiteral("<b>us</b> & \"you\""), std::nullopt});
        QVERIFY(QTest::qWaitFor([&] { return server.notified.size() == 2; }, 5000));
        center.post({title, QStringLiteral("<b>us</b> & \"you\""), std::nullopt});
        QVERIFY(QTest::qWaitFor([&] { return server.notified.size() == 3; }, 5000));
        // One question for three posts: the two early ones share it and the late one uses the kept
        // answer.
        QCOMPARE(server.capabilitiesAsked, 1);
        for (const FakeNotificationServer::Call &n : server.notified) {
            QCOMPARE(n.body, sent);
            QCOMPARE(n.summary, title); // plain text by the protocol: never escaped
        }
    }

    void withoutAServerNothingIsPostedAndNothingBreaks()
    {
        PrivateBus bus;
        if (!bus.isRunning())
            QSKIP(qPrintable(bus.failure()));
        // The limit of 500 ms is shorter than the 800 ms wait below, so the question about
        // capabilities is settled before a server appears.
        DBusNotificationCenter center(bus.connect(QStringLiteral("app")), std::chrono::milliseconds(500));
        center.post({QStringLiteral("title"), QStringLiteral("body"), std::nullopt});
        // A server that comes later is asked nothing more: the first answer (none) is kept.
        QTest::qWait(800);
        FakeNotificationServer server(bus.connect(QStringLiteral("server")));
        center.post({QStringLiteral("later"), QStringLiteral("a & b"), std::nullopt});
        // Exactly one call: the post made while there was no server is not sent again later.
        QVERIFY(QTest::qWaitFor([&] { return server.notified.size() == 1; }, 5000));
        QCOMPARE(server.capabilitiesAsked, 0);
        // With no capabilities known the body counts as plain text, so the ampersand stays
        // unescaped.
        QCOMPARE(server.notified[0].body, QStringLiteral("a & b"));
    }

    void theNullBackendAnswersNoAndPostsNothing()
    {
        NullNotificationCenter center;
        center.post({QStringLiteral("title"), QStringLiteral("body"), std::nullopt});
        // Starts as true, so that false can only come from the coroutine's assignment.
        bool answered = true;
        // Both objects are passed as parameters, not captured: the lambda is a temporary, and
        // captures would be gone if the coroutine outlived this statement. The check follows at
        // once with no event loop in between, so it also needs serverAnswers() to finish without
        // waiting.
        [](NullNotificationCenter &c, bool &out) -> QCoro::Task<void> { out = co_await c.serverAnswers(); }(center, answered);
        QVERIFY(!answered);
    }
};

QTEST_MAIN(TestNotificationCenter)
#include "tst_notificationcenter.moc"
