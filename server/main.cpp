// plinket-room: the room server of Plinket.

#include "RoomConfig.h"
#include "RoomServer.h"

#include <QCoreApplication>
#include <QTextStream>

#include <csignal>

using namespace plinket;

int main(int argc, char *argv[])
{
    // The GLib event loop looks sockets up in lists, which grows slow with thousands of open
    // rooms; Qt's own poll loop does not.
    if (!qEnvironmentVariableIsSet("QT_NO_GLIB"))
        qputenv("QT_NO_GLIB", "1");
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
        server = std::make_unique<RoomServer>(parsed.config, RoomServer::openStorage(parsed.config));
    } catch (const RoomStorageError &error) {
        err << "plinket-room: " << error.what() << '\n';
        return 1;
    }
    if (const QString error = server->start(); !error.isEmpty()) {
        err << "plinket-room: " << error << '\n';
        return 1;
    }
    // Stop cleanly on Ctrl-C and on the service manager's TERM, so that open sockets close.
    for (const int sig : {SIGINT, SIGTERM})
        std::signal(sig, [](int) { QCoreApplication::quit(); });
    return app.exec();
}
