#pragma once

// The native half of the composer page's protocol: pushes the note's document, paper and
// typography into the page, and hears the page's messages as the channel object "noteBridge".
// One coordinator per showing of the composer, so a new view always starts with nothing pushed.
//
// The page tells the app about every change of the document; the app's own staging of that
// document comes back as an update with the same document, which is not sent back to the page.
// Only the composer page is heard: the bridge stays silent while the view holds any other URL.

#include "core/board/RichText.h"

#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QUrl>
#include <QWidget>

#include <functional>
#include <optional>

namespace plinket {

class ComposerController;

class NoteComposerCoordinator : public QObject {
    Q_OBJECT
public:
    struct Callbacks {
        // The page changed the document. Answers false when the app refused it (nothing staged):
        // the page then gets the last document the app took back.
        std::function<bool(const PMNode &)> onDocChanged;
        std::function<void()> onCommit;
        std::function<void()> onCancel;
    };
    // The values of the latest update.
    struct Pending {
        std::optional<PMNode> document;
        QString paper;
        double scale = 1;
    };

    // Attaches `view` to the controller; scripts go to `run` (the view's page).
    NoteComposerCoordinator(ComposerController &controller, QWidget *view, Callbacks callbacks,
                            std::function<void(const QString &script)> run, QObject *parent = nullptr);

    // The composer page's own URL (empty: no page) and a reading of the URL the view holds now.
    void setComposerUrl(const QUrl &url) { m_composerUrl = url; }
    void setPageUrl(std::function<QUrl()> pageUrl) { m_pageUrl = std::move(pageUrl); }
    // Whether the view holds the composer page, fragments aside.
    bool holdsComposer() const;
    bool isComposerUrl(const QUrl &url) const;

    // The view's values changed (the first update included).
    void update(std::optional<PMNode> document, const QString &paperHex, double scale);
    // Sends the pending values the page does not hold yet; nothing before the page has loaded.
    void pushIfReady();
    // A navigation of the page ended; a failed one changes nothing.
    void loadFinished(bool ok);

    bool isLoaded() const { return m_loaded; }
    const std::optional<Pending> &pending() const { return m_pending; }
    const std::optional<PMNode> &pushedDocument() const { return m_pushedDocument; }
    std::optional<double> pushedScale() const { return m_pushedScale; }

    // The page's messages: an object with a string "type" ("docChanged", "selectionChanged",
    // "commit", "cancel"); anything else is ignored.
    Q_INVOKABLE void postMessage(const QJsonObject &message);

private:
    void run(const QString &call);

    ComposerController &m_controller;
    QPointer<QWidget> m_view;
    Callbacks m_callbacks;
    std::function<void(const QString &)> m_run;
    QUrl m_composerUrl;
    std::function<QUrl()> m_pageUrl;

    std::optional<Pending> m_pending;
    bool m_loaded = false;
    std::optional<PMNode> m_pushedDocument;
    std::optional<double> m_pushedScale;
};

} // namespace plinket
