#pragma once

// The note composer's page, loaded once and kept between notes: a page load starts the engine's
// renderer and runs the editor's script, which takes longer than a person waits between one note
// and the next. Each showing of the composer puts a view over the kept page (NoteComposerWebView)
// and hears its messages through that showing's coordinator; when the showing ends, the page
// forgets the note (its text and its undo history) before it waits for the next one.
//
// NoteComposerPages keeps one such page for the editor: made when first asked for, or ahead of
// time, and made again when the renderer behind it ended or its load failed.
//
// Main thread.

#include <QObject>
#include <QPointer>
#include <QUrl>

#include <optional>

class QJsonObject;
class QWebEnginePage;
class QWebEngineProfile;

namespace plinket {

class NoteComposerCoordinator;

// The page's way to the app, the channel's object "noteBridge": each message goes to the showing
// that listens, if any.
class NoteComposerBridge final : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    Q_INVOKABLE void postMessage(const QJsonObject &message);
    QPointer<NoteComposerCoordinator> listener;
};

class NoteComposerPage : public QObject {
    Q_OBJECT
public:
    enum class State { loading, loaded, failed, ended };
    Q_ENUM(State)

    static inline const QString resourceRoot = QStringLiteral(":/Composer");
    // "dist/index.html" under `root`, else "index.html" there, else none (nothing loads).
    static std::optional<QUrl> indexUrl(const QString &root = resourceRoot);
    // Whether `url` is the place `composer` names, fragments aside.
    static bool isComposerUrl(const QUrl &url, const QUrl &composer);

    // Starts loading at once; with no page under `root`, it has failed from the start. The
    // profile must outlive it.
    NoteComposerPage(QWebEngineProfile *profile, QObject *parent = nullptr, const QString &root = resourceRoot);
    ~NoteComposerPage() override;

    QWebEnginePage *page() const { return m_page; }
    QUrl composerUrl() const { return m_url; }
    State state() const { return m_state; }
    bool isUsable() const { return m_state == State::loading || m_state == State::loaded; }

    // The showing whose coordinator hears the page's messages now; none between showings.
    void attach(NoteComposerCoordinator *coordinator);
    // The showing is over: nothing more is heard, and the page forgets the note.
    void release(NoteComposerCoordinator *coordinator);

signals:
    // The load ended: `ok` when the page is the composer's and ready.
    void loaded(bool ok);
    // The renderer behind the page is gone; the page takes no more scripts or keys.
    void ended();

private:
    void finishLoad(bool ok);

    QWebEnginePage *m_page = nullptr;
    NoteComposerBridge *m_bridge;
    QUrl m_url;
    State m_state = State::loading;
};

class NoteComposerPages : public QObject {
    Q_OBJECT
public:
    // An off-the-record profile of its own: nothing the page stores reaches the disk.
    explicit NoteComposerPages(QObject *parent = nullptr, const QString &root = NoteComposerPage::resourceRoot);
    ~NoteComposerPages() override;

    // The page for a showing: the kept one while it can still serve, else a new one.
    NoteComposerPage *page();
    // Loads the page now, so that the first note finds it ready.
    void prepare() { page(); }
    QWebEngineProfile *profile() const { return m_profile; }

private:
    QWebEngineProfile *m_profile;
    QString m_root;
    QPointer<NoteComposerPage> m_page;
};

} // namespace plinket
