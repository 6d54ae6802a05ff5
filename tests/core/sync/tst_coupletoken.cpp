/*
 * Checks the parsing of join tokens of the form pk1.<couple id>.<slot>.<secret> and what may be
 * shown of them. The constructor trims its input and throws a PlinketCoreError when the text does
 * not fit; parse() turns both results into one Outcome, so accepted and refused texts can share a
 * table. Further slots check that messages and debug output leave out the secret, and that
 * equality and hashing cover the parsed fields.
 */
#include "core/sync/CoupleToken.h"
#include "core/sync/PlinketCoreError.h"
#include "support/TestSupport.h"

#include <QSet>
#include <QTest>

using namespace plinket;

namespace {
// Parses or reports the invalidToken error's payload.
struct Outcome {
    // Exactly one of the two is set by parse().
    std::optional<CoupleToken> token;
    std::optional<PlinketCoreError> error;
};

// Catches PlinketCoreError alone. An exception of another type would pass through and fail the
// test, so a refusal has to use this error.
Outcome parse(const QString &text)
{
    try {
        return {CoupleToken(text), std::nullopt};
    } catch (const PlinketCoreError &e) {
        return {std::nullopt, e};
    }
}
} // namespace

// grammar() covers the allowed characters and fields; the slots after it cover trimming, redaction
// and comparison.
class TestCoupleToken : public QObject {
    Q_OBJECT
private slots:
    void grammar_data()
    {
        QTest::addColumn<QString>("text");
        // An empty id can mark refusal because an empty id is itself not allowed in a token, as
        // the row "empty couple id" confirms.
        QTest::addColumn<QString>("coupleId"); // empty when the text must be refused
        QTest::addColumn<QString>("slot");
        QTest::addColumn<QString>("secret");

        QTest::newRow("plain") << "pk1.c0ffee.a.s3cret" << "c0ffee" << "a" << "s3cret";
        QTest::newRow("slot b") << "pk1.x.b.y" << "x" << "b" << "y";
        // The hyphen is allowed in the couple id but not in the secret, see the row "hyphen in
        // secret".
        QTest::newRow("hyphen in couple id") << "pk1.my-couple-1.a.abc" << "my-couple-1" << "a" << "abc";
        QTest::newRow("couple id only a hyphen") << "pk1.-.a.abc" << "-" << "a" << "abc";
        QTest::newRow("one-character secret") << "pk1.c.a.0" << "c" << "a" << "0";
        // Lower case is judged by Unicode, not by ASCII ranges, in both the couple id and the
        // secret.
        QTest::newRow("non-ASCII lower-case letters") << QString::fromUtf8("pk1.café-ßαж.a.ñoño") << QString::fromUtf8("café-ßαж")
                                                      << "a" << QString::fromUtf8("ñoño");
        // e followed by the combining accent U+0301 is two code points but one character to the
        // reader. Testing code points one by one would refuse the accent, which is neither a
        // letter nor a number.
        QTest::newRow("decomposed accent is one lower-case character")
            << QString::fromUtf8("pk1.e\u0301t\u0301e\u0301.b.x") << QString::fromUtf8("e\u0301t\u0301e\u0301") << "b" << "x";
        // U+00AA and U+24D0 have the Unicode Lowercase property without being in category Ll, so a
        // check by category alone would refuse them.
        QTest::newRow("lower-case property outside the Ll category") << QString::fromUtf8("pk1.\u00aa\u24d0.a.x")
                                                                     << QString::fromUtf8("\u00aa\u24d0") << "a" << "x";
        QTest::newRow("non-ASCII digits") << QString::fromUtf8("pk1.\u0663\u096b.a.\u0663\u096b9") << QString::fromUtf8("\u0663\u096b")
                                          << "a" << QString::fromUtf8("\u0663\u096b9");
        // These ideographs are letters by category but have a numeric value, one and two. U+4E2D
        // further down has neither a numeric value nor case and is refused.
        QTest::newRow("numeric type without the number category") << QString::fromUtf8("pk1.c.a.\u4e00\u4e8c")
                                                                  << "c" << "a" << QString::fromUtf8("\u4e00\u4e8c");
        // U+216B is also an upper-case character, yet being a number is enough for it to be
        // accepted.
        QTest::newRow("fraction and roman numeral are numbers") << QString::fromUtf8("pk1.c.a.\u00bd\u216b") << "c" << "a"
                                                                << QString::fromUtf8("\u00bd\u216b");

        QTest::newRow("empty") << "" << "" << "" << "";
        QTest::newRow("three fields") << "pk1.c.a" << "" << "" << "";
        QTest::newRow("five fields") << "pk1.c.a.s.t" << "" << "" << "";
        // The final full stop creates a fifth, empty field. Splitting must keep empty fields, or
        // this text would pass as pk1.c.a.s.
        QTest::newRow("final full stop") << "pk1.c.a.s." << "" << "" << "";
        QTest::newRow("prefix in capitals") << "PK1.c.a.s" << "" << "" << "";
        QTest::newRow("other prefix") << "pk2.c.a.s" << "" << "" << "";
        QTest::newRow("capital in couple id") << "pk1.Cafe.a.s" << "" << "" << "";
        QTest::newRow("capital in secret") << "pk1.c.a.sEcret" << "" << "" << "";
        QTest::newRow("non-ASCII capital") << QString::fromUtf8("pk1.c.a.s\u00c9") << "" << "" << "";
        // U+01C5 is title case, which is neither lower nor upper, so merely ruling out upper case
        // would let it through.
        QTest::newRow("title-case letter") << QString::fromUtf8("pk1.c.a.\u01c5") << "" << "" << "";
        QTest::newRow("letter without case") << QString::fromUtf8("pk1.c.a.\u4e2d") << "" << "" << "";
        QTest::newRow("hyphen in secret") << "pk1.c.a.se-cret" << "" << "" << "";
        QTest::newRow("underscore") << "pk1.c_d.a.s" << "" << "" << "";
        QTest::newRow("space inside") << "pk1.c d.a.s" << "" << "" << "";
        QTest::newRow("emoji") << QString::fromUtf8("pk1.c.a.\U0001F600") << "" << "" << "";
        QTest::newRow("empty couple id") << "pk1..a.s" << "" << "" << "";
        QTest::newRow("empty secret") << "pk1.c.a." << "" << "" << "";
        QTest::newRow("slot in capitals") << "pk1.c.A.s" << "" << "" << "";
        QTest::newRow("other slot") << "pk1.c.c.s" << "" << "" << "";
        // The slot must be exactly a or b; beginning with a valid letter is not enough.
        QTest::newRow("two-letter slot") << "pk1.c.ab.s" << "" << "" << "";
        QTest::newRow("empty slot") << "pk1.c..s" << "" << "" << "";
    }
    void grammar()
    {
        QFETCH(QString, text);
        QFETCH(QString, coupleId);
        QFETCH(QString, slot);
        QFETCH(QString, secret);
        const Outcome out = parse(text);
        if (coupleId.isEmpty()) {
            QVERIFY(!out.token);
            QVERIFY(out.error);
            QCOMPARE(out.error->kind(), PlinketCoreError::Kind::invalidToken);
            // The error keeps the text after trimming, so the expected value is trimmed here as
            // well.
            QCOMPARE(out.error->text(), text.trimmed());
            return;
        }
        // On failure this prints why the token was refused. It also ends the test before the empty
        // optional is dereferenced.
        QVERIFY2(out.token, out.error ? out.error->what() : "");
        // Holds because accepted rows have no white space around them; trimming has its own test
        // below.
        QCOMPARE(out.token->raw(), text);
        QCOMPARE(out.token->coupleId(), coupleId);
        QCOMPARE(toString(out.token->partner()), slot);
        QCOMPARE(out.token->secret(), secret);
    }

    void surroundingWhiteSpaceIsTrimmed_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("spaces") << "  pk1.c.a.s  ";
        QTest::newRow("line breaks") << "\npk1.c.a.s\r\n";
        // White space is meant in the Unicode sense: U+00A0 is a no-break space and U+2028 a line
        // separator, both common in copied text.
        QTest::newRow("tab and no-break space") << QString::fromUtf8("\t\u00a0pk1.c.a.s\u2028");
    }
    void surroundingWhiteSpaceIsTrimmed()
    {
        QFETCH(QString, text);
        const CoupleToken token(text);
        QCOMPARE(token.raw(), QStringLiteral("pk1.c.a.s"));
        // The header is built from the trimmed form; a line break left over from the input would
        // otherwise end up inside the header value.
        QCOMPARE(token.authorizationHeaderValue(), QStringLiteral("Bearer pk1.c.a.s"));
    }

    void refusedTokenCarriesTrimmedTextButNeverShowsTheSecret()
    {
        // The capital S makes the token invalid, although it has four fields and a valid slot.
        const Outcome out = parse(QStringLiteral("  pk1.couple.a.Sup3rSecret \n"));
        QVERIFY(out.error);
        // text() returns the refused input in full, secret included. Anything shown or logged
        // should come from message() or what(), where four bullets replace the last field.
        QCOMPARE(out.error->text(), QStringLiteral("pk1.couple.a.Sup3rSecret"));
        QCOMPARE(out.error->message(), QString::fromUtf8("Not a Plinket join token: pk1.couple.a.••••"));
        QVERIFY(!QString::fromUtf8(out.error->what()).contains(QStringLiteral("Sup3r")));
    }

    void redactedLeavesOutTheSecret_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("redacted");
        // Secrets of 1 and 36 characters give the same four bullets, so the redacted form does not
        // reveal the length either.
        QTest::newRow("short secret") << "pk1.c0ffee.a.x" << QString::fromUtf8("pk1.c0ffee.a.••••");
        QTest::newRow("long secret") << "pk1.my-couple.b.abcdefghijklmnopqrstuvwxyz0123456789"
                                     << QString::fromUtf8("pk1.my-couple.b.••••");
    }
    void redactedLeavesOutTheSecret()
    {
        QFETCH(QString, text);
        QFETCH(QString, redacted);
        const CoupleToken token(text);
        QCOMPARE(token.redacted(), redacted);
        QString printed;
        // The temporary QDebug ends with this statement, so its output has reached printed before
        // the checks below read it.
        QDebug(&printed) << token;
        // Looks for the redacted form inside the output instead of comparing the whole, because
        // QDebug may add spacing or other text around it.
        QVERIFY(printed.contains(redacted));
        // Works while a row's secret does not occur elsewhere in the output. A secret "a" would be
        // found in the slot and fail here for no reason.
        QVERIFY(!printed.contains(token.secret()));
    }

    void equalityAndHashingOverAllFields()
    {
        const CoupleToken a(QStringLiteral("pk1.c.a.s"));
        // Comparison sees the trimmed token, so white space in the input makes no difference.
        QCOMPARE(a, CoupleToken(QStringLiteral(" pk1.c.a.s\n")));
        QVERIFY(a != CoupleToken(QStringLiteral("pk1.c.b.s")));
        QVERIFY(a != CoupleToken(QStringLiteral("pk1.c.a.t")));
        // The first two tokens are equal and collapse. The third differs in the couple id, the
        // field the two checks above leave out, so 2 remain.
        QSet<CoupleToken> set{a, CoupleToken(QStringLiteral("pk1.c.a.s")), CoupleToken(QStringLiteral("pk1.d.a.s"))};
        QCOMPARE(set.size(), 2);
    }
};

QTEST_GUILESS_MAIN(TestCoupleToken)
#include "tst_coupletoken.moc"
