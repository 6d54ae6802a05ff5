#pragma once

// SIGTERM and SIGINT (logout, kill, Ctrl+C) quit the application through its event loop, so that
// aboutToQuit runs and the model shuts down cleanly. The handler only writes one byte to a pipe;
// a socket notifier on the GUI thread reads it and asks the application to quit.

#include <QObject>

class QSocketNotifier;

namespace plinket {

class QuitOnSignals final : public QObject {
    Q_OBJECT
public:
    // Installs the handlers for the life of the object (one object per process).
    explicit QuitOnSignals(QObject *parent = nullptr);
    ~QuitOnSignals() override;

Q_SIGNALS:
    // The signal number that arrived, just before the application is asked to quit.
    void received(int signal);

private:
    void readPipe();

    QSocketNotifier *m_notifier = nullptr;
};

} // namespace plinket
