// This account's own card from AccountsService, on a bus of the test's own standing in for the
// system bus, and the password database's name and ~/.face when the service is missing.

#include "platform/contacts/accountsservice/AccountsServiceCards.h"

#include "support/PrivateBus.h"

#include <QDBusObjectPath>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <pwd.h>
#include <unistd.h>

using namespace plinket;
using plinket::test::PrivateBus;

namespace {

// Both properties are read straight from the fields, so a test can fill them in after
// registration, as long as it does so before the event loop answers the first read.
class FakeAccountsUser : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Accounts.User")
    Q_PROPERTY(QString RealName MEMBER realName)
    Q_PROPERTY(QString IconFile MEMBER iconFile)
public:
    QString realName;
    QString iconFile;
};

// Whatever id is asked for, the answer is the one user object; the id is kept so that a test can
// check it.
class FakeAccounts : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Accounts")
public:
    explicit FakeAccounts(QDBusConnection bus) : m_bus(std::move(bus))
    {
        // The objects go on the connection before the service name is claimed, so a client that
        // finds the name owned can also reach them.
        m_bus.registerObject(QStringLiteral("/org/freedesktop/Accounts"), this, QDBusConnection::ExportAllSlots);
        m_bus.registerObject(QStringLiteral("/org/freedesktop/Accounts/User4242"), &user,
                             QDBusConnection::ExportAllProperties);
        m_bus.registerService(QStringLiteral("org.freedesktop.Accounts"));
    }
    FakeAccountsUser user;
    QList<qint64> asked;

public Q_SLOTS:
    QDBusObjectPath FindUserById(qint64 id)
    {
        asked.append(id);
        return QDBusObjectPath(QStringLiteral("/org/freedesktop/Accounts/User4242"));
    }

private:
    QDBusConnection m_bus;
};

// Spins the event loop until ready arrives, for at most five seconds. The spy is attached after
// the constructor has run, so this relies on ready coming later, from the event loop. A timeout
// and an account without a card both give nullopt.
std::optional<ContactCard::Card> loaded(AccountsServiceCards &cards)
{
    QSignalSpy ready(&cards, &AccountsServiceCards::ready);
    if (!ready.wait(5000))
        return std::nullopt;
    return cards.meCard();
}

// A failed open ends only this helper: the test is marked failed, but its caller carries on. The
// file is flushed and closed on return, so the bytes can be read at once.
void write(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

} // namespace

class TestContactCards : public QObject {
    Q_OBJECT

    std::unique_ptr<PrivateBus> m_bus;

private slots:
    // A fresh bus for each test function, so no service name is left over from the one before.
    // Where no bus can be started the function is skipped, not failed.
    void init()
    {
        m_bus = std::make_unique<PrivateBus>();
        if (!m_bus->isRunning())
            QSKIP(qPrintable(m_bus->failure()));
    }
    void cleanup() { m_bus.reset(); }

    void theOwnCardComesFromAccountsService()
    {
        PrivateBus &bus = *m_bus;
        QTemporaryDir dir;
        FakeAccounts accounts(bus.connect(QStringLiteral("accounts")));
        accounts.user.realName = QStringLiteral("  Ada Lovelace \n");
        accounts.user.iconFile = dir.filePath(QStringLiteral("icon"));
        write(accounts.user.iconFile, "picture bytes");

        // The directory stands in for the home folder and holds no .face, so the picture bytes can
        // only come through IconFile.
        AccountsServiceCards cards(bus.connect(QStringLiteral("app")), 4242, dir.path());
        QVERIFY(!cards.meCard());
        const std::optional<ContactCard::Card> card = loaded(cards);
        QVERIFY(card);
        QCOMPARE(card->name, QStringLiteral("Ada Lovelace"));
        QCOMPARE(card->imageData, std::optional<QByteArray>("picture bytes"));
        QCOMPARE(accounts.asked, QList<qint64>{4242});

        // No address book: nobody else has a card, and access is this account's own.
        QVERIFY(cards.isAllowed());
        QVERIFY(!cards.card(QStringLiteral("Ada Lovelace")));
        QTest::ignoreMessage(QtInfoMsg, "contacts access granted: true");
        QCOMPARE(QCoro::waitFor(cards.requestAccess()), ContactsAccess::authorized);
    }

    void aMissingPictureLeavesTheNameAlone()
    {
        PrivateBus &bus = *m_bus;
        QTemporaryDir dir;
        FakeAccounts accounts(bus.connect(QStringLiteral("accounts")));
        accounts.user.realName = QStringLiteral("Ada");
        accounts.user.iconFile = dir.filePath(QStringLiteral("gone"));
        AccountsServiceCards cards(bus.connect(QStringLiteral("app")), 4242, dir.path());
        const std::optional<ContactCard::Card> card = loaded(cards);
        QVERIFY(card);
        QCOMPARE(card->name, QStringLiteral("Ada"));
        QCOMPARE(card->imageData, std::nullopt);
    }

    void withoutTheServiceThePasswordDatabaseAndFaceFileServe()
    {
        PrivateBus &bus = *m_bus;
        QTemporaryDir home;
        write(home.filePath(QStringLiteral(".face")), "face bytes");
        const passwd *entry = ::getpwuid(::getuid());
        QVERIFY(entry);
        // Nothing on this bus owns the service name, so the lookup has to fall back. The real user
        // id is needed because the password database must have an entry for it, and the expected
        // name is worked out from that entry since it differs between machines.
        AccountsServiceCards cards(bus.connect(QStringLiteral("app")), ::getuid(), home.path());
        const std::optional<ContactCard::Card> card = loaded(cards);
        QVERIFY(card);
        QCOMPARE(card->name, AccountsServiceCards::fullNameFromGecos(QString::fromLocal8Bit(entry->pw_gecos)));
        QCOMPARE(card->imageData, std::optional<QByteArray>("face bytes"));
    }

    void gecosFullName_data()
    {
        QTest::addColumn<QString>("gecos");
        QTest::addColumn<QString>("name");
        QTest::newRow("plain") << QStringLiteral("Ada Lovelace") << QStringLiteral("Ada Lovelace");
        // The name ends at the first comma, so the room and the number are dropped. The next row
        // has "  Ada  " before its comma, which is trimmed to "Ada".
        QTest::newRow("first field") << QStringLiteral("Ada Lovelace,Room 1,555,") << QStringLiteral("Ada Lovelace");
        QTest::newRow("padded") << QStringLiteral("  Ada  ,x") << QStringLiteral("Ada");
        QTest::newRow("empty") << QString() << QString();
    }

    void gecosFullName()
    {
        QFETCH(QString, gecos);
        QTEST(AccountsServiceCards::fullNameFromGecos(gecos), "name");
    }

    void onlyASaneRegularFileIsAPicture()
    {
        QTemporaryDir dir;
        QCOMPARE(AccountsServiceCards::pictureFrom(dir.path()), std::nullopt);
        QCOMPARE(AccountsServiceCards::pictureFrom(dir.filePath(QStringLiteral("missing"))), std::nullopt);
        write(dir.filePath(QStringLiteral("empty")), {});
        QCOMPARE(AccountsServiceCards::pictureFrom(dir.filePath(QStringLiteral("empty"))), std::nullopt);
        QFile big(dir.filePath(QStringLiteral("big")));
        QVERIFY(big.open(QIODevice::WriteOnly));
        // One byte over the limit. Resizing sets the length without writing any content, and the
        // length alone must be enough to refuse the file.
        QVERIFY(big.resize(AccountsServiceCards::maxPictureBytes + 1));
        big.close();
        QCOMPARE(AccountsServiceCards::pictureFrom(big.fileName()), std::nullopt);
        // A device that yields bytes without end: it has to be refused for not being a regular
        // file, as reading it to the end would never finish.
        QCOMPARE(AccountsServiceCards::pictureFrom(QStringLiteral("/dev/zero")), std::nullopt);
    }
};

QTEST_GUILESS_MAIN(TestContactCards)
#include "tst_contactcards.moc"
