#include "app/services/sound/CanberraSoundPlayer.h"

#include "core/sync/SerialWorker.h"

#include <QLoggingCategory>

#if PLINKET_HAS_CANBERRA
#include <canberra.h>
#endif

namespace plinket {

#if PLINKET_HAS_CANBERRA

namespace {
Q_LOGGING_CATEGORY(lcCanberra, "com.vellumworks.plinket.app")
} // namespace

// Touched only on the worker's thread.
struct CanberraSoundPlayer::Context {
    ca_context *context = nullptr;
    bool tried = false;

    // Made and opened at the first sound; a failure is said once and nothing plays after it.
    ca_context *opened()
    {
        if (tried)
            return context;
        tried = true;
        ca_context *made = nullptr;
        if (const int error = ca_context_create(&made); error != CA_SUCCESS) {
            qCInfo(lcCanberra) << "sounds: no sound context:" << ca_strerror(error);
            return nullptr;
        }
        ca_context_change_props(made, CA_PROP_APPLICATION_NAME, "Plinket", CA_PROP_APPLICATION_ID,
                                "com.vellumworks.plinket", CA_PROP_APPLICATION_ICON_NAME, "plinket", nullptr);
        if (const int error = ca_context_open(made); error != CA_SUCCESS) {
            qCInfo(lcCanberra) << "sounds: no sound device:" << ca_strerror(error);
            ca_context_destroy(made);
            return nullptr;
        }
        context = made;
        return context;
    }
    ~Context()
    {
        if (context)
            ca_context_destroy(context);
    }
};

bool CanberraSoundPlayer::isAvailable()
{
    return true;
}

#else

struct CanberraSoundPlayer::Context {};

bool CanberraSoundPlayer::isAvailable()
{
    return false;
}

#endif

CanberraSoundPlayer::CanberraSoundPlayer()
    : m_context(std::make_shared<Context>())
    , m_worker(std::make_unique<SerialWorker>())
{
}

CanberraSoundPlayer::~CanberraSoundPlayer()
{
    // The context goes on the thread that used it.
    m_worker->post([context = std::move(m_context)]() mutable { context.reset(); });
    m_worker->waitForDone();
}

void CanberraSoundPlayer::play(const QString &eventId)
{
#if PLINKET_HAS_CANBERRA
    m_worker->post([context = m_context, id = eventId.toUtf8()] {
        ca_context *c = context->opened();
        if (!c)
            return;
        // A theme without the sound, or a busy device, is as good as silence.
        ca_context_play(c, 0, CA_PROP_EVENT_ID, id.constData(), nullptr);
    });
#else
    Q_UNUSED(eventId);
#endif
}

} // namespace plinket
