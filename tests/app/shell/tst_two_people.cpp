// Two people on one computer, end to end: this executable started twice as the program, once for
// each person (own config and data folders), on one X server, one session bus with an unlocked
// keyring and a room the test runs. They pair with a code, each sees the other's edits, an edit
// made while the room is down survives its sender's exit and arrives once both are back, and each
// person's token lies in the keyring under a service of their own.
//
// Each program is worked by a driver inside it that takes one command a line on its standard input
// and answers each with one line on its standard output ("ok [value]" or "failed: why"); the
// program's log is its standard error, whose last lines a failure prints.

#include "app/model/AppModel.h"
#include "app/services/KeychainStore.h"
#include "app/shell/AppController.h"
#include "app/shell/BoardWindow.h"
#include "app/shell/RunApplication.h"
#include "core/board/EnumText.h"
#include "core/sync/CoupleToken.h"
#include "fakes/TaskRunning.h"
#include "platform/keyring/secretservice/SecretServiceStore.h"
#include "server/RoomTestSupport.h"
#include "support/KeyringDaemon.h"
#include "support/XvfbServer.h"

#include <QAbstractButton>
#include <QAction>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QSettings>
#include <QSocketNotifier>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <memory>
#include <unistd.h>

using namespace plinket;
using namespace plinket::test;

namespace {

const char *const personVariable = "PLINKET_TEST_PERSON";

// ---- Inside each program: the driver.

class Driver final : public QObject {
public:
    // How long a command waits for what it needs (a control to show, a value to arrive).
    static constexpr int patience = 30000;

    // A child of the controller, so it goes with the program's parts, before the application.
    explicit Driver(AppController &controller)
        : QObject(&controller)
        , m_controller(controller)
        , m_input(STDIN_FILENO, QSocketNotifier::Read)
    {
        connect(&m_input, &QSocketNotifier::activated, this, &Driver::readInput);
        say(QStringLiteral("ready"));
    }

private:
    static void say(const QString &line)
    {
        std::fputs(qPrintable(line + QLatin1Char('\n')), stdout);
        std::fflush(stdout);
    }

    void readInput()
    {
        char buffer[1024];
        const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (n <= 0) {
            // The test is gone: the program goes too rather than live on unwatched.
            m_input.setEnabled(false);
            m_controller.quit();
            return;
        }
        m_buffer.append(buffer, n);
        for (qsizetype end = m_buffer.indexOf('\n'); end >= 0; end = m_buffer.indexOf('\n')) {
            m_commands.append(QString::fromUtf8(m_buffer.left(end)));
            m_buffer.remove(0, end + 1);
        }
        QTimer::singleShot(0, this, &Driver::runNext);
    }

    // One command at a time: a command waits in a nested loop, where the next may already come in.
    void runNext()
    {
        if (m_busy || m_commands.isEmpty())
            return;
        m_busy = true;
        say(run(m_commands.takeFirst()));
        m_busy = false;
        QTimer::singleShot(0, this, &Driver::runNext);
    }

    QString run(const QString &line)
    {
        // A person brings a window forward to use it: one wholly covered by the other person's
        // shows nothing until then.
        if (auto *board = qobject_cast<BoardWindow *>(window()); board && board->isOutOfSight() && !board->isMinimized()) {
            board->raise();
            board->activateWindow();
            QTest::qWaitFor([board] { return !board->isOutOfSight(); }, 3000);
        }
        const QStringList words = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        const QString verb = words.value(0);
        const QString subject = words.value(1);
        const QString rest = words.mid(2).join(QLatin1Char(' '));
        if (verb == u"click")
            return click(subject);
        if (verb == u"type")
            return type(subject, rest);
        if (verb == u"read")
            return readText(subject);
        if (verb == u"probe")
            return probe(subject);
        if (verb == u"trigger")
            return trigger(subject);
        if (verb == u"wait")
            return waitFor(subject, rest);
        return QStringLiteral("failed: no such command: ") + line;
    }

    QWidget *window() const { return m_controller.window(); }

    // The one shown widget of this name in the board window ("tray/sage": the one named "sage" in
    // the one named "tray"); null with `why` set when there is none or more.
    QWidget *shown(const QString &path, QString *why) const
    {
        QWidget *scope = window();
        for (const QString &name : path.split(QLatin1Char('/'))) {
            QList<QWidget *> found;
            for (QWidget *w : scope->findChildren<QWidget *>(name))
                if (w->isVisible())
                    found << w;
            if (found.size() != 1) {
                *why = found.isEmpty() ? QStringLiteral("no %1 shows").arg(name)
                                       : QStringLiteral("%1 of them named %2 show").arg(found.size()).arg(name);
                return nullptr;
            }
            scope = found.first();
        }
        return scope;
    }

    // What a click on the widget's centre would land on.
    QWidget *hitAt(QWidget *w) const { return window()->childAt(w->mapTo(window(), w->rect().center())); }

    // The shown, enabled widget of this name that a click on its centre would reach; null with
    // `why` set when there is none within the patience (an animation may still cover it).
    QWidget *reachable(const QString &name, QString *why) const
    {
        QWidget *found = nullptr;
        const auto reached = [&] {
            found = shown(name, why);
            if (!found)
                return false;
            if (!found->isEnabled()) {
                *why = name + QStringLiteral(" is disabled");
                return false;
            }
            QWidget *hit = hitAt(found);
            if (hit != found && !found->isAncestorOf(hit)) {
                *why = name + QStringLiteral(" is covered by ") + describe(hit);
                return false;
            }
            return true;
        };
        return QTest::qWaitFor(reached, patience) ? found : nullptr;
    }

    static QString describe(const QWidget *w)
    {
        if (!w)
            return QStringLiteral("nothing");
        QString out = QString::fromLatin1(w->metaObject()->className());
        for (; w; w = w->parentWidget())
            if (!w->objectName().isEmpty())
                return out + QStringLiteral(" in ") + w->objectName();
        return out;
    }

    // Through the window, where the person's click would land: whatever covers the control takes it.
    void clickAt(QWidget *w) const
    {
        QTest::mouseClick(
            window()->windowHandle(), Qt::LeftButton, Qt::NoModifier, w->mapTo(window(), w->rect().center()));
    }

    QString click(const QString &name)
    {
        QString why;
        QWidget *w = reachable(name, &why);
        if (!w)
            return QStringLiteral("failed: ") + why;
        clickAt(w);
        return QStringLiteral("ok");
    }

    // Once the control shows: what a click on it would land on, described.
    QString probe(const QString &name)
    {
        QString why;
        QWidget *w = nullptr;
        if (!QTest::qWaitFor([&] { return (w = shown(name, &why)) != nullptr; }, patience))
            return QStringLiteral("failed: ") + why;
        return QStringLiteral("ok ") + describe(hitAt(w));
    }

    // Clicks the control, then types into it. The keys go to the control itself: two programs on
    // one X server without a window manager cannot both count on the X server's focus.
    QString type(const QString &name, const QString &text)
    {
        QString why;
        QWidget *w = reachable(name, &why);
        if (!w)
            return QStringLiteral("failed: ") + why;
        clickAt(w);
        if (window()->focusWidget() != w)
            return QStringLiteral("failed: a click on %1 did not give it the keyboard").arg(name);
        QTest::keyClicks(w, text);
        if (auto *edit = qobject_cast<QLineEdit *>(w); edit && edit->text() != text)
            return QStringLiteral("failed: %1 reads \"%2\"").arg(name, edit->text());
        return QStringLiteral("ok");
    }

    // The text of a shown label or button, once it has one.
    QString readText(const QString &name)
    {
        QString why;
        QString text;
        const auto readable = [&] {
            QWidget *w = shown(name, &why);
            if (auto *label = qobject_cast<QLabel *>(w))
                text = label->text();
            else if (auto *button = qobject_cast<QAbstractButton *>(w))
                text = button->text();
            else if (w)
                why = name + QStringLiteral(" shows no text");
            return !text.isEmpty();
        };
        if (!QTest::qWaitFor(readable, patience))
            return QStringLiteral("failed: ") + (why.isEmpty() ? name + QStringLiteral(" stays empty") : why);
        return QStringLiteral("ok ") + text;
    }

    // A menu item, as choosing it does, once it is enabled.
    QString trigger(const QString &name)
    {
        QAction *action = window()->findChild<QAction *>(name);
        if (!action)
            return QStringLiteral("failed: no menu item ") + name;
        if (!QTest::qWaitFor([action] { return action->isEnabled(); }, patience))
            return QStringLiteral("failed: the menu item %1 stays disabled").arg(name);
        action->trigger();
        return QStringLiteral("ok");
    }

    // What the program holds now, as text.
    QString value(const QString &what) const
    {
        const AppModel &model = m_controller.model();
        if (what == u"step")
            return model.onboarding() ? toString(*model.onboarding()) : QStringLiteral("none");
        if (what == u"background")
            return toString(model.board().background);
        if (what == u"countdowns") {
            const auto &items = model.board().items;
            return QString::number(std::count_if(items.cbegin(), items.cend(),
                [](const BoardItem &item) { return item.payload.kind() == ItemKind::countdown; }));
        }
        if (what == u"online")
            return model.connection().kind == SyncClient::ConnectionState::Kind::connected ? QStringLiteral("yes")
                                                                                           : QStringLiteral("no");
        if (what == u"draft")
            return QString::number(model.editor()->draftOps().size());
        if (what == u"queued")
            return model.lastSendQueued() ? QStringLiteral("yes") : QStringLiteral("no");
        if (what == u"pending")
            return QString::number(model.pendingBatches());
        if (what == u"partner")
            return model.partnerDisplayName();
        return {};
    }

    QString waitFor(const QString &what, const QString &expected)
    {
        static const QStringList known { QStringLiteral("step"), QStringLiteral("background"),
            QStringLiteral("countdowns"), QStringLiteral("online"), QStringLiteral("draft"), QStringLiteral("queued"),
            QStringLiteral("pending"), QStringLiteral("partner") };
        if (!known.contains(what))
            return QStringLiteral("failed: nothing to wait for called ") + what;
        if (!QTest::qWaitFor([&] { return value(what) == expected; }, patience))
            return QStringLiteral("failed: %1 is still \"%2\"").arg(what, value(what));
        return QStringLiteral("ok");
    }

    AppController &m_controller;
    QSocketNotifier m_input;
    QByteArray m_buffer;
    QStringList m_commands;
    bool m_busy = false;
};

// ---- In the test: each person's program.

class Person {
public:
    explicit Person(QString name)
        : m_name(std::move(name))
    {
    }
    ~Person() { end(); }
    Person(const Person &) = delete;
    Person &operator=(const Person &) = delete;

    const QString &name() const { return m_name; }
    QProcess *process() const { return m_process.get(); }

    // Starts the program as this person; true once its driver is ready.
    bool start(const QProcessEnvironment &environment)
    {
        if (m_process)
            m_log << QStringLiteral("---- started again");
        m_answers.clear();
        m_out.clear();
        m_err.clear();
        m_process = std::make_unique<QProcess>();
        m_process->setProcessEnvironment(environment);
        QObject::connect(m_process.get(), &QProcess::readyReadStandardOutput, [this] { take(); });
        QObject::connect(m_process.get(), &QProcess::readyReadStandardError, [this] { keepLog(); });
        m_process->start(QCoreApplication::applicationFilePath(), {});
        return m_process->waitForStarted(10000) && answer(60000) == u"ready";
    }

    // Sends one command and waits for its answer; a "failed: …" line when none comes.
    QString ask(const QString &command, int ms = Driver::patience + 10000)
    {
        if (!m_process || m_process->state() != QProcess::Running)
            return QStringLiteral("failed: the program is not running");
        m_process->write((command + QLatin1Char('\n')).toUtf8());
        return answer(ms);
    }

    // SIGTERM, as logging out sends it; the exit code, or -1 when it did not end within `ms` or
    // crashed.
    int terminate(int ms = 20000)
    {
        ::kill(pid_t(m_process->processId()), SIGTERM);
        if (!ended(ms))
            return -1;
        keepLog();
        return m_process->exitStatus() == QProcess::NormalExit ? m_process->exitCode() : -1;
    }

    // Closes its input, on which the driver quits the program as its Quit command does; the exit
    // code, or -1 when it did not end within `ms` or crashed.
    int quit(int ms = 20000)
    {
        if (!m_process)
            return -1;
        m_process->closeWriteChannel();
        if (!ended(ms))
            return -1;
        keepLog();
        return m_process->exitStatus() == QProcess::NormalExit ? m_process->exitCode() : -1;
    }

    // Makes sure the program is gone.
    void end()
    {
        if (!m_process || m_process->state() == QProcess::NotRunning)
            return;
        if (quit(10000) == -1 && m_process->state() != QProcess::NotRunning) {
            m_process->kill();
            m_process->waitForFinished(5000);
        }
    }

    // Whether the program's log so far has a line with this text.
    bool logged(const QString &text) const
    {
        return std::any_of(m_log.cbegin(), m_log.cend(), [&](const QString &line) { return line.contains(text); });
    }

    QString logTail(int lines = 120) const
    {
        return m_log.mid(std::max<qsizetype>(0, m_log.size() - lines)).join(QLatin1Char('\n'));
    }

private:
    // The test's room lives on this thread: it goes on answering while the program ends.
    bool ended(int ms)
    {
        return QTest::qWaitFor([this] { return m_process->state() == QProcess::NotRunning; }, ms);
    }

    QString answer(int ms)
    {
        // What ends the wait is read below.
        (void)QTest::qWaitFor([this] { return !m_answers.isEmpty() || m_process->state() != QProcess::Running; }, ms);
        if (!m_answers.isEmpty())
            return m_answers.takeFirst();
        if (m_process->state() != QProcess::Running)
            return QStringLiteral("failed: the program ended (exit code %1)").arg(m_process->exitCode());
        return QStringLiteral("failed: no answer within %1 s").arg(ms / 1000);
    }

    void take()
    {
        m_out += m_process->readAllStandardOutput();
        for (qsizetype end = m_out.indexOf('\n'); end >= 0; end = m_out.indexOf('\n')) {
            const QString line = QString::fromUtf8(m_out.left(end));
            m_out.remove(0, end + 1);
            // Anything else a library printed there belongs to the log.
            if (line == u"ready" || line == u"ok" || line.startsWith(u"ok ") || line.startsWith(u"failed: "))
                m_answers << line;
            else
                m_log << line;
        }
    }

    void keepLog()
    {
        m_err += m_process->readAllStandardError();
        for (qsizetype end = m_err.indexOf('\n'); end >= 0; end = m_err.indexOf('\n')) {
            m_log << QString::fromUtf8(m_err.left(end));
            m_err.remove(0, end + 1);
        }
        if (m_log.size() > 2000)
            m_log.remove(0, m_log.size() - 1000);
    }

    QString m_name;
    std::unique_ptr<QProcess> m_process;
    QByteArray m_out;
    QByteArray m_err;
    QStringList m_answers;
    QStringList m_log;
};

// The answer's value after "ok ".
QString valueOf(const QString &answer)
{
    return answer.mid(3);
}

} // namespace

// Fails the test function unless the person's driver carried the command out.
#define ASK(person, command)                                                                                           \
    do {                                                                                                               \
        const QString answer_ = (person).ask(command);                                                                 \
        QVERIFY2(answer_.startsWith(u"ok"),                                                                            \
            qPrintable((person).name() + QStringLiteral(": ") + (command) + QStringLiteral(": ") + answer_));          \
    } while (false)

class TestTwoPeople : public QObject {
    Q_OBJECT

private:
    QTemporaryDir m_home;
    XvfbServer m_display;
    KeyringSession m_session;
    std::unique_ptr<RoomFixture> m_room;
    Person m_a { QStringLiteral("a") };
    Person m_b { QStringLiteral("b") };
    // What the earlier steps left, for the later ones.
    bool m_paired = false;
    bool m_editing = false;

    QString folder(const Person &person, const QString &kind) const
    {
        return m_home.filePath(person.name() + QLatin1Char('/') + kind);
    }

    QProcessEnvironment environment(const Person &person) const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QString::fromLatin1(personVariable), person.name());
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), folder(person, QStringLiteral("config")));
        env.insert(QStringLiteral("XDG_DATA_HOME"), folder(person, QStringLiteral("data")));
        env.insert(QStringLiteral("XDG_CACHE_HOME"), folder(person, QStringLiteral("cache")));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        env.insert(
            QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"), QStringLiteral("unix:path=") + m_home.filePath("no-system-bus"));
        env.remove(QStringLiteral("XDG_CURRENT_DESKTOP"));
        env.remove(QStringLiteral("WAYLAND_DISPLAY"));
        env.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("com.vellumworks.plinket.*=true"));
        // Tasks still waiting when a program quits are left to the process's end. The program loads
        // the note's page ahead, and the web engine's own prebuilt code frees some objects through a
        // base of another size; the sanitizer looks at our code, not at the engine's.
        env.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("detect_leaks=0:new_delete_type_mismatch=0"));
        return env;
    }

    QString startFailure(const Person &person) const
    {
        return person.name() + QStringLiteral("'s program did not come up:\n") + person.logTail();
    }

    KeychainStore::ReadResult storedToken(const QString &service)
    {
        const KeychainStore store(std::make_shared<SecretServiceStore>(service, std::chrono::seconds(20)));
        return runTask(store.readToken(), 30000);
    }

    QString serviceOf(const Person &person) const
    {
        return KeychainStore::serviceFor(folder(person, QStringLiteral("data")) + QStringLiteral("/Plinket"),
            m_home.filePath(QStringLiteral(".local/share/Plinket")));
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_home.isValid());
        if (const QString failure = m_display.start(QStringLiteral("1920x1080x24")); !failure.isEmpty())
            QSKIP(qPrintable(failure));
        // One home, bus and keyring for the whole desktop; the people's own folders are inside.
        const KeyringSession::Started session = m_session.start(m_home.path());
        if (session.outcome == KeyringSession::Outcome::missing)
            QSKIP(qPrintable(session.why));
        QVERIFY2(session.outcome == KeyringSession::Outcome::ready, qPrintable(session.why));

        m_room = std::make_unique<RoomFixture>();
        // The apps judge the room's codes by their own clocks: a code minted at the fixture's
        // fixed moment would look long expired to them.
        m_room->clock().advance(QDateTime::currentMSecsSinceEpoch() - m_room->clock().now());

        for (Person *person : { &m_a, &m_b }) {
            QVERIFY(QDir().mkpath(folder(*person, QStringLiteral("config/vellumworks"))));
            QSettings settings(
                folder(*person, QStringLiteral("config/vellumworks/plinket.conf")), QSettings::IniFormat);
            settings.setValue(QStringLiteral("serverURL"), m_room->url().toString());
            // Two boards behind the same icons would stand on each other.
            settings.setValue(QStringLiteral("showsBoardOnDesktop"), false);
        }
        for (Person *person : { &m_a, &m_b })
            QVERIFY2(person->start(environment(*person)), qPrintable(startFailure(*person)));
    }

    void cleanup()
    {
        if (!QTest::currentTestFailed())
            return;
        for (const Person *person : { &m_a, &m_b })
            qWarning().noquote() << person->name() + QStringLiteral("'s last log lines:\n") + person->logTail();
    }

    void cleanupTestCase()
    {
        m_a.end();
        m_b.end();
        m_room.reset();
        m_session.keyring().stop();
        m_display.stop();
    }

    // One X server, one set of keys: the second program finds them held and says so.
    void theQuickNoteKeysStayWithTheFirst()
    {
        const QString held = QStringLiteral("another program holds");
        QTRY_VERIFY2_WITH_TIMEOUT(m_b.logged(held), qPrintable(m_b.logTail()), 10000);
        QVERIFY2(!m_a.logged(held), qPrintable(m_a.logTail()));
    }

    void pairWithTheirCode()
    {
        ASK(m_a, "type nameField ada");
        ASK(m_a, "click primaryButton");
        ASK(m_a, "wait step bringThemOver");
        ASK(m_a, "click codeOpener");
        const QString shown = m_a.ask(QStringLiteral("read codeLabel"));
        QVERIFY2(shown.startsWith(u"ok "), qPrintable(shown));
        const QString code = valueOf(shown).remove(QLatin1Char(' '));
        QVERIFY2(code.size() == 6, qPrintable(shown));

        ASK(m_b, "type nameField bo");
        ASK(m_b, "click joinButton");
        ASK(m_b, QStringLiteral("type codeBoxes ") + code);
        ASK(m_b, "wait step welcome");
        ASK(m_a, "wait step makeItYours");
        ASK(m_b, "wait partner ada");
        ASK(m_a, "wait partner bo");

        // Until its steps end, the dimming takes every click meant for the editor.
        const QString early = m_b.ask(QStringLiteral("probe widgetTray/countdown"));
        QVERIFY2(early == u"ok plinket::OnboardingOverlay in onboarding", qPrintable(early));

        ASK(m_b, "click makeItYoursButton");
        ASK(m_b, "wait step makeItYours");
        ASK(m_b, "click doneButton");
        ASK(m_b, "wait step none");
        ASK(m_a, "click doneButton");
        ASK(m_a, "wait step none");
        m_paired = true;
    }

    void editsReachTheOther()
    {
        if (!m_paired)
            QSKIP("the two did not pair");
        ASK(m_a, "click widgetTray/sage");
        ASK(m_a, "wait draft 1");
        ASK(m_a, "trigger send");
        ASK(m_b, "wait background sage");

        ASK(m_b, "click widgetTray/countdown");
        ASK(m_b, "wait draft 1");
        ASK(m_b, "trigger send");
        ASK(m_a, "wait countdowns 1");
        ASK(m_b, "wait countdowns 1");
        m_editing = true;
    }

    void anEditWaitsForTheRoomAndOutlivesItsSender()
    {
        if (!m_editing)
            QSKIP("the two did not share edits");
        ASK(m_a, "wait online yes");
        ASK(m_b, "wait online yes");
        m_room->stop();
        ASK(m_a, "wait online no");
        ASK(m_a, "click widgetTray/oak");
        ASK(m_a, "wait draft 1");
        ASK(m_a, "trigger send");
        ASK(m_a, "wait queued yes");
        ASK(m_a, "wait pending 1");
        QCOMPARE(m_a.terminate(), 0);

        m_room->start();
        QVERIFY2(m_a.start(environment(m_a)), qPrintable(startFailure(m_a)));
        // Oak's window belongs to the butter background.
        ASK(m_b, "wait background butter");
        ASK(m_a, "wait pending 0");
        ASK(m_a, "wait background butter");
        ASK(m_a, "wait countdowns 1");
    }

    // After all that, each program ends as its Quit command ends it.
    void bothQuitCleanly()
    {
        for (Person *person : { &m_a, &m_b })
            QVERIFY2(person->quit() == 0, qPrintable(person->name() + QStringLiteral(": ") + person->logTail()));
    }

    void eachPersonKeepsTheirOwnToken()
    {
        if (!m_paired)
            QSKIP("the two did not pair");
        const QString serviceA = serviceOf(m_a);
        const QString serviceB = serviceOf(m_b);
        QVERIFY(serviceA != serviceB);
        const KeychainStore::ReadResult a = storedToken(serviceA);
        const KeychainStore::ReadResult b = storedToken(serviceB);
        QVERIFY2(std::holds_alternative<KeychainStore::Found>(a), qPrintable(QDebug::toString(a)));
        QVERIFY2(std::holds_alternative<KeychainStore::Found>(b), qPrintable(QDebug::toString(b)));
        const CoupleToken tokenA(std::get<KeychainStore::Found>(a).token);
        const CoupleToken tokenB(std::get<KeychainStore::Found>(b).token);
        QCOMPARE(tokenA.coupleId(), tokenB.coupleId());
        QCOMPARE(toString(tokenA.partner()), QStringLiteral("a"));
        QCOMPARE(toString(tokenB.partner()), QStringLiteral("b"));
        QVERIFY(tokenA.secret() != tokenB.secret());
        // Neither wrote under the default folder's service.
        QCOMPARE(storedToken(KeychainStore::service), KeychainStore::ReadResult(KeychainStore::Empty {}));
    }
};

int main(int argc, char **argv)
{
    // Started by the test as one of the two people: the program itself, without arguments (they
    // would be links), worked by the driver.
    if (qEnvironmentVariableIsSet(personVariable)) {
        char *programOnly[] = { argv[0], nullptr };
        return runApplication(1, programOnly, [](AppController &controller) { new Driver(controller); });
    }
    QCoreApplication app(argc, argv);
    TestTwoPeople test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_two_people.moc"
