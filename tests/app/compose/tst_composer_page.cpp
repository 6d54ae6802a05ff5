// The built composer page in a real web view: paper and documents pushed in, typing and marks
// reported back, the keys that put up and cancel winning over the window's shortcuts, and the
// page keeping to itself (no navigation away, no style from a document).

#include "app/compose/note/ComposerController.h"
#include "app/compose/note/NoteComposerPage.h"
#include "app/compose/note/NoteComposerWebView.h"
#include "app/editor/BoardEditor.h"
#include "app/editor/TrayHands.h"
#include "app/model/AppModel.h"
#include "core/board/BoardSpec.h"
#include "fakes/app/EditorWindow.h"

#include <QAction>
#include <QApplication>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QWebEnginePage>
#include <QWebEngineProfile>

#include <csignal>

using namespace plinket;

// The web engine's own prebuilt code frees some objects through a base of another size, and keeps
// objects until exit; the sanitizer looks at our code, not at the engine's.
extern "C" const char *__asan_default_options()
{
    return "new_delete_type_mismatch=0:detect_leaks=0";
}

namespace {

PMNode marked()
{
    return PMNode::doc({PMNode::paragraph(
        {PMNode::textNode(QStringLiteral("bold "), std::vector{PMMark::bold()}),
         PMNode::textNode(QStringLiteral("red"), std::vector{PMMark::textColor(QStringLiteral("#c94a66"))})})});
}

PMNode plain(const QString &text)
{
    return PMNode::doc({PMNode::paragraph({PMNode::textNode(text)})});
}

// A composer view in a window with a window-wide Ctrl+Return, as the editor's Send has, over a
// page that stays for the next view (the next note).
struct Fixture {
    ComposerController controller;
    QWidget window;
    QAction send{&window};
    QList<PMNode> documents;
    QStringList calls;
    NoteComposerPages pages;
    NoteComposerPage *page;
    NoteComposerWebView *view = nullptr;
    QList<bool> loads;

    // `root`: where the page is looked for.
    explicit Fixture(const QString &root = NoteComposerPage::resourceRoot) : pages(nullptr, root), page(pages.page())
    {
        window.resize(420, 420);
        send.setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Return));
        send.setShortcutContext(Qt::WindowShortcut);
        window.addAction(&send);
        QObject::connect(page, &NoteComposerPage::loaded, [this](bool ok) { loads.append(ok); });
        show();
    }
    ~Fixture() { delete view; }

    // A new showing over the same page: the view of the last one goes.
    void show()
    {
        delete view;
        view = new NoteComposerWebView(controller, *page,
                                       {[this](const PMNode &document) {
                                            documents.append(document);
                                            return true;
                                        },
                                        [this] { calls.append(QStringLiteral("commit")); },
                                        [this] { calls.append(QStringLiteral("cancel")); }},
                                       &window);
        view->setGeometry(10, 10, 400, 400);
        view->show();
    }

    // A key press and its release typed for the page from outside it.
    void typeFromOutside(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier, const QString &text = {})
    {
        for (const QEvent::Type type : {QEvent::KeyPress, QEvent::KeyRelease})
            view->type(QKeyEvent(type, key, modifiers, text));
    }

    QVariant eval(const QString &script)
    {
        QVariant result;
        bool done = false;
        page->page()->runJavaScript(script, [&](const QVariant &value) {
            result = value;
            done = true;
        });
        if (!QTest::qWaitFor([&] { return done; }, 10000))
            return QStringLiteral("<no answer>");
        return result;
    }

    // False when the engine never answered: nothing can be tested here.
    bool load(const std::optional<PMNode> &document)
    {
        view->setNote(document, QStringLiteral("#f4bfcb"), 1.0);
        window.show();
        QApplication::setActiveWindow(&window);
        QTest::qWaitFor([this] { return !loads.isEmpty(); }, 30000);
        if (loads.isEmpty())
            return false;
        // The showing has begun, and the page has run its pushes when it answers a later script.
        QTest::qWaitFor([this] { return view->takesKeys(); }, 10000);
        eval(QStringLiteral("0"));
        return true;
    }
};

#define LOAD_OR_SKIP(f, document)                                                                  \
    do {                                                                                           \
        if (!(f).load(document))                                                                   \
            QSKIP("the web engine did not bring up a page here");                                  \
        QCOMPARE((f).loads, QList<bool>{true});                                                    \
        QVERIFY((f).controller.isReady());                                                         \
    } while (false)

} // namespace

class TestComposerPage : public QObject {
    Q_OBJECT

private slots:
    // In the editor itself: what is typed in the page is staged on the note, and a paste that
    // would make the note too long to send is taken back out of the page.
    void writingInTheEditor()
    {
        test::EditorWindow w(QSize(1200, 800));
        BoardEditor &editor = w.view.editor();
        editor.setClock(&w.e.clock);
        QApplication::setActiveWindow(&w.view);
        editor.openQuickNote();
        const QUuid id = editor.editing()->id;
        // Past the opening motion, the composer shows.
        for (int i = 0; i < 10; ++i) {
            w.e.clock.advance(0.1);
            QCoreApplication::processEvents();
        }
        auto *view = w.view.findChild<NoteComposerWebView *>();
        QVERIFY(view);
        if (!QTest::qWaitFor([&] { return view->coordinator().isLoaded(); }, 30000))
            QSKIP("the web engine did not bring up a page here");
        auto eval = [&](const QString &script) {
            bool done = false;
            view->page()->runJavaScript(script, [&](const QVariant &) { done = true; });
            QTest::qWaitFor([&] { return done; }, 10000);
        };
        auto staged = [&] {
            const Board board = editor.projected();
            const BoardItem *note = board.item(id);
            return note && note->payload.note() ? note->payload.note()->pm.plainText() : QString();
        };
        eval(QStringLiteral("window.noteComposer.focus(); document.execCommand('insertText', false, 'pick up the cake')"));
        QTRY_COMPARE_WITH_TIMEOUT(staged(), QStringLiteral("pick up the cake"), 10000);

        const QString tooLong(BoardSpec::maxItemJSONBytes, QLatin1Char('x'));
        eval(QStringLiteral("document.execCommand('insertText', false, '%1')").arg(tooLong));
        QTRY_COMPARE_WITH_TIMEOUT(w.view.hands().label(), std::optional<QString>(BoardEditor::tooLongHint()), 10000);
        QCOMPARE(staged(), QStringLiteral("pick up the cake"));
        // The page holds the last accepted text again.
        QString pageText;
        bool done = false;
        view->page()->runJavaScript(QStringLiteral("document.querySelector('.note-editor').textContent"),
                                    [&](const QVariant &value) {
                                        pageText = value.toString();
                                        done = true;
                                    });
        QTRY_VERIFY_WITH_TIMEOUT(done, 10000);
        QCOMPARE(pageText, QStringLiteral("pick up the cake"));
    }

    void paperAndDocumentArePushed()
    {
        Fixture f;
        LOAD_OR_SKIP(f, marked());
        QCOMPARE(f.eval(QStringLiteral("getComputedStyle(document.querySelector('.note-surface')).backgroundColor")).toString(),
                 QStringLiteral("rgb(244, 191, 203)"));
        QCOMPARE(f.eval(QStringLiteral("document.querySelector('.note-editor strong').textContent")).toString(),
                 QStringLiteral("bold "));
        QCOMPARE(f.eval(QStringLiteral("getComputedStyle(document.querySelector('.note-editor span')).color")).toString(),
                 QStringLiteral("rgb(201, 74, 102)"));
        QCOMPARE(f.eval(QStringLiteral("getComputedStyle(document.querySelector('.note-editor')).fontSize")).toString(),
                 QStringLiteral("21px"));
        QCOMPARE(f.eval(QStringLiteral("getComputedStyle(document.querySelector('.note-editor')).paddingTop")).toString(),
                 QStringLiteral("40px"));
        QCOMPARE(f.eval(QStringLiteral("document.querySelectorAll('#plinket-note-face').length")).toInt(), 1);
        // Opening a note stages nothing.
        QVERIFY(f.documents.isEmpty());
    }

    void typingReportsTheDocument()
    {
        Fixture f;
        LOAD_OR_SKIP(f, plain(QStringLiteral("ab")));
        QVERIFY(QTest::qWaitForWindowActive(&f.window));
        f.view->setFocus();
        QTRY_VERIFY(f.view->focusProxy() && f.view->focusProxy()->hasFocus());
        QTest::keyClick(f.view->focusProxy(), Qt::Key_End);
        QTest::keyClicks(f.view->focusProxy(), QStringLiteral("c"));
        QTRY_VERIFY(!f.documents.isEmpty());
        QCOMPARE(f.documents.last(), plain(QStringLiteral("abc")));
        // Typing within half a second is one undo step; the split comes later.
        QTest::qWait(700);
        // Enter splits the paragraph (the editor leaves out an empty "content"); undo takes it back.
        QTest::keyClick(f.view->focusProxy(), Qt::Key_Return);
        QTRY_COMPARE(f.documents.last(),
                     PMNode::doc({PMNode::paragraph({PMNode::textNode(QStringLiteral("abc"))}), PMNode{QStringLiteral("paragraph")}}));
        QTest::keyClick(f.view->focusProxy(), Qt::Key_Z, Qt::ControlModifier);
        QTRY_COMPARE(f.documents.last(), plain(QStringLiteral("abc")));
    }

    // A selection made in the page and then a mark: from the format bar once the page holds the
    // selection (the engine's edit commands and scripts reach the page on separate channels, so a
    // bar click is only ordered after a selection the page has reported), and from the keyboard,
    // where a person who selects and presses Ctrl+B at once gets bold.
    void boldAtASelection_data()
    {
        QTest::addColumn<bool>("keys");
        QTest::newRow("format bar") << false;
        QTest::newRow("ctrl a then ctrl b at once") << true;
    }
    void boldAtASelection()
    {
        QFETCH(bool, keys);
        Fixture f;
        LOAD_OR_SKIP(f, plain(QStringLiteral("word")));
        if (keys) {
            QVERIFY(QTest::qWaitForWindowActive(&f.window));
            f.view->setFocus();
            QTRY_VERIFY(f.view->focusProxy() && f.view->focusProxy()->hasFocus());
            QTest::keyClick(f.view->focusProxy(), Qt::Key_A, Qt::ControlModifier);
            QTest::keyClick(f.view->focusProxy(), Qt::Key_B, Qt::ControlModifier);
        } else {
            f.view->page()->triggerAction(QWebEnginePage::SelectAll);
            QTRY_COMPARE_WITH_TIMEOUT(f.view->page()->selectedText(), QStringLiteral("word"), 10000);
            f.controller.command(QStringLiteral("bold"));
        }
        QTRY_VERIFY_WITH_TIMEOUT(f.controller.marks().bold, 10000);
        QTRY_VERIFY(!f.documents.isEmpty());
        QCOMPARE(f.documents.last(),
                 PMNode::doc({PMNode::paragraph({PMNode::textNode(QStringLiteral("word"), std::vector{PMMark::bold()})})}));
        f.controller.setTextColor(QStringLiteral("#3f7d4e"));
        QTRY_COMPARE(f.controller.marks().color, std::optional<QString>(QStringLiteral("#3f7d4e")));
        QVERIFY(!f.controller.marks().italic);
    }

    void keysThatPutUpAndCancel_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<QString>("call");
        QTest::newRow("ctrl return") << int(Qt::Key_Return) << int(Qt::ControlModifier) << QStringLiteral("commit");
        QTest::newRow("escape") << int(Qt::Key_Escape) << int(Qt::NoModifier) << QStringLiteral("cancel");
    }
    void keysThatPutUpAndCancel()
    {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(QString, call);
        Fixture f;
        LOAD_OR_SKIP(f, PMNode::emptyDoc());
        QSignalSpy sent(&f.send, &QAction::triggered);
        QVERIFY(QTest::qWaitForWindowActive(&f.window));
        f.view->setFocus();
        QTRY_VERIFY(f.view->focusProxy() && f.view->focusProxy()->hasFocus());
        QTest::keyClick(f.view->focusProxy(), Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        QTRY_COMPARE(f.calls, QStringList{call});
        QVERIFY(sent.isEmpty());
    }

    // Typed before the page is up, from outside it: the letters go in, in order, and Ctrl+Return
    // after them puts up the note that holds them.
    void keysTypedBeforeThePageGoInInOrder()
    {
        Fixture f;
        f.typeFromOutside(Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
        f.typeFromOutside(Qt::Key_B, Qt::NoModifier, QStringLiteral("b"));
        f.typeFromOutside(Qt::Key_Return, Qt::ControlModifier, QStringLiteral("\r"));
        QVERIFY(!f.view->takesKeys());
        LOAD_OR_SKIP(f, PMNode::emptyDoc());
        QTRY_COMPARE_WITH_TIMEOUT(f.calls, QStringList{QStringLiteral("commit")}, 10000);
        QVERIFY(!f.documents.isEmpty());
        QCOMPARE(f.documents.last(), plain(QStringLiteral("ab")));
    }

    // An input method's text (a dead key, compose, an input method) typed while keys wait behind a
    // mark on its way from the format bar: it waits in the same line, between the letters.
    void anInputMethodsTextWaitsWithTheKeys()
    {
        Fixture f;
        LOAD_OR_SKIP(f, PMNode::emptyDoc());
        QVERIFY(QTest::qWaitForWindowActive(&f.window));
        f.view->setFocus();
        QTRY_VERIFY(f.view->focusProxy() && f.view->focusProxy()->hasFocus());
        QWidget *target = f.view->focusProxy();
        f.controller.command(QStringLiteral("bold"));
        QTest::keyClick(target, Qt::Key_A, Qt::NoModifier);
        QInputMethodEvent composed;
        composed.setCommitString(QStringLiteral("\u00e9"));
        QCoreApplication::sendEvent(target, &composed);
        QTest::keyClick(target, Qt::Key_B, Qt::NoModifier);
        const PMNode expected = PMNode::doc(
            {PMNode::paragraph({PMNode::textNode(QStringLiteral("a\u00e9b"), std::vector{PMMark::bold()})})});
        QTRY_VERIFY_WITH_TIMEOUT(!f.documents.isEmpty() && f.documents.last().plainText().size() == 3, 10000);
        QCOMPARE(f.documents.last(), expected);
    }

    // The page is kept from one note to the next: each showing starts from its own note, with
    // nothing of the one before (text, marks, undo steps), and the page is not loaded again.
    void eachNoteStartsAfresh()
    {
        Fixture f;
        LOAD_OR_SKIP(f, marked());
        QVERIFY(QTest::qWaitForWindowActive(&f.window));
        f.view->setFocus();
        QTRY_VERIFY(f.view->focusProxy() && f.view->focusProxy()->hasFocus());
        QTest::keyClick(f.view->focusProxy(), Qt::Key_End, Qt::ControlModifier);
        QTest::keyClicks(f.view->focusProxy(), QStringLiteral("x"));
        QTRY_VERIFY(!f.documents.isEmpty());
        QTRY_VERIFY(f.controller.marks().color.has_value());

        f.documents.clear();
        f.show();
        f.view->setNote(plain(QStringLiteral("second")), QStringLiteral("#bfdbc2"), 1.0);
        QTRY_VERIFY_WITH_TIMEOUT(f.view->takesKeys(), 10000);
        f.eval(QStringLiteral("0"));
        QCOMPARE(f.loads, QList<bool>{true});
        QCOMPARE(f.eval(QStringLiteral("document.querySelector('.note-editor').textContent")).toString(),
                 QStringLiteral("second"));
        QCOMPARE(f.eval(QStringLiteral("getComputedStyle(document.querySelector('.note-surface')).backgroundColor")).toString(),
                 QStringLiteral("rgb(191, 219, 194)"));
        QTRY_COMPARE(f.controller.marks(), ActiveMarks{});
        // No undo step of the last note is left to take this one back to it.
        f.view->setFocus();
        QTRY_VERIFY(f.view->focusProxy() && f.view->focusProxy()->hasFocus());
        QTest::keyClick(f.view->focusProxy(), Qt::Key_Z, Qt::ControlModifier);
        QTest::keyClick(f.view->focusProxy(), Qt::Key_End, Qt::ControlModifier);
        QTest::keyClicks(f.view->focusProxy(), QStringLiteral("!"));
        QTRY_VERIFY_WITH_TIMEOUT(!f.documents.isEmpty(), 10000);
        QCOMPARE(f.documents.last(), plain(QStringLiteral("second!")));

        // An item that is not a note sends no document: the page holds none of the last one.
        f.show();
        f.view->setNote(std::nullopt, QStringLiteral("#f4bfcb"), 1.0);
        QTRY_VERIFY_WITH_TIMEOUT(f.view->takesKeys(), 10000);
        f.eval(QStringLiteral("0"));
        QCOMPARE(f.eval(QStringLiteral("document.querySelector('.note-editor').textContent")).toString(), QString());
        QCOMPARE(f.loads, QList<bool>{true});
    }

    // A click beside the note asks the page to put it up after what was typed for it, however far
    // those keys have come: typed before the page was up, they are all in the note it puts up.
    void aPutUpComesAfterTheKeys()
    {
        Fixture f;
        f.typeFromOutside(Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
        f.typeFromOutside(Qt::Key_B, Qt::NoModifier, QStringLiteral("b"));
        f.view->putUp();
        QVERIFY(f.calls.isEmpty());
        LOAD_OR_SKIP(f, PMNode::emptyDoc());
        QTRY_COMPARE_WITH_TIMEOUT(f.calls, QStringList{QStringLiteral("commit")}, 10000);
        QCOMPARE(f.documents.last(), plain(QStringLiteral("ab")));
        // Nothing typed: up at once.
        f.calls.clear();
        f.show();
        f.view->putUp();
        QCOMPARE(f.calls, QStringList{QStringLiteral("commit")});
    }

    // The page's renderer ends while a mark is on its way to it: nothing is held for ever; the
    // note still closes by its keys, and the next note gets a page of its own.
    void aRendererThatEndsLeavesTheClosingKeys_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<QString>("call");
        QTest::newRow("escape") << int(Qt::Key_Escape) << int(Qt::NoModifier) << QStringLiteral("cancel");
        QTest::newRow("ctrl return") << int(Qt::Key_Return) << int(Qt::ControlModifier) << QStringLiteral("commit");
    }
    void aRendererThatEndsLeavesTheClosingKeys()
    {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(QString, call);
        Fixture f;
        LOAD_OR_SKIP(f, PMNode::emptyDoc());
        QVERIFY(QTest::qWaitForWindowActive(&f.window));
        f.view->setFocus();
        QTRY_VERIFY(f.view->focusProxy() && f.view->focusProxy()->hasFocus());
        const qint64 renderer = f.page->page()->renderProcessPid();
        QVERIFY(renderer > 0);
        f.controller.command(QStringLiteral("bold"));
        ::kill(pid_t(renderer), SIGKILL);
        QTRY_VERIFY_WITH_TIMEOUT(f.view->isWithoutPage(), 10000);
        // The engine may take its render widget down with the renderer.
        QWidget *target = f.view->focusProxy() ? f.view->focusProxy() : f.view;
        QTest::keyClick(target, Qt::Key_A, Qt::NoModifier);
        QVERIFY(f.calls.isEmpty());
        QTest::keyClick(target, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        QCOMPARE(f.calls, QStringList{call});
        NoteComposerPage *next = f.pages.page();
        QVERIFY(next != f.page);
        QVERIFY(next->isUsable());
    }

    // With no page to load, Escape still cancels and Ctrl+Return still puts the note up; other
    // keys go nowhere.
    void withoutAPageTheClosingKeysStillClose_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<QStringList>("calls");
        QTest::newRow("escape") << int(Qt::Key_Escape) << int(Qt::NoModifier) << QStringList{QStringLiteral("cancel")};
        QTest::newRow("ctrl return") << int(Qt::Key_Return) << int(Qt::ControlModifier)
                                     << QStringList{QStringLiteral("commit")};
        QTest::newRow("a letter") << int(Qt::Key_A) << int(Qt::NoModifier) << QStringList{};
    }
    void withoutAPageTheClosingKeysStillClose()
    {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(QStringList, calls);
        QTemporaryDir empty;
        Fixture f(empty.path());
        f.window.show();
        f.typeFromOutside(key, Qt::KeyboardModifiers(modifiers));
        QCOMPARE(f.calls, calls);
        QVERIFY(f.loads.isEmpty());
    }

    void navigationElsewhereIsRefused()
    {
        Fixture f;
        LOAD_OR_SKIP(f, PMNode::emptyDoc());
        const QUrl composer = f.view->page()->url();
        f.eval(QStringLiteral("location.href = 'http://127.0.0.1:9/elsewhere.html'; 0"));
        QTest::qWait(300);
        f.eval(QStringLiteral("var a = document.createElement('a'); a.href = 'file:///etc/hostname';"
                              "document.body.appendChild(a); a.click(); 0"));
        QTest::qWait(300);
        f.eval(QStringLiteral("window.open('qrc:/Composer/dist/index.html'); 0"));
        QTest::qWait(300);
        QCOMPARE(f.view->page()->url(), composer);
        QCOMPARE(f.eval(QStringLiteral("typeof window.noteComposer")).toString(), QStringLiteral("object"));
        QCOMPARE(f.loads.count(true), 1);
        // Still the composer, still heard.
        f.eval(QStringLiteral("window.plinketNoteBridge.post({type: 'commit'}); 0"));
        QTRY_COMPARE(f.calls, QStringList{QStringLiteral("commit")});
    }

    void aColourCannotWriteStyle()
    {
        Fixture f;
        const PMNode hostile = PMNode::doc({PMNode::paragraph({PMNode::textNode(
            QStringLiteral("x"), std::vector{PMMark::textColor(QStringLiteral("red;background:url(x)"))})})});
        LOAD_OR_SKIP(f, hostile);
        QCOMPARE(f.eval(QStringLiteral("document.querySelector('.note-editor').textContent")).toString(), QStringLiteral("x"));
        QCOMPARE(f.eval(QStringLiteral("document.querySelectorAll('.note-editor [style]').length")).toInt(), 0);
        QCOMPARE(f.eval(QStringLiteral("getComputedStyle(document.querySelector('.note-editor span')).backgroundImage")).toString(),
                 QStringLiteral("none"));
    }

    void aDocumentThePageCannotHoldIsReadOnly()
    {
        Fixture f;
        LOAD_OR_SKIP(f, PMNode::doc({PMNode{QStringLiteral("heading"), std::nullopt, std::nullopt, std::nullopt,
                                            std::vector{PMNode::textNode(QStringLiteral("x"))}}}));
        QCOMPARE(f.eval(QStringLiteral("document.querySelector('.note-editor').contentEditable")).toString(),
                 QStringLiteral("false"));
        f.eval(QStringLiteral("window.noteComposer.command('bold'); 0"));
        QTest::qWait(200);
        QVERIFY(f.documents.isEmpty());
    }
};

int main(int argc, char **argv)
{
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    TestComposerPage test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_composer_page.moc"
