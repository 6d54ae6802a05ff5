/*
 * Pins the numbers BoardSeed derives from an identifier and a salt: a fraction from 0 up to, but
 * not including, 1, the same on each call. Fixed values cover several salts, and reference()
 * reckons the same hash separately to check the order in which bytes are folded. jitter() is
 * checked as a spread of that fraction around zero.
 */
#include "widgets/items/BoardSeed.h"

#include <QTest>

using namespace plinket;

class TestBoardSeed : public QObject {
    Q_OBJECT
private slots:
    void zeroIdentifierVectors_data()
    {
        QTest::addColumn<quint64>("salt");
        QTest::addColumn<double>("unit");
        QTest::newRow("0") << quint64(0) << 0.5071144008545478;
        QTest::newRow("1") << quint64(1) << 0.3861003401591917;
        QTest::newRow("tape style") << quint64(123) << 0.9151160914842598;
        QTest::newRow("tape seeds") << quint64(124) << 0.31004578800747895;
        QTest::newRow("paper tooth") << quint64(0x50415052) << 0.3052589166653318;
        QTest::newRow("note tape offset") << quint64(0x50494E58) << 0.2586949823986495;
        QTest::newRow("note tape angle") << quint64(0x54415045) << 0.3294283950803839;
    }
    void zeroIdentifierVectors()
    {
        QFETCH(quint64, salt);
        QFETCH(double, unit);
        QCOMPARE(BoardSeed::unit(QUuid(), salt), unit); // exact: the same 53 bits
    }

    // a has its one in the first byte of the text, b in the fourth, c in the last. QUuid holds the
    // first four bytes as one 32-bit number, so folding them as they lie in a little-endian
    // machine's memory would swap the results of a and b.
    void bytesFollowTheTextOrder()
    {
        // Each byte folded in its own text position: moving one byte changes the number, so the
        // fields cannot be folded in another byte order unnoticed.
        const QUuid a = QUuid::fromString(QStringLiteral("01000000-0000-0000-0000-000000000000"));
        const QUuid b = QUuid::fromString(QStringLiteral("00000001-0000-0000-0000-000000000000"));
        const QUuid c = QUuid::fromString(QStringLiteral("00000000-0000-0000-0000-000000000001"));
        QCOMPARE(BoardSeed::unit(a, 7), reference(a, 7));
        QCOMPARE(BoardSeed::unit(b, 7), reference(b, 7));
        QCOMPARE(BoardSeed::unit(c, 7), reference(c, 7));
        QVERIFY(BoardSeed::unit(a, 7) != BoardSeed::unit(b, 7));
        // A salt's high bytes count too.
        QVERIFY(BoardSeed::unit(a, 0x0100000000000000ULL) != BoardSeed::unit(a, 0));
    }

    void stableAndInRange()
    {
        const QUuid id = QUuid::fromString(QStringLiteral("6f1c2a3b-9d4e-4f50-8a61-b7c8d9e0f1a2"));
        for (quint64 salt = 0; salt < 2000; ++salt) {
            const double u = BoardSeed::unit(id, salt);
            QVERIFY(u >= 0 && u < 1);
            QCOMPARE(BoardSeed::unit(id, salt), u);
        }
        // The fraction is stretched to both sides of zero: 0.5071 gives (1.0142 - 1) × 10, about
        // 0.142, and a fraction of 0 would give -10.
        QCOMPARE(BoardSeed::jitter(QUuid(), 0, 10), (2 * 0.5071144008545478 - 1) * 10);
    }

private:
    // The hash written out from its definition over toRfc4122's bytes.
    static double reference(const QUuid &id, quint64 salt)
    {
        // FNV-1a in 64 bits: each byte is mixed in by exclusive or before the multiplication,
        // whose overflow is meant to wrap, as unsigned arithmetic does.
        quint64 h = 0xCBF29CE484222325ULL;
        // char may be signed, so the cast to quint8 keeps bytes from 0x80 up from setting the high
        // bits of the hash.
        for (const char byte : id.toRfc4122())
            h = (h ^ quint8(byte)) * 0x100000001B3ULL;
        // The salt follows the identifier, lowest byte first. Shifting makes that order the same
        // on any machine.
        for (int i = 0; i < 8; ++i)
            h = (h ^ quint8(salt >> (8 * i))) * 0x100000001B3ULL;
        // Dropping 11 bits leaves 53, which a double holds exactly; dividing by 2 to the 53rd then
        // keeps the result below 1.
        return double(h >> 11) / 9007199254740992.0;
    }
};

// Only plain calculation is tested, so no application object is needed.
QTEST_APPLESS_MAIN(TestBoardSeed)
#include "tst_boardseed.moc"
