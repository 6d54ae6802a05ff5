/*
 * Runs the programs of the crash test and turns their output into state that the test can wait on.
 * Child owns one QProcess per run and tells ends the test asked for from ends that came by
 * themselves. RoomProcess learns its address by polling the log, while PartnerProcess writes
 * commands to standard input and collects the replies line by line. Replies arrive through Qt
 * signals, so the waiting methods run the event loop until an answer comes, the process ends or
 * time runs out.
 */
#include "CrashProcesses.h"

#include "core/board/Wire.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTest>

#include <csignal>

namespace plinket::test {

Child::Child(QString name, QString program, QString logFolder)
    : m_name(std::move(name))
    , m_program(std::move(program))
    , m_logFolder(std::move(logFolder))
{
}

// Leaving a test early, for example after a failed check, must not leave a process running.
// SIGKILL also ends a frozen one.
Child::~Child()
{
    if (isRunning()) {
        m_ending = true;
        kill();
    }
}

QString Child::logPath() const
{
    return QDir(m_logFolder).filePath(QStringLiteral("%1-%2.log").arg(m_name).arg(m_runs));
}

bool Child::start(const QStringList &arguments, bool mergeOutput)
{
    // Counted before logPath() is used below, so each run writes to a file of its own: room-1.log,
    // then room-2.log.
    ++m_runs;
    m_ending = false;
    m_frozen = false;
    m_process = std::make_unique<QProcess>();
    m_process->setProcessEnvironment(childEnvironment());
    if (mergeOutput) {
        m_process->setProcessChannelMode(QProcess::MergedChannels);
        m_process->setStandardOutputFile(logPath());
    } else {
        // Standard output stays a pipe here, since the owner reads reports from it; only standard
        // error goes to the log.
        m_process->setStandardErrorFile(logPath());
    }
    QProcess *process = m_process.get();
    QObject::connect(process, &QProcess::finished, process, [this, process](int code, QProcess::ExitStatus status) {
        // An end is reported only if the test did not cause it and it belongs to the current run.
        // Replacing m_process destroys the previous QProcess, which may still signal its end at
        // that moment, and the pointer comparison drops that.
        if (m_ending || process != m_process.get())
            return;
        m_unexpectedEnd = QStringLiteral("%1 (run %2) ended by itself: %3 %4\n%5")
                              .arg(m_name)
                              .arg(m_runs)
                              .arg(status == QProcess::CrashExit ? QStringLiteral("crashed, signal") : QStringLiteral("exit code"))
                              .arg(code)
                              .arg(logTail());
    });
    m_process->start(m_program, arguments);
    return m_process->waitForStarted(10'000);
}

void Child::kill()
{
    if (!isRunning())
        return;
    // Set before the signal is sent, because finished is emitted from inside waitForFinished() and
    // the handler would otherwise record a crash.
    m_ending = true;
    ::kill(pid_t(m_process->processId()), SIGKILL);
    m_process->waitForFinished(10'000);
    m_frozen = false;
}

void Child::freeze()
{
    if (isRunning() && !m_frozen) {
        ::kill(pid_t(m_process->processId()), SIGSTOP);
        // QProcess still reports a stopped process as running, so this flag is the only record of
        // it.
        m_frozen = true;
    }
}

void Child::thaw()
{
    if (isRunning() && m_frozen) {
        ::kill(pid_t(m_process->processId()), SIGCONT);
        m_frozen = false;
    }
}

bool Child::endCleanly(bool closeInput, int ms)
{
    // A run that is already over counts as a failure, so an earlier crash cannot pass for a clean
    // end.
    if (!isRunning())
        return false;
    // A stopped process acts on neither SIGTERM nor the end of its input, so without this the wait
    // would run its full time and end in a kill.
    thaw();
    m_ending = true;
    if (closeInput)
        m_process->closeWriteChannel();
    else
        m_process->terminate();
    if (!m_process->waitForFinished(ms)) {
        kill();
        return false;
    }
    return m_process->exitStatus() == QProcess::NormalExit && m_process->exitCode() == 0;
}

void Child::forgetEnd()
{
    m_unexpectedEnd.clear();
}

QString Child::logTail(int lines) const
{
    QFile file(logPath());
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QStringList all = QString::fromUtf8(file.readAll()).split(u'\n');
    // A final newline yields an empty last element that counts too: 100 lines split into 101
    // elements, and a tail of 40 starts at index 61 and shows 39 lines of text.
    return all.mid(std::max<qsizetype>(0, all.size() - lines)).join(u'\n');
}

QProcessEnvironment childEnvironment()
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    QString asan = env.value(QStringLiteral("ASAN_OPTIONS"));
    // An inherited setting is cut out before the new one is appended: "a=1:detect_leaks=1:b=2"
    // becomes "a=1:b=2" and then "a=1:b=2:detect_leaks=0".
    asan.remove(QRegularExpression(QStringLiteral("(^|:)detect_leaks=[^:]*")));
    env.insert(QStringLiteral("ASAN_OPTIONS"), asan.isEmpty() ? QStringLiteral("detect_leaks=0") : asan + QStringLiteral(":detect_leaks=0"));
    env.insert(QStringLiteral("PLINKET_ROOM_WEATHER_URL"), QStringLiteral("http://127.0.0.1:9/v1/forecast"));
    return env;
}

RoomProcess::RoomProcess(const QString &program, const QString &dataFolder, const QString &logFolder)
    : m_child(QStringLiteral("room"), program, logFolder)
    , m_dataFolder(dataFolder)
{
}

bool RoomProcess::start()
{
    // The port may be held for a moment by someone else's connection after the room died (it is
    // from the range the system hands out for outgoing connections): a few tries.
    for (int attempt = 0; attempt < 5; ++attempt) {
        if (attempt > 0)
            QTest::qWait(300);
        // m_port is 0 until the room has listened once, which lets the system choose. Later starts
        // pass the port kept from then, so partners find the room at the same address.
        if (!m_child.start({QStringLiteral("--port"), QString::number(m_port), QStringLiteral("--data"), m_dataFolder}, true))
            return false;
        const QRegularExpression listening(QStringLiteral("listening on (http://[^\\s\"]+)"));
        QFile log(m_child.logPath());
        bool listens = false;
        const bool settled = QTest::qWaitFor(
            [&] {
                if (!log.isOpen() && !log.open(QIODevice::ReadOnly))
                    return false;
                // The log grows while it is polled, so each poll reads it again from the start.
                // Polling also stops when the process ends, to avoid sitting out the full 20
                // seconds.
                log.seek(0);
                const auto match = listening.match(QString::fromUtf8(log.readAll()));
                if (match.hasMatch())
                    m_origin = QUrl(match.captured(1));
                listens = match.hasMatch();
                return listens || !m_child.isRunning();
            },
            20'000);
        if (listens) {
            m_port = quint16(m_origin.port());
            return true;
        }
        // Only a port that is taken is worth another try. A room that is still silent after the
        // time limit, or that ended for another reason, fails at once and keeps its recorded end.
        if (!settled || !m_child.logTail().contains(QStringLiteral("cannot listen on")))
            return false;
        // The failed attempt ended by itself and was recorded as unexpected; left in place, it
        // would fail the test even if the next attempt succeeds.
        m_child.forgetEnd();
    }
    return false;
}

PartnerProcess::PartnerProcess(PartnerID slot, const QString &program, const QString &dataFolder, const QString &logFolder)
    : m_slot(slot)
    , m_child(QStringLiteral("partner-") + toString(slot), program, logFolder)
    , m_dataFolder(dataFolder)
{
}

bool PartnerProcess::start(const QUrl &origin, const QString &token)
{
    // What belongs to one connection or run is reset, while m_stored, m_acked and m_errors carry
    // on, so a batch stored before a kill still counts after the restart.
    m_buffer.clear();
    m_started = false;
    m_welcomes = 0;
    m_board.reset();
    m_pending.reset();
    if (!m_child.start({m_dataFolder, origin.toString(), token, QStringLiteral("device-") + toString(m_slot)}, false))
        return false;
    // Each run has a new QProcess, so the signal is connected again every time; the old connection
    // went with the old object.
    QObject::connect(m_child.process(), &QProcess::readyReadStandardOutput, m_child.process(), [this] { read(); });
    return true;
}

bool PartnerProcess::waitStarted(int ms)
{
    // The wait also ends when the process dies, so m_started is checked once more to tell the two
    // apart.
    return QTest::qWaitFor([this] { return m_started || !m_child.isRunning(); }, ms) && m_started;
}

void PartnerProcess::write(const QByteArray &line)
{
    if (!m_child.isRunning())
        return;
    m_child.process()->write(line + '\n');
    // Pushes the line into the pipe now; otherwise it would sit in QProcess's buffer until the
    // event loop next runs, and a kill() right after would lose it.
    m_child.process()->waitForBytesWritten(5'000);
}

void PartnerProcess::send(const QUuid &batchId, const QByteArray &opsJson)
{
    write("send " + QByteArray::fromStdString(Wire::uuidText(batchId)) + ' ' + opsJson);
}

std::optional<QByteArray> PartnerProcess::board(int ms)
{
    // Cleared first, so that an answer to an earlier question is not taken for this one.
    m_board.reset();
    write("board");
    [[maybe_unused]] const bool answered = QTest::qWaitFor([this] { return m_board.has_value() || !m_child.isRunning(); }, ms);
    return m_board;
}

std::optional<int> PartnerProcess::pending(int ms)
{
    m_pending.reset();
    write("pending");
    [[maybe_unused]] const bool answered = QTest::qWaitFor([this] { return m_pending.has_value() || !m_child.isRunning(); }, ms);
    return m_pending;
}

bool PartnerProcess::fileInOutbox(const QUuid &batchId) const
{
    // Looks at the disk and not at the reports, so it also works after a kill that came before
    // "stored" could be printed.
    const QString suffix = QStringLiteral("-%1.json").arg(QString::fromStdString(Wire::uuidText(batchId)));
    const QStringList names = QDir(QDir(m_dataFolder).filePath(QStringLiteral("outbox"))).entryList(QDir::Files);
    return std::any_of(names.begin(), names.end(), [&](const QString &name) { return name.endsWith(suffix); });
}

void PartnerProcess::read()
{
    if (!m_child.process())
        return;
    m_buffer += m_child.process()->readAllStandardOutput();
    // Output arrives in arbitrary pieces. From "welcome\nboa" the first line is handled and "boa"
    // stays in m_buffer until the rest of that line arrives.
    for (qsizetype end; (end = m_buffer.indexOf('\n')) >= 0;) {
        const QByteArray line = m_buffer.left(end);
        m_buffer.remove(0, end + 1);
        handle(line);
    }
}

void PartnerProcess::handle(const QByteArray &line)
{
    const qsizetype space = line.indexOf(' ');
    const QByteArray verb = space < 0 ? line : line.left(space);
    const QByteArray rest = space < 0 ? QByteArray() : line.mid(space + 1);
    // A UUID in text form is 36 characters long, so anything after it is ignored; an unreadable
    // one becomes the null id.
    const auto id = [&] { return Wire::parseUuid(rest.left(36).toStdString()).value_or(QUuid()); };
    if (verb == "started") {
        // What the outbox holds from earlier runs is on disk: those batches are as good as stored.
        for (const QByteArray &text : rest.split(' '))
            if (const auto batch = Wire::parseUuid(text.toStdString()))
                m_stored.insert(*batch);
        m_started = true;
    } else if (verb == "stored") {
        m_stored.insert(id());
    } else if (verb == "unstored") {
        m_errors.append(QString::fromUtf8(line));
    } else if (verb == "acked") {
        m_acked.insert(id());
    } else if (verb == "welcome") {
        ++m_welcomes;
    } else if (verb == "relayed") {
        // What the partner's batches did shows on the board read at the end.
    } else if (verb == "error") {
        m_errors.append(QString::fromUtf8(line));
    } else if (verb == "board") {
        m_board = rest;
    } else if (verb == "pending") {
        m_pending = rest.toInt();
    } else {
        // An unknown verb is kept as an error, so a report added to the client but not handled
        // here shows up in the test.
        m_errors.append(QStringLiteral("unexpected report: ") + QString::fromUtf8(line));
    }
}

} // namespace plinket::test
