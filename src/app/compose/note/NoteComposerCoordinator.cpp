/*
 * Sends a note's document, paper and scale to the composer page as script calls, and turns the
 * page's messages into callbacks and mark updates. update stores the latest values, and
 * pushIfReady sends them once loadFinished has accepted a load. Loads and messages count only
 * while the URL read through m_pageUrl is the composer's, so setComposerUrl and setPageUrl must be
 * called first. m_pushedDocument stands for what the page holds, set by a push and by a docChanged
 * message alike, and each push compares against it.
 */
#include "app/compose/note/NoteComposerCoordinator.h"

#include "app/compose/note/ComposerController.h"
#include "app/compose/note/ComposerScripts.h"
#include "app/compose/note/NoteComposerPage.h"

#include <QJsonDocument>

#include <exception>

namespace plinket {

NoteComposerCoordinator::NoteComposerCoordinator(ComposerController &controller, QWidget *view, Callbacks callbacks,
                                                 std::function<void(const QString &)> run, QObject *parent)
    : QObject(parent), m_controller(controller), m_view(view), m_callbacks(std::move(callbacks)), m_run(std::move(run))
{
    QPointer<NoteComposerCoordinator> self(this);
    // The closure may run after the coordinator is gone, so it checks a QPointer, which turns null
    // on deletion.
    m_controller.attach(view, [self](const QString &script) {
        if (self && self->m_run)
            self->m_run(script);
    });
}

bool NoteComposerCoordinator::isComposerUrl(const QUrl &url) const
{
    return NoteComposerPage::isComposerUrl(url, m_composerUrl);
}

bool NoteComposerCoordinator::holdsComposer() const
{
    return m_pageUrl && isComposerUrl(m_pageUrl());
}

void NoteComposerCoordinator::run(const QString &call)
{
    if (m_run)
        m_run(ComposerScripts::call(call));
}

void NoteComposerCoordinator::update(std::optional<PMNode> document, const QString &paperHex, double scale)
{
    m_pending = Pending{std::move(document), paperHex, scale};
    pushIfReady();
}

void NoteComposerCoordinator::pushIfReady()
{
    if (!m_loaded || !m_view || !m_pending)
        return;
    run(QStringLiteral("setPaper(") + ComposerScripts::quoted(m_pending->paper) + QLatin1Char(')'));
    // Empty before the first push, so even the default scale of 1 is sent once.
    if (!m_pushedScale || *m_pushedScale != m_pending->scale) {
        m_pushedScale = m_pending->scale;
        if (m_run)
            m_run(ComposerScripts::typographyScript(m_pending->scale));
    }
    // Two empty optionals are equal, so a note without a document sends no setDoc to a fresh page.
    if (m_pending->document == m_pushedDocument)
        return;
    m_pushedDocument = m_pending->document;
    run(QStringLiteral("setDoc(") + ComposerScripts::documentArgument(m_pushedDocument) + QLatin1Char(')'));
}

void NoteComposerCoordinator::loadFinished(bool ok)
{
    if (!ok || !holdsComposer())
        return;
    m_loaded = true;
    // An older view finishing late must not make the newer one look ready.
    if (m_controller.webView() == m_view)
        m_controller.setReady(true);
    // pushIfReady needs m_loaded, set above; focus goes last, once the note is in.
    run(QStringLiteral("setChrome(false)"));
    pushIfReady();
    run(QStringLiteral("focus()"));
}

void NoteComposerCoordinator::postMessage(const QJsonObject &message)
{
    if (!holdsComposer())
        return;
    const QJsonValue type = message.value(QLatin1String("type"));
    if (!type.isString())
        return;
    const QString kind = type.toString();
    if (kind == QLatin1String("docChanged")) {
        const QJsonValue pm = message.value(QLatin1String("pm"));
        if (!pm.isObject())
            return;
        std::optional<PMNode> document;
        try {
            const QByteArray json = QJsonDocument(pm.toObject()).toJson(QJsonDocument::Compact);
            document = PMNode::fromJson(Json::parse(json.constData(), json.constData() + json.size()));
        } catch (const std::exception &) {
            return;
        }
        // Recorded before the callback, since staging may come back through update, which must
        // find the document equal. A refusal relies on it too: with A pending and B typed, B is
        // recorded, so the push finds A different and sends setDoc(A).
        m_pushedDocument = *document;
        const bool taken = !m_callbacks.onDocChanged || m_callbacks.onDocChanged(*document);
        // The page shows a document the app did not take: give it back the last one it took.
        if (!taken)
            pushIfReady();
    } else if (kind == QLatin1String("selectionChanged")) {
        const QJsonValue marks = message.value(QLatin1String("marks"));
        if (!marks.isObject())
            return;
        const QJsonObject object = marks.toObject();
        // A missing key, or a value that is no JSON boolean, such as 1, reads as off, so each
        // message replaces all four flags.
        const auto flag = [&object](const char *key) {
            const QJsonValue value = object.value(QLatin1String(key));
            return value.isBool() && value.toBool();
        };
        ActiveMarks next;
        next.bold = flag("bold");
        next.italic = flag("italic");
        next.underline = flag("underline");
        next.strike = flag("strike");
        const QJsonValue color = object.value(QLatin1String("color"));
        if (color.isString())
            next.color = color.toString();
        m_controller.setMarks(next);
    } else if (kind == QLatin1String("commit")) {
        if (m_callbacks.onCommit)
            m_callbacks.onCommit();
    } else if (kind == QLatin1String("cancel")) {
        if (m_callbacks.onCancel)
            m_callbacks.onCancel();
    }
}

} // namespace plinket
