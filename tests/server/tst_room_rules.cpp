// The small rules under the pairing API: the claim limiter, invite slugs and identifiers, and
// the secrets.

#include "RoomRateLimiter.h"
#include "RoomSecrets.h"
#include "RoomText.h"

#include <QRegularExpression>
#include <QSet>
#include <QTest>

using namespace plinket;

// Checks the limiter, the text rules and the secrets by calling them directly, with no server or
// socket. Times reach the limiter as plain millisecond numbers, so an hour passes by handing over
// a larger one. Qt Test runs the slots one by one; a slot ending in _data fills the table whose
// rows its namesake reads with QFETCH. Each limiter test builds its own limiter, so no failures
// carry over.
class TestRoomRules : public QObject {
    Q_OBJECT
private slots:
    void limiterCountsPerAddressInAMinute()
    {
        RoomRateLimiter limiter;
        const QString me = QStringLiteral("10.0.0.1");
        for (int i = 0; i < 10; ++i) {
            // Asked before the failure is recorded, so the tenth try, with nine failures behind
            // it, must still pass.
            QVERIFY(!limiter.isLimited(me, 1000 + i));
            limiter.recordFailure(me, 1000 + i);
        }
        QVERIFY(limiter.isLimited(me, 2000));
        QVERIFY(!limiter.isLimited(QStringLiteral("10.0.0.2"), 2000));
        // At 60'999 the failure of 1000 is 59'999 old and still counts; at 61'000 it is exactly a
        // minute old, which leaves nine of the ten.
        QVERIFY(limiter.isLimited(me, 1000 + 60'000 - 1));
        QVERIFY(!limiter.isLimited(me, 1000 + 60'000)); // the first failure has left the window
    }

    // Many addresses guessing together tighten every address to a few wrong claims an hour, but
    // nobody is refused a first try because of what others did.
    void limiterTightensEveryAddressUnderAttack()
    {
        RoomRateLimiter limiter;
        for (int i = 0; i < 100; ++i) {
            const QString address = QStringLiteral("10.1.%1.%2").arg(i / 200).arg(i % 200);
            QVERIFY(!limiter.isLimited(address, i * 1000));
            limiter.recordFailure(address, i * 1000);
        }
        QVERIFY(limiter.isAlarmed(100'000));
        const QString fresh = QStringLiteral("192.168.7.7");
        for (int i = 0; i < 3; ++i) {
            QVERIFY(!limiter.isLimited(fresh, 100'000 + i));
            limiter.recordFailure(fresh, 100'000 + i);
        }
        // Three failures are enough here, where ten were needed in the quiet case above.
        QVERIFY(limiter.isLimited(fresh, 100'010));
        QVERIFY(!limiter.isLimited(QStringLiteral("192.168.7.8"), 100'010));
        // The alarm passes with the hour, and so does the tightened limit.
        QVERIFY(!limiter.isAlarmed(3'600'000 + 200'000));
        // 3'800'000 lies more than an hour after the last failure, at 100'002, so nothing recorded
        // still counts.
        QVERIFY(!limiter.isLimited(fresh, 3'600'000 + 200'000));
    }

    void limitsCountAnIpv6AddressByItsNetwork_data()
    {
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("second");
        QTest::addColumn<bool>("same");
        // A /64 is the first four groups: both addresses share 2001:db8:1:2 and differ only after
        // it. The next row differs in the fourth group.
        QTest::newRow("same /64") << "2001:db8:1:2::1" << "2001:db8:1:2:ffff::9" << true;
        QTest::newRow("next /64") << "2001:db8:1:2::1" << "2001:db8:1:3::1" << false;
        QTest::newRow("IPv4 addresses apart") << "10.0.0.1" << "10.0.0.2" << false;
        // The same IPv4 client can show up in either form; with two keys it would get two separate
        // counts.
        QTest::newRow("IPv4 mapped into IPv6") << "::ffff:10.0.0.1" << "10.0.0.1" << true;
    }
    void limitsCountAnIpv6AddressByItsNetwork()
    {
        QFETCH(QString, first);
        QFETCH(QString, second);
        QFETCH(bool, same);
        QCOMPARE(addressKey(QHostAddress(first)) == addressKey(QHostAddress(second)), same);
    }

    void slugs_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("slug");
        QTest::newRow("empty") << QString() << QStringLiteral("someone");
        QTest::newRow("blank") << QStringLiteral("   ") << QStringLiteral("someone");
        QTest::newRow("greek") << QStringLiteral("Ελένη") << QStringLiteral("someone");
        QTest::newRow("accents and punctuation") << QStringLiteral("  Zoë, Ångström! ") << QStringLiteral("zoe-angstrom");
        // The 26 letters and "abcde" make 31 characters and the space becomes a hyphen, the 32nd.
        // The cut would end on that hyphen, so it goes too and 31 remain.
        QTest::newRow("cut at 32 with a trailing hyphen") << QStringLiteral("abcdefghijklmnopqrstuvwxyzabcde fgh")
                                                          << QStringLiteral("abcdefghijklmnopqrstuvwxyzabcde");
        QTest::newRow("40 letters") << QString(40, u'q') << QString(32, u'q');
    }
    void slugs()
    {
        QFETCH(QString, name);
        QFETCH(QString, slug);
        QCOMPARE(RoomText::slug(name), slug);
        // Ties the two functions together: whatever slug() returns must fit into an identifier,
        // which is why a name without usable letters needs a fallback.
        QVERIFY(RoomText::isInviteId(RoomText::slug(name) + QStringLiteral("~0123456789abcdef")));
    }

    void inviteIdentifiers_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        const QString key = QStringLiteral("0123456789abcdef");
        QTest::newRow("plain") << QStringLiteral("ada~") + key << true;
        // The check allows up to 63 characters before the tilde, more than the 32 that slug()
        // keeps.
        QTest::newRow("slug of 63") << QString(63, u'a') + u'~' + key << true;
        QTest::newRow("slug of 64") << QString(64, u'a') + u'~' + key << false;
        QTest::newRow("empty slug") << u'~' + key << false;
        QTest::newRow("slug starts with a hyphen") << QStringLiteral("-a~") + key << false;
        QTest::newRow("slug ends with a hyphen") << QStringLiteral("a-~") + key << true;
        QTest::newRow("key of 15") << QStringLiteral("a~") + key.left(15) << false;
        QTest::newRow("key of 17") << QStringLiteral("a~") + key + u'0' << false;
        QTest::newRow("capital letter") << QStringLiteral("Ada~") + key << false;
        QTest::newRow("two tildes") << QStringLiteral("a~b~") + key << false;
        QTest::newRow("no tilde") << QStringLiteral("ada") + key << false;
    }
    void inviteIdentifiers()
    {
        QFETCH(QString, text);
        QFETCH(bool, valid);
        QCOMPARE(RoomText::isInviteId(text), valid);
    }

    void displayNames()
    {
        QCOMPARE(RoomText::displayName(QStringLiteral("  Bo \n")), QStringLiteral("Bo"));
        QCOMPARE(RoomText::displayName(QStringLiteral(" \t ")), QString());
        // Forty emoji with skin tones are forty characters, not eighty code units.
        const QString wave = QStringLiteral("\U0001F44B\U0001F3FD");
        // A wave is two code points and four UTF-16 units. Cutting at 40 units would keep ten
        // waves, and at 40 code points twenty.
        QCOMPARE(RoomText::displayName(wave.repeated(45)), wave.repeated(40));
    }

    void secrets()
    {
        QSet<QString> seen;
        for (int i = 0; i < 200; ++i) {
            const QString secret = RoomSecrets::newTokenSecret();
            QVERIFY(QRegularExpression(QStringLiteral("^[a-z0-9]{32}$")).match(secret).hasMatch());
            seen.insert(secret);
            QVERIFY(QRegularExpression(QStringLiteral("^[0-9]{6}$")).match(RoomSecrets::newJoinCode()).hasMatch());
            QVERIFY(QRegularExpression(QStringLiteral("^[a-z0-9]{16}$")).match(RoomSecrets::newInviteKey()).hasMatch());
        }
        // The set drops duplicates, so 200 entries mean that no secret came twice.
        QCOMPARE(seen.size(), 200);
        QCOMPARE(RoomSecrets::digest(QStringLiteral("abc")).size(), 32);
        QVERIFY(RoomSecrets::constantTimeEquals("abc", "abc"));
        QVERIFY(!RoomSecrets::constantTimeEquals("abc", "abd"));
        // "abc" is the start of "abcd", so a comparison over the shorter length alone would call
        // them equal.
        QVERIFY(!RoomSecrets::constantTimeEquals("abc", "abcd"));
        // Every digit turns up in codes: the draw is not stuck on part of the alphabet.
        QSet<QChar> digits;
        // A hundred codes give 600 digits. With an even draw, the chance that some digit is
        // missing is far below one in a trillion.
        for (int i = 0; i < 100; ++i)
            for (const QChar c : RoomSecrets::newJoinCode())
                digits.insert(c);
        QCOMPARE(digits.size(), 10);
    }
};

QTEST_GUILESS_MAIN(TestRoomRules)
#include "tst_room_rules.moc"
