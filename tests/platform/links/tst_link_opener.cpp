// Handing a link to the desktop's opener: what its ending says, told once, with the link as its one
// argument; an opener still running when patience ends has handed the link on.

#include "platform/links/LinkOpener.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace plinket;

class TestLinkOpener : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;

    // A stand-in for xdg-open: writes its arguments and runs `body`, where `ended` marks its last
    // step and `held` waits until the test lets it go.
    QString opener(const QByteArray &body)
    {
        const QString path = m_dir.filePath(QStringLiteral("opener"));
        QFile::remove(path);
        QFile::remove(m_dir.filePath(QStringLiteral("ended")));
        QFile::remove(m_dir.filePath(QStringLiteral("release")));
        QFile script(path);
        if (!script.open(QIODevice::WriteOnly))
            return {};
        const QByteArray dir = QFile::encodeName(m_dir.path());
        script.write("#!/bin/sh\n"
                     "printf '%s\\n' \"$#\" \"$1\" > '" + dir + "/arguments'\n"
                     "ended() { touch '" + dir + "/ended'; }\n"
                     "held() { until [ -e '" + dir + "/release' ]; do sleep 0.05; done; }\n"
                     + body + "\n");
        script.close();
        script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return path;
    }

private slots:
    void answer_data()
    {
        QTest::addColumn<QByteArray>("body"); // what the opener does; empty: there is no opener
        QTest::addColumn<bool>("opened");
        QTest::newRow("a program took it") << QByteArray("ended; exit 0") << true;
        QTest::newRow("nothing here opens it (xdg-open's 3)") << QByteArray("ended; exit 3") << false;
        QTest::newRow("its program failed (xdg-open's 4)") << QByteArray("ended; exit 4") << false;
        QTest::newRow("killed") << QByteArray("ended; kill -9 $$") << false;
        QTest::newRow("no opener to start") << QByteArray() << false;
        // A mail program in the foreground: answered at the end of patience, and not again when it
        // ends, however it ends.
        QTest::newRow("still running when patience ends") << QByteArray("held; ended; exit 3") << true;
    }
    void answer()
    {
        QFETCH(QByteArray, body);
        QFETCH(bool, opened);
        QVERIFY(m_dir.isValid());
        const QString program = body.isEmpty() ? m_dir.filePath(QStringLiteral("missing")) : opener(body);
        QVERIFY(!program.isEmpty());
        const QUrl url(QStringLiteral("mailto:?subject=plinket&body=hi%20there%0Ahttps%3A%2F%2Fplinket.example%2Ffor%2Fada"));
        QList<bool> answers;
        // Patience long enough for a shell to start and end on a busy machine.
        LinkOpener(program, 1500).open(url, [&answers](bool taken) { answers.append(taken); });
        QTRY_COMPARE_WITH_TIMEOUT(answers.size(), 1, 5000);
        QCOMPARE(answers.constFirst(), opened);
        QFile release(m_dir.filePath(QStringLiteral("release")));
        QVERIFY(release.open(QIODevice::WriteOnly));
        release.close();
        if (!body.isEmpty())
            QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(m_dir.filePath(QStringLiteral("ended"))), 5000);
        QTest::qWait(100); // the ending is heard, and the process let go
        QCOMPARE(answers.size(), 1);
        if (body.isEmpty())
            return;
        QFile arguments(m_dir.filePath(QStringLiteral("arguments")));
        QVERIFY(arguments.open(QIODevice::ReadOnly));
        QCOMPARE(arguments.readAll(), "1\n" + url.toEncoded() + "\n");
    }
};

QTEST_GUILESS_MAIN(TestLinkOpener)
#include "tst_link_opener.moc"
