#pragma once

// SIGTERM and SIGINT (logout, kill, Ctrl+C) end the application through the same shut-down as its
// Quit command, on the GUI thread. The handler only writes one byte to a pipe; a socket notifier
// on the GUI thread reads it and runs the quit.

#include <QObject>

#include <functional>

class QSocketNotifier;

namespace plinket {

class QuitOnSignals final : public QObject {
    Q_OBJECT
public:
    // Installs the handlers for the life of the object (one object per process). `quit` runs on
    // each signal; empty: QCoreApplication::exit(0).
    explicit QuitOnSignals(std::function<void()> quit, QObject *parent = nullptr);
    ~QuitOnSignals() override;

Q_SIGNALS:
    // The signal number that arrived, just before the quit runs.
    void received(int signal);

private:
    void readPipe();

    std::function<void()> m_quit;
    QSocketNotifier *m_notifier = nullptr;
};

} // namespace plinket
