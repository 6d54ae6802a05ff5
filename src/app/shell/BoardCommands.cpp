#include "app/shell/BoardCommands.h"

#include "app/model/AppModel.h"

#include <QAction>
#include <QCoreApplication>
#include <QMenu>
#include <QMenuBar>

namespace plinket {

BoardCommands::Quit BoardCommands::shutDownAndQuit(AppModel &model)
{
    return [model = QPointer<AppModel>(&model)] {
        if (model)
            model->shutdown();
        // Not quit(): that first asks every window to close, and the board window, which hides
        // instead, would call the quit off while the desktop windows are still up.
        QCoreApplication::exit(0);
    };
}

BoardCommands::BoardCommands(AppModel &model, QMenuBar *bar, Quit quit)
    : QObject(bar), m_model(model), m_quitFunction(quit ? std::move(quit) : shutDownAndQuit(model))
{
    const auto add = [this](QMenu *menu, const QString &name, const QString &title, const QKeySequence &keys,
                            auto triggered) {
        QAction *action = menu->addAction(title);
        action->setObjectName(name);
        action->setShortcut(keys);
        connect(action, &QAction::triggered, this, triggered);
        return action;
    };

    // Stands in for the application menu of systems that have one.
    m_plinketMenu = bar->addMenu(tr("Plinket"));
    m_quit = add(m_plinketMenu, QStringLiteral("quit"), tr("Quit Plinket"), quitKeys(),
                 [this] { m_quitFunction(); });

    m_editMenu = bar->addMenu(tr("Edit"));
    m_undo = add(m_editMenu, QStringLiteral("undo"), tr("Undo"), undoKeys(),
                 [this] { m_model.editor()->undo(); });
    m_redo = add(m_editMenu, QStringLiteral("redo"), tr("Redo"), redoKeys(),
                 [this] { m_model.editor()->redo(); });
    m_editMenu->addSeparator();
    m_paste = add(m_editMenu, QStringLiteral("paste"), tr("Paste"), QKeySequence(), [this] {
        if (m_pasteFunction)
            m_pasteFunction();
    });
    m_paste->setShortcuts(pasteKeys());

    m_boardMenu = bar->addMenu(tr("Board"));
    // Started and let go: the model carries the send through to the outbox on its own.
    m_send = add(m_boardMenu, QStringLiteral("send"), tr("Send"), sendKeys(),
                 [this] { m_model.sendDraft(); });
    m_quickNote = add(m_boardMenu, QStringLiteral("quickNote"), tr("Quick Note"), quickNoteKeys(), [this] {
        // A text a link left for the next note is not this note's.
        m_model.setQuickNoteText(std::nullopt);
        m_model.setQuickNoteRequest(m_model.quickNoteRequest() + 1);
    });
    m_draw = add(m_boardMenu, QStringLiteral("draw"), tr("Draw"), drawKeys(),
                 [this] { m_model.setMarkerRequest(m_model.markerRequest() + 1); });
    m_boardMenu->addSeparator();
    m_showOnDesktop = add(m_boardMenu, QStringLiteral("showOnDesktop"), tr("Show Board on Desktop"),
                          showOnDesktopKeys(), [this] {
        // The action has already flipped its own check; the model's value decides it.
        m_model.setShowsBoardOnDesktop(!m_model.showsBoardOnDesktop());
        m_showOnDesktop->setChecked(m_model.showsBoardOnDesktop());
    });
    m_showOnDesktop->setCheckable(true);
    m_twoOfYou = add(m_boardMenu, QStringLiteral("twoOfYou"), tr("The Two of You\u2026"), twoOfYouKeys(),
                     [this] { m_model.setPresentingBoardPage(true); });

    EditorModel *editor = m_model.editor();
    connect(editor, &EditorModel::undoStackChanged, this, &BoardCommands::refresh);
    connect(editor, &EditorModel::redoStackChanged, this, &BoardCommands::refresh);
    connect(editor, &EditorModel::draftOpsChanged, this, &BoardCommands::refresh);
    connect(editor, &EditorModel::writingChanged, this, &BoardCommands::refresh);
    connect(&m_model, &AppModel::tokenChanged, this, &BoardCommands::refresh);
    connect(&m_model, &AppModel::showsBoardOnDesktopChanged, this, &BoardCommands::refresh);
    refresh();
}

BoardCommands::~BoardCommands() = default;

void BoardCommands::setPaste(std::function<void()> paste)
{
    m_pasteFunction = std::move(paste);
    refresh();
}

void BoardCommands::refresh()
{
    const EditorModel *editor = m_model.editor();
    const bool paired = m_model.token().has_value();
    m_undo->setEnabled(!editor->undoStack().empty());
    m_redo->setEnabled(!editor->redoStack().empty());
    m_paste->setEnabled(bool(m_pasteFunction));
    // A note being written would go half-written, and stay so on the other board after a cancel.
    m_send->setEnabled(!editor->draftOps().empty() && !editor->writing());
    m_draw->setEnabled(paired);
    m_twoOfYou->setEnabled(paired);
    m_showOnDesktop->setChecked(m_model.showsBoardOnDesktop());
}

} // namespace plinket
