#pragma once

// The processes of the crash test: a real plinket-room and the partners' crash_client processes,
// each started on folders of the test, killed with SIGKILL and started again. Their logs go to
// files (one per run) so that a pipe never fills and a failure can show what a process said.

#include "core/board/Vocabulary.h"

#include <QByteArrayList>
#include <QProcess>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QUuid>

#include <memory>
#include <optional>

namespace plinket::test {

// One program that the test starts, kills and starts again.
class Child {
public:
    Child(QString name, QString program, QString logFolder);
    ~Child();

    // Starts a new run; `mergeOutput` sends standard output to the log too.
    bool start(const QStringList &arguments, bool mergeOutput);
    // SIGKILL, and waits until the process is gone.
    void kill();
    // SIGSTOP and SIGCONT.
    void freeze();
    void thaw();
    // Ends the run the polite way (SIGTERM, or the end of standard input) and waits for exit 0.
    bool endCleanly(bool closeInput, int ms = 20'000);

    bool isRunning() const { return m_process && m_process->state() != QProcess::NotRunning; }
    QProcess *process() const { return m_process.get(); }
    const QString &name() const { return m_name; }
    int runs() const { return m_runs; }
    QString logPath() const;
    // The last lines of the current run's log.
    QString logTail(int lines = 40) const;
    // Set when a run ended that the test did not end: the process crashed or a sanitizer stopped it.
    const QString &unexpectedEnd() const { return m_unexpectedEnd; }
    // The end of the last run was expected after all.
    void forgetEnd();

private:
    QString m_name;
    QString m_program;
    QString m_logFolder;
    std::unique_ptr<QProcess> m_process;
    int m_runs = 0;
    bool m_ending = false; // the test itself ends this run
    bool m_frozen = false;
    QString m_unexpectedEnd;
};

// The environment of every child: the sanitizers' settings of the suite without the leak check
// (a process killed with SIGKILL reports nothing, and one that exits cleanly at the end still holds
// coroutines it was waiting in), and no weather service beyond this computer.
QProcessEnvironment childEnvironment();

class RoomProcess {
public:
    RoomProcess(const QString &program, const QString &dataFolder, const QString &logFolder);

    // Starts the room on a free port the first time and on the same port afterwards, and waits
    // until it listens.
    bool start();
    Child &child() { return m_child; }
    QUrl origin() const { return m_origin; }

private:
    Child m_child;
    QString m_dataFolder;
    quint16 m_port = 0;
    QUrl m_origin;
};

// A partner's crash_client and what it has reported, over all its runs.
class PartnerProcess {
public:
    PartnerProcess(PartnerID slot, const QString &program, const QString &dataFolder, const QString &logFolder);

    // Starts a run on the room at `origin` with the couple token.
    bool start(const QUrl &origin, const QString &token);
    // Waits until the run has opened its outbox and said so.
    bool waitStarted(int ms = 20'000);
    void send(const QUuid &batchId, const QByteArray &opsJson);
    // Asks and waits for the answer; none when the process did not answer in time.
    std::optional<QByteArray> board(int ms = 10'000);
    std::optional<int> pending(int ms = 10'000);

    PartnerID slot() const { return m_slot; }
    Child &child() { return m_child; }
    bool isStarted() const { return m_started; }
    // Whether the batch is known to be in the outbox on disk (or beyond: acknowledged).
    bool holds(const QUuid &batchId) const { return m_stored.contains(batchId) || m_acked.contains(batchId); }
    // Whether the batch's file is in the outbox folder now (written and renamed into place).
    bool fileInOutbox(const QUuid &batchId) const;
    int welcomes() const { return m_welcomes; }
    const QStringList &errors() const { return m_errors; }

private:
    void write(const QByteArray &line);
    void read();
    void handle(const QByteArray &line);

    PartnerID m_slot;
    Child m_child;
    QString m_dataFolder;
    QByteArray m_buffer;
    bool m_started = false;
    int m_welcomes = 0; // in this run
    QSet<QUuid> m_stored;
    QSet<QUuid> m_acked;
    QStringList m_errors;
    std::optional<QByteArray> m_board;
    std::optional<int> m_pending;
};

} // namespace plinket::test
