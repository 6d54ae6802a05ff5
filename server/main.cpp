// plinket-room: the room server of Plinket.

#include "RoomConfig.h"
#include "RoomServer.h"

#include <QCoreApplication>
#include <QTextStream>

#include <QSocketNotifier>

#include <csignal>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace plinket;

namespace {

int g_signalPipe[2] = {-1, -1};

// Only write() is allowed in a signal handler: the event loop reads the byte and quits.
void onStopSignal(int)
{
    const char byte = 1;
    [[maybe_unused]] const auto written = ::write(g_signalPipe[0], &byte, 1);
}

} // namespace

int main(int argc, char *argv[])
{
    // The GLib event loop looks sockets up in lists, which grows slow with thousands of open
    // rooms; Qt's own poll loop does not.
    if (!qEnvironmentVariableIsSet("QT_NO_GLIB"))
        qputenv("QT_NO_GLIB", "1");
    // Every connection is a descriptor: take all the system allows this process.
    rlimit files{};
    if (getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < files.rlim_max) {
        files.rlim_cur = files.rlim_max;
        setrlimit(RLIMIT_NOFILE, &files);
    }
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("plinket-room"));
    QCoreApplication::setApplicationVersion(QStringLiteral(PLINKET_ROOM_VERSION));

    QTextStream err(stderr);
    const RoomConfig::Parsed parsed = RoomConfig::parse(app.arguments(), QProcessEnvironment::systemEnvironment());
    if (!parsed.error.isEmpty()) {
        err << "plinket-room: " << parsed.error << "\nTry --help.\n";
        return 2;
    }
    if (!parsed.text.isEmpty()) {
        QTextStream(stdout) << parsed.text;
        return 0;
    }

    std::unique_ptr<RoomServer> server;
    try {
        server = std::make_unique<RoomServer>(parsed.config);
    } catch (const RoomStorageError &error) {
        err << "plinket-room: " << error.what() << '\n';
        return 1;
    }
    if (const QString error = server->start(); !error.isEmpty()) {
        err << "plinket-room: " << error << '\n';
        return 1;
    }
    // Stop cleanly on Ctrl-C and on the service manager's TERM: what is queued is stored and the
    // open rooms are told the server is going away.
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, g_signalPipe) == 0) {
        auto *notifier = new QSocketNotifier(g_signalPipe[1], QSocketNotifier::Read, &app);
        QObject::connect(notifier, &QSocketNotifier::activated, &app, &QCoreApplication::quit);
        struct sigaction action = {};
        action.sa_handler = onStopSignal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        sigaction(SIGINT, &action, nullptr);
        sigaction(SIGTERM, &action, nullptr);
    }
    const int status = app.exec();
    server.reset();
    return status;
}
