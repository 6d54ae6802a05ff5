// The token and the remembered invite link over the secret store, with an in-memory store.

#include "fakes/TaskRunning.h"
#include "fakes/platform/FakeSecretStore.h"
#include "app/services/KeychainStore.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

using namespace plinket;
using namespace plinket::test;

using ReadResult = KeychainStore::ReadResult;
using BoardLink = KeychainStore::BoardLink;
// Lets the type be a test data column and travel through QFETCH. The declaration has to stand at
// global scope, before the first use.
Q_DECLARE_METATYPE(ReadResult)
Q_DECLARE_METATYPE(std::optional<BoardLink>)

namespace QTest {
// With this specialisation a failed QCOMPARE prints both results instead of only saying that they
// differ. It must be declared before the first comparison that uses it.
template <>
inline char *toString(const ReadResult &result)
{
    // Qt Test releases the returned text with delete[], so it has to be a fresh heap copy.
    return plinket::test::debugString(result);
}
} // namespace QTest

namespace {

const QString token = QStringLiteral("pk1.k3x9.a.s3cr3t");
// The identifier in the url is the same as the inviteId field, as in a link that was really
// shared.
const BoardLink sampleLink{QStringLiteral("k3x9"), QStringLiteral("ada~0123456789abcdef"),
                           QStringLiteral("https://plinket.example/for/ada?i=ada~0123456789abcdef")};

// The test and the store share one fake, so a test can plant items or failures beforehand and look
// at the items and calls afterwards.
struct Fixture {
    // Declared before the store on purpose: members are initialised in this order, and the store's
    // initialiser uses this pointer.
    std::shared_ptr<FakeSecretStore> secrets = std::make_shared<FakeSecretStore>();
    KeychainStore store{secrets};
};

} // namespace

// Each test makes its own Fixture, so no item, failure or recorded call carries over to another.
class TestKeychainStore : public QObject {
    Q_OBJECT

private slots:
    void namesOfTheItems()
    {
        QCOMPARE(KeychainStore::service, QStringLiteral("com.vellumworks.plinket"));
        Fixture f;
        // The results do not matter here; the reads are made for the calls they leave in the fake,
        // which records the operation and the item's name.
        runTask(f.store.readToken());
        runTask(f.store.link());
        QCOMPARE(f.secrets->calls, QStringList({QStringLiteral("read joinToken"), QStringLiteral("read boardLink")}));
    }

    // Two people on one computer: each data folder has a service of its own, except the default
    // folder, however it is spelled, which keeps the plain one.
    void serviceForAFolder_data()
    {
        QTest::addColumn<QString>("root");
        QTest::addColumn<QString>("defaultRoot");
        QTest::addColumn<QString>("service"); // "" for the plain service; else the folder in it
        // The paths are relative to the temporary folder that serviceForAFolder() prepares, where
        // "alias" is a symbolic link to "share".
        QTest::newRow("the default folder") << "share/Plinket" << "share/Plinket" << "";
        QTest::newRow("spelled otherwise") << "share/./x/../Plinket/" << "share/Plinket" << "";
        QTest::newRow("through a link") << "alias/Plinket" << "share/Plinket" << "";
        // Neither folder exists, so there is no canonical path to ask for; the double slash has to
        // be cleaned from the text alone.
        QTest::newRow("not made yet, spelled otherwise") << "fresh//Plinket" << "fresh/Plinket" << "";
        // Only the first part of the path exists. The link in it must be resolved all the same and
        // the missing rest appended, which gives share/new/Plinket on both sides.
        QTest::newRow("not made yet, under a link") << "alias/new/Plinket" << "share/new/Plinket" << "";
        QTest::newRow("another folder") << "other/Plinket" << "share/Plinket" << "other/Plinket";
        QTest::newRow("another folder, not made yet") << "later/./Plinket" << "share/Plinket" << "later/Plinket";
        // The folders must be equal; lying under the default folder does not earn the plain
        // service.
        QTest::newRow("a folder inside the default") << "share/Plinket/b" << "share/Plinket" << "share/Plinket/b";
    }
    void serviceForAFolder()
    {
        QFETCH(QString, root);
        QFETCH(QString, defaultRoot);
        QFETCH(QString, service);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        // The folder's own path, links resolved, so it names the same folder each time.
        const QString base = QFileInfo(dir.path()).canonicalFilePath();
        // Creates the parents too, so share/Plinket exists as well as the folder inside it.
        // "fresh", "later" and "new" are left out on purpose.
        QVERIFY(QDir(base).mkpath(QStringLiteral("share/Plinket/b")));
        QVERIFY(QDir(base).mkpath(QStringLiteral("other/Plinket")));
        QVERIFY(QFile::link(base + QStringLiteral("/share"), base + QStringLiteral("/alias")));
        // Another folder puts its full clean path in brackets after the plain name, as in
        // "com.vellumworks.plinket (<base>/other/Plinket)".
        const QString expected = service.isEmpty()
                                     ? QStringLiteral("com.vellumworks.plinket")
                                     : QStringLiteral("com.vellumworks.plinket (") + base + u'/' + service + u')';
        // Both arguments go in as the row spells them, without any cleaning, because seeing
        // through the spelling is what is being tested.
        QCOMPARE(KeychainStore::serviceFor(base + u'/' + root, base + u'/' + defaultRoot), expected);
    }

    // Empty means that there is no item. An item that holds nothing but white space is still
    // Found, with an empty token.
    void readToken_data()
    {
        QTest::addColumn<std::optional<QByteArray>>("stored");
        QTest::addColumn<bool>("answersLater");
        QTest::addColumn<ReadResult>("expected");
        // Builds the bytes from a C string, so escapes such as \xff reach the store as raw bytes
        // and not as characters.
        const auto bytes = [](const char *text) { return std::optional<QByteArray>(QByteArray(text)); };
        QTest::newRow("nothing stored") << std::optional<QByteArray>() << false << ReadResult(KeychainStore::Empty{});
        QTest::newRow("the token") << bytes("pk1.k3x9.a.s3cr3t") << false << ReadResult(KeychainStore::Found{token});
        QTest::newRow("a trailing line break") << bytes("pk1.k3x9.a.s3cr3t\n") << false << ReadResult(KeychainStore::Found{token});
        QTest::newRow("blanks and breaks at both ends") << bytes(" \t\r\npk1.k3x9.a.s3cr3t \r\n") << false
                                                        << ReadResult(KeychainStore::Found{token});
        QTest::newRow("white space only") << bytes(" \n\t") << false << ReadResult(KeychainStore::Found{QString()});
        QTest::newRow("empty item") << bytes("") << false << ReadResult(KeychainStore::Found{QString()});
        // The bytes ff and fe occur nowhere in UTF-8. The read must fail and not return a token
        // with replacement characters in it.
        QTest::newRow("not utf-8") << bytes("pk1.\xff\xfe") << false
                                   << ReadResult(KeychainStore::Failed{-26275, QStringLiteral("the stored token is not UTF-8 text")});
        // c0 af is a two-byte spelling of the slash, which one byte can express; strict UTF-8
        // forbids such longer forms.
        QTest::newRow("overlong utf-8") << bytes("pk1.\xc0\xaf") << false
                                        << ReadResult(KeychainStore::Failed{-26275, QStringLiteral("the stored token is not UTF-8 text")});
        // c3 opens a two-byte sequence, but the text ends there.
        QTest::newRow("cut utf-8 sequence") << bytes("pk1.\xc3") << false
                                            << ReadResult(KeychainStore::Failed{-26275, QStringLiteral("the stored token is not UTF-8 text")});
        // The same c3 followed by a9 is a complete é, so the token need not be ASCII.
        QTest::newRow("non-ascii text is kept") << bytes("pk1.k3x9.a.s\xc3\xa9") << false
                                                << ReadResult(KeychainStore::Found{QStringLiteral("pk1.k3x9.a.s\u00e9")});
        // Covers the path where the read really suspends and resumes; in the other rows the fake
        // answers right away.
        QTest::newRow("answer on a later turn") << bytes("pk1.k3x9.a.s3cr3t\n") << true << ReadResult(KeychainStore::Found{token});
    }
    void readToken()
    {
        QFETCH(std::optional<QByteArray>, stored);
        QFETCH(bool, answersLater);
        QFETCH(ReadResult, expected);
        Fixture f;
        f.secrets->answersLater = answersLater;
        // No value leaves the item out, which is not the same as storing an empty one: the first
        // gives Empty, the second Found.
        if (stored)
            f.secrets->items.insert(QStringLiteral("joinToken"), *stored);
        QCOMPARE(runTask(f.store.readToken()), expected);
    }

    void aFailedReadIsPassedOn()
    {
        Fixture f;
        // The item is present, so the failure cannot be mistaken for an absent token.
        f.secrets->items.insert(QStringLiteral("joinToken"), token.toUtf8());
        f.secrets->failOn(FakeSecretStore::Operation::read, QStringLiteral("joinToken"), 4, QStringLiteral("the keyring is locked"));
        QCOMPARE(runTask(f.store.readToken()), ReadResult(KeychainStore::Failed{4, QStringLiteral("the keyring is locked")}));
    }

    void saveTokenReplacesTheItem()
    {
        Fixture f;
        runTask(f.store.saveToken(QStringLiteral("pk1.old.b.x")));
        runTask(f.store.saveToken(token));
        // The brackets around the hash keep the commas inside its braces from splitting the
        // macro's arguments. A hash with a single entry shows that the second save replaced the
        // first.
        QCOMPARE(f.secrets->items, (QHash<QString, QByteArray>{{QStringLiteral("joinToken"), token.toUtf8()}}));
        QCOMPARE(runTask(f.store.readToken()), ReadResult(KeychainStore::Found{token}));
    }

    // Unlike failed deletes and link saves, a token that could not be saved must be reported. The
    // message is built from the status and the store's description, with "unknown" in place of an
    // empty one.
    void aFailedSaveThrowsAndChangesNothing_data()
    {
        QTest::addColumn<QString>("description");
        QTest::addColumn<QString>("message");
        QTest::newRow("with the store's description") << QStringLiteral("Access denied") << QStringLiteral("Keychain error 4: Access denied");
        QTest::newRow("without one") << QString() << QStringLiteral("Keychain error 4: unknown");
    }
    void aFailedSaveThrowsAndChangesNothing()
    {
        QFETCH(QString, description);
        QFETCH(QString, message);
        Fixture f;
        f.secrets->items.insert(QStringLiteral("joinToken"), QByteArray("pk1.old.b.x"));
        f.secrets->failOn(FakeSecretStore::Operation::write, QStringLiteral("joinToken"), 4, description);
        try {
            runTask(f.store.saveToken(token));
            // Reached only if the save came back without throwing; otherwise the exception passes
            // through runTask() to the handler below.
            QFAIL("saveToken did not throw");
        } catch (const KeychainError &e) {
            QCOMPARE(e.status(), 4);
            QCOMPARE(e.message(), message);
            // An error message may be shown or logged, so the secret must not appear in it.
            QVERIFY(!e.message().contains(token));
        }
        QCOMPARE(f.secrets->items.value(QStringLiteral("joinToken")), QByteArray("pk1.old.b.x"));
    }

    // The two items are independent: each delete removes its own and leaves the other readable.
    void deletingTheTokenLeavesTheLink()
    {
        Fixture f;
        runTask(f.store.saveToken(token));
        runTask(f.store.saveLink(sampleLink));
        runTask(f.store.deleteToken());
        QCOMPARE(runTask(f.store.readToken()), ReadResult(KeychainStore::Empty{}));
        QCOMPARE(runTask(f.store.link()), std::optional<BoardLink>(sampleLink));
        runTask(f.store.deleteLink());
        QCOMPARE(runTask(f.store.link()), std::optional<BoardLink>());
        // The saves and reads are recorded too, so only the remove calls are picked out before
        // comparing.
        QCOMPARE(f.secrets->calls.filter(QStringLiteral("remove")),
                 QStringList({QStringLiteral("remove joinToken"), QStringLiteral("remove boardLink")}));
    }

    void failedDeletesAndLinkSavesAreDropped()
    {
        Fixture f;
        using Op = FakeSecretStore::Operation;
        f.secrets->failOn(Op::remove, QStringLiteral("joinToken"), 7);
        f.secrets->failOn(Op::remove, QStringLiteral("boardLink"), 7);
        f.secrets->failOn(Op::write, QStringLiteral("boardLink"), 5);
        // taskError() gives what the task threw, so an empty answer means that it ended normally
        // in spite of the failure.
        QVERIFY(!taskError(f.store.deleteToken()));
        QVERIFY(!taskError(f.store.deleteLink()));
        QVERIFY(!taskError(f.store.saveLink(sampleLink)));
        QVERIFY(f.secrets->items.isEmpty());
        // One call for each of the three operations: the errors were swallowed after the store had
        // been asked, and nothing was tried again.
        QCOMPARE(f.secrets->calls.size(), 3);
    }

    // A link is all or nothing: coupleId, inviteId and url must each be present as a string, or
    // link() gives nothing. It has no failed state, unlike the token.
    void link_data()
    {
        QTest::addColumn<std::optional<QByteArray>>("stored");
        QTest::addColumn<std::optional<BoardLink>>("expected");
        const auto bytes = [](const char *text) { return std::optional<QByteArray>(QByteArray(text)); };
        const std::optional<BoardLink> none;
        QTest::newRow("nothing stored") << std::optional<QByteArray>() << none;
        QTest::newRow("as written") << std::optional<QByteArray>(sampleLink.toJsonBytes()) << std::optional<BoardLink>(sampleLink);
        // The order of the keys is free and an unknown key is ignored, so an item with an
        // additional field can still be read.
        QTest::newRow("keys in another order, one more key")
            << bytes("{\"url\":\"https://x.example/for/a?i=a~0123456789abcdef\",\"extra\":1,\"inviteId\":\"a~0123456789abcdef\",\"coupleId\":\"c\"}")
            << std::optional<BoardLink>(BoardLink{QStringLiteral("c"), QStringLiteral("a~0123456789abcdef"),
                                                  QStringLiteral("https://x.example/for/a?i=a~0123456789abcdef")});
        QTest::newRow("without url") << bytes("{\"coupleId\":\"c\",\"inviteId\":\"a~0123456789abcdef\"}") << none;
        // A null is treated like a missing key, and in the next row a number is not turned into
        // text.
        QTest::newRow("url null") << bytes("{\"coupleId\":\"c\",\"inviteId\":\"a~0123456789abcdef\",\"url\":null}") << none;
        QTest::newRow("coupleId a number") << bytes("{\"coupleId\":7,\"inviteId\":\"a~0123456789abcdef\",\"url\":\"u\"}") << none;
        QTest::newRow("an array") << bytes("[\"c\",\"i\",\"u\"]") << none;
        QTest::newRow("not json") << bytes("coupleId=c") << none;
        // The JSON is well formed apart from the single byte ff inside a string, and that is
        // enough to refuse the whole item.
        QTest::newRow("not utf-8") << bytes("{\"coupleId\":\"\xff\",\"inviteId\":\"i\",\"url\":\"u\"}") << none;
    }
    void link()
    {
        QFETCH(std::optional<QByteArray>, stored);
        QFETCH(std::optional<BoardLink>, expected);
        Fixture f;
        if (stored)
            f.secrets->items.insert(QStringLiteral("boardLink"), *stored);
        QCOMPARE(runTask(f.store.link()), expected);
    }

    // A good link is stored, but reading it fails. Where readToken() passes the status on, link()
    // answers as if there were no link.
    void anUnreadableLinkIsAbsent()
    {
        Fixture f;
        f.secrets->items.insert(QStringLiteral("boardLink"), sampleLink.toJsonBytes());
        f.secrets->failOn(FakeSecretStore::Operation::read, QStringLiteral("boardLink"), 4);
        QCOMPARE(runTask(f.store.link()), std::optional<BoardLink>());
    }

    // The bytes are compared whole, so the order of the keys and the compact form without blanks
    // are fixed as well, though the reader would accept other layouts.
    void theLinkIsWrittenAsAJsonObjectOfThreeKeys()
    {
        Fixture f;
        runTask(f.store.saveLink(sampleLink));
        QCOMPARE(f.secrets->items.value(QStringLiteral("boardLink")),
                 QByteArray("{\"coupleId\":\"k3x9\",\"inviteId\":\"ada~0123456789abcdef\",\"url\":\"https://plinket.example/for/ada?i=ada~0123456789abcdef\"}"));
    }
};

QTEST_GUILESS_MAIN(TestKeychainStore)
#include "tst_keychainstore.moc"
