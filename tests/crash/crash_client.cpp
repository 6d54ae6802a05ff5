// One partner's computer as a small headless process, for the crash test: a SyncClient over the
// durable outbox in a data folder of its own, keeping a board the way the app model does (the
// room's board at every welcome with this computer's unacknowledged batches laid over it, every
// batch from the partner applied, every batch it sends applied first).
//
//     crash_client <data folder> <room URL> <couple token> <device id>
//
// Standard input, one command a line:
//     send <batch id> <operations as a JSON array>   store the batch, send it when connected
//     board                                          print the board
//     pending                                        print how many batches wait for the room
// The end of standard input shuts the client down and exits 0.
//
// Standard output, one report a line, written as soon as it is known:
//     started <batch id>...       the outbox is open; the batches it holds from earlier runs
//     stored <batch id>           the batch is in the outbox on disk
//     unstored <batch id> <why>   the outbox could not store it: it is not sent
//     acked <batch id>            the room acknowledged the batch (the outbox has forgotten it)
//     welcome                     the room greeted a new connection
//     relayed <batch id>          a batch from the partner was applied
//     error <code> <text>         the room reported an error
//     board <JSON>                answer to "board"
//     pending <count>             answer to "pending"

#include "core/board/BoardLogic.h"
#include "core/sync/DurableOutbox.h"
#include "core/sync/Messages.h"
#include "core/sync/QtWebSocketTransport.h"
#include "core/sync/SyncClient.h"

#include <QCoreApplication>
#include <QDir>
#include <QSocketNotifier>

#include <cstdio>
#include <memory>
#include <unistd.h>

using namespace plinket;

namespace {

void say(const QByteArray &line)
{
    std::fwrite(line.constData(), 1, std::size_t(line.size()), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

QByteArray idText(const QUuid &id)
{
    return QByteArray::fromStdString(Wire::uuidText(id));
}

class Computer {
public:
    Computer(std::shared_ptr<SyncClient> client, std::shared_ptr<DurableOutbox> outbox)
        : m_client(std::move(client))
        , m_outbox(std::move(outbox))
    {
    }

    QCoro::Task<void> consume()
    {
        while (auto message = co_await m_client->nextMessage()) {
            if (const auto *welcome = message->as<ServerMessage::Welcome>()) {
                // The room greets before it has the batches sent again on this connection and
                // never echoes a batch to its sender.
                Board board = welcome->board;
                for (OutboxBatch &batch : m_outbox->pending())
                    board = BoardLogic::apply(std::move(batch.ops), std::move(board), Date::now()).board;
                m_board = std::move(board);
                say("welcome");
            } else if (const auto *ops = message->as<ServerMessage::Ops>()) {
                m_board = BoardLogic::apply(ops->ops, std::move(m_board), Date::now()).board;
                say("relayed " + idText(ops->batchId));
            } else if (const auto *ack = message->as<ServerMessage::Ack>()) {
                say("acked " + idText(ack->batchId));
            } else if (const auto *thread = message->as<ServerMessage::Thread>()) {
                m_board.threadTiedAt = thread->threadTiedAt;
            } else if (const auto *error = message->as<ServerMessage::Error>()) {
                say("error " + error->code.rawValue().toUtf8() + ' ' + error->message.toUtf8());
            }
        }
        QCoreApplication::quit();
    }

    void command(const QByteArray &line)
    {
        const qsizetype space = line.indexOf(' ');
        const QByteArray verb = space < 0 ? line : line.left(space);
        if (verb == "board") {
            say("board " + QByteArray::fromStdString(Wire::dump(m_board.toJson())));
        } else if (verb == "pending") {
            say("pending " + QByteArray::number(m_outbox->count()));
        } else if (verb == "send") {
            const QByteArray rest = line.mid(space + 1);
            const qsizetype split = rest.indexOf(' ');
            const auto batchId = Wire::parseUuid(rest.left(split).toStdString());
            std::vector<Op> ops;
            try {
                for (const Json &op : Wire::parse(rest.mid(split + 1).toStdString()))
                    ops.push_back(Op::fromJson(op));
            } catch (const WireError &error) {
                say("unstored " + rest.left(split) + " unreadable: " + QByteArray(error.what()));
                return;
            }
            if (!batchId || split < 0) {
                say("unstored ? no batch id");
                return;
            }
            m_board = BoardLogic::apply(ops, std::move(m_board), Date::now()).board;
            send(m_client, std::move(ops), *batchId);
        } else {
            say("unknown " + line);
        }
    }

private:
    // Started and left to run: the client orders overlapping sends itself.
    static QCoro::Task<void> send(std::shared_ptr<SyncClient> client, std::vector<Op> ops, QUuid batchId)
    {
        try {
            co_await client->send(std::move(ops), batchId);
            say("stored " + idText(batchId));
        } catch (const std::exception &error) {
            say("unstored " + idText(batchId) + ' ' + QByteArray(error.what()));
        }
    }

    std::shared_ptr<SyncClient> m_client;
    std::shared_ptr<DurableOutbox> m_outbox;
    Board m_board;
};

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    if (arguments.size() != 5) {
        std::fputs("usage: crash_client <data folder> <room URL> <couple token> <device id>\n", stderr);
        return 2;
    }
    std::shared_ptr<DurableOutbox> outbox;
    std::shared_ptr<SyncClient> client;
    try {
        outbox = std::make_shared<DurableOutbox>(QDir(arguments[1]).filePath(QStringLiteral("outbox")));
        SyncClient::Configuration configuration;
        configuration.heartbeatInterval = 1;
        // Quick returns, so that a restarted room is found again within a fraction of a second.
        configuration.backoff = ReconnectBackoff(0.05, 2, 0.4);
        client = SyncClient::create(QUrl(arguments[2]), CoupleToken(arguments[3]), arguments[4], nullptr,
                                    std::make_shared<QtWebSocketTransport>(), outbox, configuration,
                                    std::make_shared<SystemSleeper>());
    } catch (const std::exception &error) {
        std::fprintf(stderr, "crash_client: %s\n", error.what());
        return 1;
    }
    QByteArray started = "started";
    for (const OutboxBatch &batch : outbox->pending())
        started += ' ' + idText(batch.batchId);
    say(started);

    Computer computer(client, outbox);
    QCoro::Task<void> consuming = computer.consume();

    QByteArray input;
    QSocketNotifier reader(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&reader, &QSocketNotifier::activated, [&] {
        char chunk[65536];
        const ssize_t got = ::read(STDIN_FILENO, chunk, sizeof chunk);
        if (got <= 0) {
            reader.setEnabled(false);
            client->shutdown(); // the consumer sees the end of the queue and quits
            return;
        }
        input.append(chunk, got);
        for (qsizetype end; (end = input.indexOf('\n')) >= 0;) {
            const QByteArray line = input.left(end);
            input.remove(0, end + 1);
            if (!line.isEmpty())
                computer.command(line);
        }
    });
    client->connect();
    return app.exec();
}
