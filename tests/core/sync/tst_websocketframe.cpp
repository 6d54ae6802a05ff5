/*
 * Checks how a WebSocket frame moves between text and bytes, and that its kind is part of its
 * identity. The table test builds a text or a data frame from the same column of bytes, then asks
 * for its kind, payload and text. Text is available from a data frame only when its bytes are
 * valid UTF-8.
 */
#include "core/sync/WebSocketTransport.h"

#include <QTest>

using namespace plinket;

class TestWebSocketFrame : public QObject {
    Q_OBJECT
private slots:
    void textValueAndPayload_data()
    {
        QTest::addColumn<bool>("isText");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("hasText");
        QTest::addColumn<QString>("text");
        QTest::newRow("text frame") << true << QByteArray("hb") << true << QString("hb");
        QTest::newRow("text frame beyond ASCII") << true << QByteArray("gr\xc3\xbc\xc3\x9f") << true << QString::fromUtf8("gr\xc3\xbc\xc3\x9f");
        QTest::newRow("data frame of UTF-8") << false << QByteArray("{\"type\":\"ack\"}") << true << QString("{\"type\":\"ack\"}");
        QTest::newRow("data frame with a stray byte") << false << QByteArray("ab\xff") << false << QString();
        // 0xC3 opens a two-byte character whose second byte is absent. The whole text is refused,
        // not shortened to "gr".
        QTest::newRow("data frame cut inside a character") << false << QByteArray("gr\xc3") << false << QString();
        // C0 AF spells "/" in two bytes where one is enough, which UTF-8 forbids.
        QTest::newRow("data frame with an overlong encoding") << false << QByteArray("\xc0\xaf") << false << QString();
        // An empty payload is valid text, so the result is an empty string and not the absence of
        // one.
        QTest::newRow("empty data frame") << false << QByteArray() << true << QString();
    }
    void textValueAndPayload()
    {
        QFETCH(bool, isText);
        QFETCH(QByteArray, bytes);
        QFETCH(bool, hasText);
        QFETCH(QString, text);
        const auto frame = isText ? WebSocketFrame::text(QString::fromUtf8(bytes)) : WebSocketFrame::data(bytes);
        QCOMPARE(frame.kind(), isText ? WebSocketFrame::Kind::text : WebSocketFrame::Kind::data);
        QCOMPARE(frame.payload(), bytes);
        QCOMPARE(frame.textValue().has_value(), hasText);
        if (hasText)
            QCOMPARE(*frame.textValue(), text);
    }

    void textAndDataOfTheSameBytesDiffer()
    {
        const auto text = WebSocketFrame::text("a");
        const auto data = WebSocketFrame::data("a");
        QVERIFY(text != data);
        QCOMPARE(text, WebSocketFrame::text("a"));
        QCOMPARE(qHash(text), qHash(WebSocketFrame::text("a")));
        // Unequal values may share a hash in general; this shows that the kind is mixed in along
        // with the bytes.
        QVERIFY(qHash(text) != qHash(data));
    }
};

QTEST_GUILESS_MAIN(TestWebSocketFrame)
#include "tst_websocketframe.moc"
