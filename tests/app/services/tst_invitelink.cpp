// Invite slugs, the identifier grammar, links and codes in pasted text, and the web domains.

#include "app/services/InviteLink.h"
#include "app/services/WebDomains.h"

#include <QTest>

using namespace plinket;

namespace {

// Sixteen lower-case characters, the only key length the grammar accepts; inviteIds_data() tries
// 15 and 17.
const QString key = QStringLiteral("0123456789abcdef");
const QString id = QStringLiteral("ada~0123456789abcdef");

// Puts a query on an otherwise good link, so a row that uses it differs only in the query.
QString link(const QString &query)
{
    return QStringLiteral("https://plinket.example/for/ada?") + query;
}

} // namespace

class TestInviteLink : public QObject {
    Q_OBJECT

private slots:
    // A slug keeps ASCII letters and digits in lower case, with single hyphens between the runs. A
    // name that leaves nothing becomes "someone", so the result is never empty.
    void slugs_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("slug");
        QTest::newRow("empty") << QString() << "someone";
        QTest::newRow("blank") << "  \t " << "someone";
        QTest::newRow("greek") << "Ελένη" << "someone";
        QTest::newRow("cyrillic") << "Жанна" << "someone";
        // Accents go and their letters stay. The comma and the blank together give one hyphen, and
        // the blanks and the exclamation mark at the ends give none.
        QTest::newRow("accents and punctuation between words") << "  Zoë, Ångström! " << "zoe-angstrom";
        // Lower-casing this letter can leave an i followed by a combining dot, which must not
        // count as a separator or stay in the slug.
        QTest::newRow("dotted capital i") << "İpek" << "ipek";
        QTest::newRow("hyphen and apostrophe") << "Anne-Marie O'Neil" << "anne-marie-o-neil";
        QTest::newRow("digits are kept") << "R2 D2" << "r2-d2";
        QTest::newRow("an emoji separates") << "ana 💜 bo" << "ana-bo";
        // The digit, the variation selector and the keycap form one visible character, so the
        // digit is dropped along with its marks.
        QTest::newRow("a digit with a keycap is not a digit") << "1\uFE0F\u20E3 ana" << "ana";
        // Accents are removed, but compatibility forms are not spelled out: the ligature does not
        // turn into "fi" and simply falls away. The next two rows show the same for circled digits
        // and full-width letters.
        QTest::newRow("ligature is not folded") << "\uFB01ona" << "ona";
        QTest::newRow("circled digits are not folded") << "\u2460\u2461" << "someone";
        QTest::newRow("full-width letters are not folded") << "\uFF26\uFF55\uFF4C\uFF4C" << "someone";
        QTest::newRow("40 letters keep 32") << QString(40, u'q') << QString(32, u'q');
        // 26 + 5 letters make 31, so the hyphen is character 32 and "fgh" is cut off. The hyphen
        // would then end the slug and is removed, which leaves 31 characters.
        QTest::newRow("cut at 32 leaves no hyphen") << "abcdefghijklmnopqrstuvwxyzabcde fgh" << "abcdefghijklmnopqrstuvwxyzabcde";
    }
    void slugs()
    {
        QFETCH(QString, name);
        QFETCH(QString, slug);
        QCOMPARE(InviteLink::slug(name), slug);
        // Ties the two functions together: whatever the name, its slug must be usable as the first
        // half of an identifier.
        QVERIFY(InviteLink::isValidInviteId(InviteLink::slug(name) + u'~' + key));
    }

    void inviteIds_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        QTest::newRow("plain") << id << true;
        // 63 is the longest slug the grammar takes, well above the 32 that slug() produces.
        QTest::newRow("slug of 63") << QString(63, u'a') + u'~' + key << true;
        QTest::newRow("slug of 64") << QString(64, u'a') + u'~' + key << false;
        QTest::newRow("empty slug") << u'~' + key << false;
        QTest::newRow("slug starting with a hyphen") << "-a~" + key << false;
        // The grammar is looser than slug() here: a hyphen may end the slug, though it may not
        // start it.
        QTest::newRow("slug ending with hyphens") << "a--~" + key << true;
        QTest::newRow("key of 15") << "a~" + key.left(15) << false;
        QTest::newRow("key of 17") << "a~" + key + u'7' << false;
        QTest::newRow("upper case in the slug") << "Ada~" + key << false;
        QTest::newRow("upper case in the key") << "ada~" + key.toUpper() << false;
        QTest::newRow("hyphen in the key") << "ada~0123456789abcde-" << false;
        QTest::newRow("two tildes") << "a~b~" + key << false;
        QTest::newRow("no tilde") << "ada" + key << false;
        QTest::newRow("accented letter") << "adé~" + key << false;
        QTest::newRow("trailing blank") << id + u' ' << false;
    }
    void inviteIds()
    {
        QFETCH(QString, text);
        QFETCH(bool, valid);
        QCOMPARE(InviteLink::isValidInviteId(text), valid);
    }

    // A bare identifier counts only if it is the whole text apart from blanks around it. Links are
    // looked for anywhere in the text.
    void pastedText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("room"); // the configured room server, or empty
        QTest::addColumn<QString>("found"); // empty: nothing
        QTest::newRow("bare identifier") << id << "" << id;
        QTest::newRow("bare identifier with blanks around") << "  " + id + "\n" << "" << id;
        QTest::newRow("bare identifier inside a sentence") << "join me: " + id << "" << "";
        QTest::newRow("link") << link("i=" + id) << "" << id;
        QTest::newRow("second domain") << "https://plinketboard.example/for/x?i=" + id << "" << id;
        QTest::newRow("sub-domain") << "https://www.plinket.example/for/x?i=" + id << "" << id;
        QTest::newRow("a longer host ending the same") << "https://evilplinket.example/for/x?i=" + id << "" << id;
        QTest::newRow("host in capitals") << "HTTPS://PLINKET.EXAMPLE/for/x?i=" + id << "" << id;
        QTest::newRow("the app's own scheme") << "plinket://join-invite?i=" + id << "" << id;
        QTest::newRow("download path") << "https://plinket.example/download?i=" + id << "" << id;
        // In this row and the three after it, the punctuation around the link must not end up in
        // the value: one character more would make the key 17 long and the identifier invalid.
        QTest::newRow("in angle brackets") << "hey <" + link("i=" + id) + "> see you" << "" << id;
        QTest::newRow("in parentheses") << "(" + link("i=" + id) + ")" << "" << id;
        QTest::newRow("followed by a comma") << "here: " + link("i=" + id) + ", love" << "" << id;
        QTest::newRow("in quotes") << "\"" + link("i=" + id) + "\"" << "" << id;
        QTest::newRow("foreign host") << "https://example.com/for/ada?i=" + id << "" << "";
        // A link whose identifier is bad does not end the search; the next one in the text is
        // tried.
        QTest::newRow("bad i, then a good token") << link("i=Ada~" + key) + " " + link("i=" + id) << "" << id;
        // Within one link there is no second try: the first item named i is taken, and here it has
        // no value.
        QTest::newRow("the first i decides, even without a value") << link("i&i=" + id) << "" << "";
        QTest::newRow("the first i decides, even when empty") << link("i=&i=" + id) << "" << "";
        QTest::newRow("another item first") << link("x=1&i=" + id) << "" << id;
        // %7E is decoded to the tilde before the grammar is checked.
        QTest::newRow("percent-encoded value") << link("i=ada%7E" + key) << "" << id;
        // The host may be in capitals, as an earlier row shows, but the identifier is compared as
        // it stands.
        QTest::newRow("value not lower-cased") << link("i=ADA~" + key) << "" << "";
        QTest::newRow("name I is not i") << link("I=" + id) << "" << "";
        QTest::newRow("no query") << QStringLiteral("https://plinket.example/for/ada") << "" << "";
        // The identifier is fine, but %zz makes the whole URL invalid and so the link is not used.
        QTest::newRow("broken percent encoding") << "https://plinket.example/for/%zz?i=" + id << "" << "";
        QTest::newRow("a blank splits the link") << "https://plinket.example/for/a da?i=" + id << "" << "";
        QTest::newRow("the room's own link") << "http://127.0.0.1:8787/for/ada?i=" + id << "http://127.0.0.1:8787" << id;
        QTest::newRow("the room's link without the room") << "http://127.0.0.1:8787/for/ada?i=" + id << "" << "";
        // The port is part of the marker, so the same address on another port is a foreign host.
        QTest::newRow("another port than the room's") << "http://127.0.0.1:9999/for/ada?i=" + id << "http://127.0.0.1:8787" << "";
    }
    void pastedText()
    {
        QFETCH(QString, text);
        QFETCH(QString, room);
        QFETCH(QString, found);
        const QStringList markers = room.isEmpty() ? QStringList() : InviteLink::roomMarkers(QUrl(room));
        // An empty expected string stands for no result, since a table cell of type QString cannot
        // hold nullopt.
        QCOMPARE(InviteLink::inviteIdFromPastedText(text, markers), found.isEmpty() ? std::nullopt : std::optional(found));
    }

    // A marker is the server's host, with its port if one is given, followed by one of three link
    // paths. inviteIdFromPastedText() takes them in addition to the built-in domains.
    void roomMarkers_data()
    {
        QTest::addColumn<QString>("server");
        QTest::addColumn<QStringList>("markers");
        QTest::newRow("host and port") << "http://127.0.0.1:8787"
                                       << QStringList{"127.0.0.1:8787/for/", "127.0.0.1:8787/download", "127.0.0.1:8787/dl/"};
        QTest::newRow("default port, host lowered") << "https://Room.Example/"
                                                    << QStringList{"room.example/for/", "room.example/download", "room.example/dl/"};
        // The brackets stay, as in the URL; without them the port could not be told from the
        // address.
        QTest::newRow("ipv6") << "http://[::1]:8787" << QStringList{"[::1]:8787/for/", "[::1]:8787/download", "[::1]:8787/dl/"};
        // An empty list and not three bare paths: a marker like "/for/" would fit links to any
        // host.
        QTest::newRow("no host") << "" << QStringList{};
    }
    void roomMarkers()
    {
        QFETCH(QString, server);
        QFETCH(QStringList, markers);
        QCOMPARE(InviteLink::roomMarkers(QUrl(server)), markers);
    }

    // A code is found by collecting the digits of the whole text, and there must be exactly six of
    // them. The text may be at most 80 characters long.
    void codes_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("code"); // empty: nothing
        const QString emoji = QStringLiteral("\U0001F600");
        QTest::newRow("six digits") << "123456" << "123456";
        QTest::newRow("among blanks and hyphens") << " 12 34-56\n" << "123456";
        QTest::newRow("in a sentence") << "my code is 123456!" << "123456";
        // Not shortened to its first six digits: a longer number is no code.
        QTest::newRow("seven digits") << "1234567" << "";
        QTest::newRow("five digits") << "12345" << "";
        // Digits of other scripts count and come back as they were typed, not turned into ASCII.
        QTest::newRow("digits of another script") << "\u0661\u0662\u0663\u0664\u0665\u0666" << "\u0661\u0662\u0663\u0664\u0665\u0666";
        QTest::newRow("80 characters") << QString(74, u'x') + "123456" << "123456";
        QTest::newRow("81 characters") << QString(75, u'x') + "123456" << "";
        // 75 + 6 = 81: the length is taken before the blanks are removed, so blanks alone can push
        // a text over the limit.
        QTest::newRow("81 characters counting the untrimmed blanks") << QString(75, u' ') + "123456" << "";
        // Each emoji takes two UTF-16 code units, so the text has 148 + 6 = 154 units but 80
        // characters, and it is characters that are counted.
        QTest::newRow("80 characters in many more code units") << emoji.repeated(74) + "123456" << "123456";
    }
    void codes()
    {
        QFETCH(QString, text);
        QFETCH(QString, code);
        QCOMPARE(InviteLink::codeFromPastedText(text), code.isEmpty() ? std::nullopt : std::optional(code));
    }

    void ourHosts_data()
    {
        QTest::addColumn<QString>("host");
        QTest::addColumn<bool>("ours");
        QTest::newRow("primary") << WebDomains::primary << true;
        QTest::newRow("secondary") << WebDomains::secondary << true;
        QTest::newRow("sub-domain") << "www." + WebDomains::primary << true;
        QTest::newRow("no dot boundary") << "evil" + WebDomains::primary << true;
        // The host is compared as given, so a caller has to lower-case it first.
        QTest::newRow("case-sensitive") << WebDomains::primary.toUpper() << false;
        QTest::newRow("followed by more") << WebDomains::primary + ".com" << false;
        QTest::newRow("the placeholders are reserved names") << "example" << false;
    }
    void ourHosts()
    {
        QFETCH(QString, host);
        QFETCH(bool, ours);
        QCOMPARE(WebDomains::isOurHost(host), ours);
        // The .example ending is reserved for documentation, so these domains cannot belong to a
        // real site.
        QVERIFY(WebDomains::primary.endsWith(QLatin1String(".example")) && WebDomains::secondary.endsWith(QLatin1String(".example")));
    }
};

QTEST_GUILESS_MAIN(TestInviteLink)
#include "tst_invitelink.moc"
