#pragma once

// The application's delegate: starts the long-lived services once launching has finished (the
// updater, the model, the quick-note shortcut), routes every link the program was given or that
// a later start handed over, keeps the app running without windows, and shuts the model down on
// the way out. Main thread.

#include "platform/shortcut/GlobalShortcut.h"

#include <QObject>
#include <QPointer>
#include <QStringList>

#include <functional>

class QWidget;

namespace plinket {

class AppModel;

class AppController final : public QObject {
    Q_OBJECT
public:
    struct Parts {
        // Required; not owned, outlives the controller.
        AppModel *model = nullptr;
        // Not owned; null means no global shortcut.
        GlobalShortcut *shortcut = nullptr;
        // The board window; not owned, may go away (closing it only hides it).
        QPointer<QWidget> window;
        // Starts the updater with the predicate it asks before installing; empty: no updater.
        std::function<void(std::function<bool()> isQuiet)> startUpdater;
        // Whether the application is active (frontmost); empty: QGuiApplication's state.
        std::function<bool()> isApplicationActive;
    };

    static GlobalShortcut::Definition quickNoteShortcut();

    // Keeps the application running when its last window closes, and shuts the model down when
    // the application is about to quit.
    explicit AppController(Parts parts, QObject *parent = nullptr);
    ~AppController() override;

    // The launch steps (updater, model, shortcut), then the command line's links in order. Once
    // per process: a second call does nothing.
    void finishLaunching(const QStringList &links);
    // Each link to the model: "plinket:" to its deep links, http(s) to its web links.
    void open(const QStringList &links);
    // Links a later start handed over: routed like the command line's, then the window comes up.
    void openForwarded(const QStringList &links);
    // False while the application is active; else true exactly when the draft is empty.
    bool isQuiet() const;
    // Activates the application: shows, raises and activates the board window.
    void showWindow();
    // The quick-note request of the shortcut: activates, clears the note text, raises a request.
    void quickNote();
    // Shuts the model down, then ends the event loop: Quit, Ctrl+Q and termination signals.
    void quit();

    // The model the program runs on (for an end-to-end test's driver).
    AppModel &model() const { return *m_parts.model; }
    QWidget *window() const { return m_parts.window; }
    void setWindow(QWidget *window) { m_parts.window = window; }

Q_SIGNALS:
    // The launch steps are done (for the log and tests).
    void launched();

private:
    Parts m_parts;
    bool m_launched = false;
};

} // namespace plinket
