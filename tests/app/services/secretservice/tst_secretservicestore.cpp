// The secret store against a real Secret Service (gnome-keyring) on a private bus, with a fresh
// home folder: round trips, replacing, deleting, and a locked keyring that must never read as
// "no token".

#include "fakes/TaskRunning.h"
#include "app/services/KeychainStore.h"
#include "platform/keyring/secretservice/SecretServiceStore.h"
#include "support/KeyringDaemon.h"

#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace plinket;
using namespace plinket::test;

namespace {

// Kept as one constant because the file search below looks for these exact bytes.
const QString token = QStringLiteral("pk1.k3x9.a.Zq7Wv1s3cr3tTh4tMustN0tLeak");
const KeychainStore::BoardLink boardLink{QStringLiteral("k3x9"), QStringLiteral("ada~0123456789abcdef"),
                                         QStringLiteral("https://plinket.example/for/ada?i=ada~0123456789abcdef")};

} // namespace

// The tests run in the order they are declared and share one store and one daemon, so each starts
// from what the one before left behind. A test that needs an unlocked keyring belongs before the
// one that restarts it locked.
class TestSecretServiceStore : public QObject {
    Q_OBJECT

private:
    // Declared first and so removed last, after the store and the session that work inside this
    // folder.
    QTemporaryDir m_home;
    KeyringSession m_session;
    KeyringDaemon &m_keyring = m_session.keyring();
    // Empty until initTestCase has a running session, since the store is to meet the private bus
    // and not the one of the user's desktop.
    std::optional<KeychainStore> m_store;

private slots:
    void initTestCase()
    {
        QVERIFY(m_home.isValid());
        // Everything the store, libsecret and the daemon might touch lives in the fresh home.
        const KeyringSession::Started session = m_session.start(m_home.path());
        // A session that is missing skips the whole class. Any other outcome except ready is a
        // failure, so a broken setup does not pass for an absent one.
        if (session.outcome == KeyringSession::Outcome::missing)
            QSKIP(qPrintable(session.why));
        QVERIFY2(session.outcome == KeyringSession::Outcome::ready, qPrintable(session.why));
        m_store.emplace(std::make_shared<SecretServiceStore>(KeychainStore::service, std::chrono::seconds(20)));
    }

    void cleanupTestCase()
    {
        // The store is let go while its daemon still runs, and only then is the daemon stopped.
        m_store.reset();
        QVERIFY(m_keyring.stop());
    }

    void roundTripAndReplace()
    {
        // A new home holds no token, and with the keyring open that reads as Empty, not as a
        // failure.
        QCOMPARE(runTask(m_store->readToken(), 30000), KeychainStore::ReadResult(KeychainStore::Empty{}));
        // The first value shares no full text with the second, so finding exactly the second shows
        // that saving replaced the old entry.
        runTask(m_store->saveToken(QStringLiteral("pk1.old.b.x\n")), 30000);
        runTask(m_store->saveToken(token), 30000);
        QCOMPARE(runTask(m_store->readToken(), 30000), KeychainStore::ReadResult(KeychainStore::Found{token}));
        runTask(m_store->saveLink(boardLink), 30000);
        QCOMPARE(runTask(m_store->link(), 30000), std::optional(boardLink));
    }

    void deletingTheTokenLeavesTheLink()
    {
        // Relies on the link saved by the test before. The token and the link must be separate
        // entries, or deleting one would take the other with it.
        runTask(m_store->deleteToken(), 30000);
        QCOMPARE(runTask(m_store->readToken(), 30000), KeychainStore::ReadResult(KeychainStore::Empty{}));
        QCOMPARE(runTask(m_store->link(), 30000), std::optional(boardLink));
    }

    void noFileHoldsTheSecretsInTheClear()
    {
        // The token was deleted by the test before. It has to be stored again here, or the search
        // would prove nothing about it; the link is still there from the first test.
        runTask(m_store->saveToken(token), 30000);
        // The Hidden flag is needed because the walk would otherwise pass over dot files and the
        // folders whose names begin with a dot.
        QDirIterator files(m_home.path(), QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
        int seen = 0;
        while (files.hasNext()) {
            QFile file(files.next());
            // What cannot be opened as a file is left out and not counted. The final check on the
            // count makes sure that at least one file was really read.
            if (!file.open(QIODevice::ReadOnly))
                continue;
            ++seen;
            const QByteArray content = file.readAll();
            QVERIFY2(!content.contains(token.toUtf8()), qPrintable(file.fileName()));
            QVERIFY2(!content.contains(boardLink.inviteId.toUtf8()), qPrintable(file.fileName()));
        }
        QVERIFY2(seen > 0, "the keyring wrote no file at all");
    }

    void aLockedKeyringFailsAndNeverReadsAsEmpty()
    {
        // The daemon comes back locked with the token from the earlier tests in its keyring. An
        // answer of Empty would therefore be wrong, and a caller would take it for a missing
        // token.
        QVERIFY(m_keyring.stop());
        const QString failure = m_keyring.start(KeyringDaemon::Keyring::locked);
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        const KeychainStore::ReadResult read = runTask(m_store->readToken(), 30000);
        QVERIFY2(std::holds_alternative<KeychainStore::Failed>(read), qPrintable(QDebug::toString(read)));
        // The failure has to carry a status other than zero, and so does the error thrown by the
        // save below.
        QVERIFY(std::get<KeychainStore::Failed>(read).status != 0);
        try {
            runTask(m_store->saveToken(QStringLiteral("pk1.new.a.y")), 30000);
            QFAIL("saveToken did not throw");
        } catch (const KeychainError &e) {
            QVERIFY(e.status() != 0);
            QVERIFY(e.message().startsWith(QStringLiteral("Keychain error ")));
        }
    }

    // Nothing can be stored before the login keyring exists, so "not found" is the truth then.
    void noKeyringYetReadsAsEmpty()
    {
        QVERIFY(m_keyring.stop());
        // This folder lives only as long as the function, so the daemon is stopped before the end.
        // cleanupTestCase then calls stop() once more and expects true from a daemon that is
        // already down.
        QTemporaryDir otherHome;
        const QString failure = m_keyring.start(KeyringDaemon::Keyring::locked, otherHome.path());
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        QCOMPARE(runTask(m_store->readToken(), 30000), KeychainStore::ReadResult(KeychainStore::Empty{}));
        QVERIFY(m_keyring.stop());
    }
};

QTEST_GUILESS_MAIN(TestSecretServiceStore)
#include "tst_secretservicestore.moc"
