/*
 * Checks the text, the payload and the equality of PlinketCoreError values. A shared list of
 * sample errors is matched by position with the message expected of each, and what() must give the
 * same message in UTF-8. Join tokens are tested apart, because their message hides part of what
 * the error itself keeps.
 */
#include "core/sync/PlinketCoreError.h"

#include <QTest>

#include <vector>

using namespace plinket;

namespace {
// The order counts: messages_data() pairs these with its texts by index. The list is built once,
// on first use.
const std::vector<PlinketCoreError> &errors()
{
    static const std::vector<PlinketCoreError> list{
        PlinketCoreError::notConnected(),
        PlinketCoreError::badServerResponse(503),
        PlinketCoreError::badServerResponse(404),
        PlinketCoreError::transportClosed(),
        PlinketCoreError::unauthorized(),
        PlinketCoreError::scriptFailed(QStringLiteral("no player")),
        PlinketCoreError::artworkUnavailable(),
    };
    return list;
}
} // namespace

class TestPlinketCoreError : public QObject {
    Q_OBJECT
private slots:
    void messages_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("message");
        const QStringList texts{
            QStringLiteral("Not connected to the room."),
            QStringLiteral("The server answered 503."),
            QStringLiteral("The server answered 404."),
            QStringLiteral("The connection closed."),
            QStringLiteral("The room refused this computer's token; it has been replaced."),
            QStringLiteral("Could not read the music player: no player"),
            QStringLiteral("No artwork found for this track."),
        };
        // The loop is bounded by errors(), so a new entry there needs a text at the same place in
        // the list above. The message is passed through "%s" so that it is not read as a format.
        for (int i = 0; i < int(errors().size()); ++i)
            QTest::addRow("%s", texts[i].toUtf8().constData()) << i << texts[i];
    }
    void messages()
    {
        QFETCH(int, index);
        QFETCH(QString, message);
        const PlinketCoreError &error = errors().at(index);
        QCOMPARE(error.message(), message);
        QCOMPARE(QString::fromUtf8(error.what()), message);
    }

    // The payload keeps the whole text for code; the message masks everything after the third
    // full stop, where a token keeps its secret.
    void invalidTokenMasksTheSecret_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("message");
        QTest::newRow("capital in secret") << "pk1.c.a.Secret" << QString::fromUtf8("Not a Plinket join token: pk1.c.a.••••");
        // The mask is four dots whatever it covers, and a later full stop is swallowed with the
        // rest.
        QTest::newRow("trailing full stop") << "pk1.c.a.secret." << QString::fromUtf8("Not a Plinket join token: pk1.c.a.••••");
        // With nothing to hide, no mask is added.
        QTest::newRow("nothing after the third full stop") << "pk1.c.a." << "Not a Plinket join token: pk1.c.a.";
        QTest::newRow("fewer full stops") << "hello.there" << "Not a Plinket join token: hello.there";
        QTest::newRow("empty") << "" << "Not a Plinket join token: ";
    }
    void invalidTokenMasksTheSecret()
    {
        QFETCH(QString, text);
        QFETCH(QString, message);
        const PlinketCoreError error = PlinketCoreError::invalidToken(text);
        QCOMPARE(error.kind(), PlinketCoreError::Kind::invalidToken);
        QCOMPARE(error.text(), text);
        QCOMPARE(error.message(), message);
        QCOMPARE(QString::fromUtf8(error.what()), message);
    }

    // Both the kind and the payload have to match. The last pair would show the same masked
    // message, so it proves that the full text is compared and not the message.
    void equalityByKindAndPayload()
    {
        QCOMPARE(PlinketCoreError::badServerResponse(500), PlinketCoreError::badServerResponse(500));
        QVERIFY(!(PlinketCoreError::badServerResponse(500) == PlinketCoreError::badServerResponse(502)));
        QVERIFY(!(PlinketCoreError::scriptFailed(QStringLiteral("x")) == PlinketCoreError::scriptFailed(QStringLiteral("y"))));
        QVERIFY(!(PlinketCoreError::notConnected() == PlinketCoreError::transportClosed()));
        QVERIFY(!(PlinketCoreError::invalidToken(QStringLiteral("pk1.c.a.X")) == PlinketCoreError::invalidToken(QStringLiteral("pk1.c.a.Y"))));
    }
};

QTEST_GUILESS_MAIN(TestPlinketCoreError)
#include "tst_plinketcoreerror.moc"
