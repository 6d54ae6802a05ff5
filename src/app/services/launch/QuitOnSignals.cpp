/*
 * Carries a termination signal out of its handler and into the event loop over a socket pair that
 * is global to the process. The handler writes the signal's number to end 0; the notifier on end 1
 * then has readPipe announce it and run the quit. The pair is made before the handlers are
 * installed and closed after they are removed.
 */
#include "app/services/launch/QuitOnSignals.h"

#include <QCoreApplication>
#include <QLoggingCategory>
#include <QSocketNotifier>

#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace plinket {

namespace {
Q_LOGGING_CATEGORY(lcSignals, "com.vellumworks.plinket.app")

int signalPipe[2] = {-1, -1};

void onSignal(int number)
{
    // Only async-signal-safe work here.
    const char byte = char(number);
    [[maybe_unused]] const ssize_t written = ::write(signalPipe[0], &byte, 1);
}

void install(int number, void (*handler)(int))
{
    struct sigaction action = {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(number, &action, nullptr);
}
} // namespace

QuitOnSignals::QuitOnSignals(std::function<void()> quit, QObject *parent)
    : QObject(parent)
    , m_quit(std::move(quit))
{
    if (!m_quit)
        m_quit = [] { QCoreApplication::exit(0); };
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, signalPipe) != 0) {
        qCWarning(lcSignals) << "cannot watch for termination signals";
        return;
    }
    m_notifier = new QSocketNotifier(signalPipe[1], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &QuitOnSignals::readPipe);
    install(SIGTERM, onSignal);
    install(SIGINT, onSignal);
}

QuitOnSignals::~QuitOnSignals()
{
    // Still -1 when the pair could not be made; no handler was installed then.
    if (signalPipe[0] < 0)
        return;
    // The default actions return first, so no handler writes to a closed descriptor.
    install(SIGTERM, SIG_DFL);
    install(SIGINT, SIG_DFL);
    ::close(signalPipe[0]);
    ::close(signalPipe[1]);
    signalPipe[0] = signalPipe[1] = -1;
}

void QuitOnSignals::readPipe()
{
    char byte = 0;
    // The socket does not block, so the loop ends once it is empty; two waiting bytes run the quit
    // twice.
    while (::read(signalPipe[1], &byte, 1) == 1) {
        qCInfo(lcSignals) << "quitting on signal" << int(byte);
        Q_EMIT received(int(byte));
        m_quit();
    }
}

} // namespace plinket
