// The composer's bridge without a web engine: the page's messages, and what goes into the page
// (recorded in place of the page) after a load, on updates and for the format bar's commands.

#include "app/compose/note/ComposerController.h"
#include "app/compose/note/ComposerScripts.h"
#include "app/compose/note/NoteComposerCoordinator.h"
#include "app/compose/note/NoteComposerPage.h"
#include "app/compose/note/NoteComposerWebView.h"

#include <QApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

using namespace plinket;

namespace {

// Both the page the coordinator is told to expect and the one a Fixture reports by default, so
// messages are heard unless a test changes one of the two.
const QUrl composerUrl(QStringLiteral("qrc:/Composer/dist/index.html"));

// JSON written with single quotes, which the page's messages never hold.
QJsonObject object(const char *json)
{
    // Text that is not valid JSON gives an empty object and no failure here, so a slip in a
    // literal looks like a message without a type. An apostrophe inside a text would also turn
    // into a double quote and end the string early.
    return QJsonDocument::fromJson(QByteArray(json).replace('\'', '"')).object();
}

PMNode textDoc(const QString &text)
{
    return PMNode::doc({PMNode::paragraph({PMNode::textNode(text)})});
}

// Expected scripts go through the same wrapper as the real ones, so the tests pin the calls, their
// arguments and their order, not the wrapping.
QString P(const QString &call)
{
    return ComposerScripts::call(call);
}

QString setDoc(const std::optional<PMNode> &document)
{
    return P(QStringLiteral("setDoc(") + ComposerScripts::documentArgument(document) + QLatin1Char(')'));
}

QString setPaper(const char *hex)
{
    return P(QStringLiteral("setPaper(\"") + QLatin1String(hex) + QStringLiteral("\")"));
}

// A coordinator whose scripts are written down, whose page URL the test chooses, and whose
// callbacks are logged; `refuse` makes the document callback refuse.
struct Fixture {
    // The coordinator is built from the controller and the view, and its callbacks write to the
    // lists below, so all of these are declared before it. They are then ready when it is
    // constructed and still there when it is destroyed.
    ComposerController controller;
    QWidget view;
    QStringList sent;
    QUrl pageUrl = composerUrl;
    QList<PMNode> changed;
    QStringList calls;
    bool refuse = false;
    NoteComposerCoordinator coordinator{controller, &view,
                                        {[this](const PMNode &document) {
                                             // Logged before the answer is given, so `changed`
                                             // counts refused documents too.
                                             changed.append(document);
                                             return !refuse;
                                         },
                                         [this] { calls.append(QStringLiteral("commit")); },
                                         [this] { calls.append(QStringLiteral("cancel")); }},
                                        [this](const QString &script) { sent.append(script); }};

    Fixture()
    {
        coordinator.setComposerUrl(composerUrl);
        // Read through the fixture at each call, so a test may set pageUrl after construction.
        coordinator.setPageUrl([this] { return pageUrl; });
    }
    QString typography(double scale) const { return ComposerScripts::typographyScript(scale); }
};

} // namespace

// Tests that need a coordinator make a Fixture of their own, so no document, marks or readiness
// carry over from one test or data row to the next. The usual course is update() to stage what the
// page should show, loadFinished() to send it, then postMessage() for what the page says back.
class TestComposerBridge : public QObject {
    Q_OBJECT

private slots:
    void messages_data()
    {
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("outcome"); // the callbacks' log, then the marks, "|"-joined
        // Read as: the document callback ran with the text "hi", and the marks stayed at the
        // sentinel. An ignored message gives "|-", with nothing on the left.
        QTest::newRow("doc changed") << "{'type':'docChanged','pm':{'type':'doc','content':[{'type':'paragraph','content':[{'type':'text','text':'hi'}]}]}}"
                                     << "doc:hi|-";
        QTest::newRow("doc without pm") << "{'type':'docChanged'}" << "|-";
        QTest::newRow("pm not an object") << "{'type':'docChanged','pm':'{}'}" << "|-";
        QTest::newRow("pm that does not decode") << "{'type':'docChanged','pm':{'type':3}}" << "|-";
        QTest::newRow("all marks and a colour")
            << "{'type':'selectionChanged','marks':{'bold':true,'italic':true,'underline':true,'strike':true,'color':'#c94a66'}}"
            << "|bius#c94a66";
        // Only a real JSON true switches a flag on: the number 1 and the string 'true' count as
        // off, and a null colour as none, which leaves "s".
        QTest::newRow("missing and mistyped flags are off")
            << "{'type':'selectionChanged','marks':{'bold':1,'italic':'true','strike':true,'color':null}}" << "|s";
        QTest::newRow("a colour that is not a string")
            << "{'type':'selectionChanged','marks':{'bold':true,'color':7}}" << "|b";
        // Here the whole message is dropped and the old marks stay, whereas a wrong value inside a
        // proper marks object only loses that one value.
        QTest::newRow("marks not an object") << "{'type':'selectionChanged','marks':[true]}" << "|-";
        QTest::newRow("commit") << "{'type':'commit'}" << "commit|-";
        QTest::newRow("cancel") << "{'type':'cancel'}" << "cancel|-";
        QTest::newRow("unknown type") << "{'type':'save'}" << "|-";
        QTest::newRow("type not a string") << "{'type':['commit']}" << "|-";
        QTest::newRow("no type") << "{'pm':{'type':'doc'}}" << "|-";
    }
    void messages()
    {
        QFETCH(QString, message);
        QFETCH(QString, outcome);
        Fixture f;
        // Marks the page never sent, so an ignored message shows as "-".
        f.controller.setMarks({false, false, false, false, QStringLiteral("sentinel")});
        // The UTF-8 bytes are a temporary that lives until the end of this statement, long enough
        // for object() to read them through the pointer.
        f.coordinator.postMessage(object(message.toUtf8().constData()));

        QStringList log = f.calls;
        // Takes the first child of the first paragraph without checking for either, so a new row
        // whose document decodes must hold a paragraph with something in it.
        for (const PMNode &document : f.changed)
            log.append(QStringLiteral("doc:") + document.content->front().content->front().text.value_or(QString()));
        // Flags are written in the fixed order b, i, u, s, then the colour. Marks that were set
        // but are all off give an empty string, which keeps them apart from the "-" of untouched
        // ones.
        const ActiveMarks &m = f.controller.marks();
        QString marks = m.color == QStringLiteral("sentinel")
                            ? QStringLiteral("-")
                            : QString(m.bold ? "b" : "") + (m.italic ? "i" : "") + (m.underline ? "u" : "")
                                  + (m.strike ? "s" : "") + m.color.value_or(QString());
        QCOMPARE(log.join(QLatin1Char(',')) + QLatin1Char('|') + marks, outcome);
        // A document heard from the page counts at once as the one the page holds; without one,
        // nothing counts as pushed, since no load has happened here.
        if (!f.changed.isEmpty())
            QCOMPARE(f.coordinator.pushedDocument(), std::optional<PMNode>(f.changed.front()));
        else
            QVERIFY(!f.coordinator.pushedDocument());
    }

    void marksNotifyOnlyOnChange()
    {
        Fixture f;
        // Three messages make two signals: the first turns bold on, the second repeats it and is
        // silent, and the third differs by its colour alone.
        QSignalSpy changed(&f.controller, &ComposerController::marksChanged);
        const QJsonObject bold = object("{'type':'selectionChanged','marks':{'bold':true}}");
        f.coordinator.postMessage(bold);
        f.coordinator.postMessage(bold);
        QCOMPARE(changed.size(), 1);
        f.coordinator.postMessage(object("{'type':'selectionChanged','marks':{'bold':true,'color':'#c94a66'}}"));
        QCOMPARE(changed.size(), 2);
    }

    void orderAfterLoad()
    {
        Fixture f;
        const PMNode note = textDoc(QStringLiteral("milk"));
        f.coordinator.update(note, QStringLiteral("#f4bfcb"), 1.6);
        // A second update before the load replaces the first: only #fbe7a1 may appear in the
        // scripts below, and #f4bfcb must not be sent at all.
        f.coordinator.update(note, QStringLiteral("#fbe7a1"), 1.6);
        QVERIFY(f.sent.isEmpty());
        QVERIFY(!f.controller.isReady());

        f.coordinator.loadFinished(true);
        QVERIFY(f.controller.isReady());
        // Comparing whole lists pins the order as well as the content: chrome, paper, typography,
        // document, and the focus last. An extra or repeated script fails too.
        QCOMPARE(f.sent, (QStringList{P(QStringLiteral("setChrome(false)")), setPaper("#fbe7a1"), f.typography(1.6),
                                      setDoc(note), P(QStringLiteral("focus()"))}));
    }

    void failedLoadSendsNothing()
    {
        Fixture f;
        f.coordinator.update(PMNode::emptyDoc(), QStringLiteral("#f4bfcb"), 1.6);
        f.coordinator.loadFinished(false);
        QVERIFY(f.sent.isEmpty());
        QVERIFY(!f.coordinator.isLoaded());
        QVERIFY(!f.controller.isReady());
    }

    void echoIsNotSentBack()
    {
        Fixture f;
        f.coordinator.update(PMNode::emptyDoc(), QStringLiteral("#f4bfcb"), 1.6);
        f.coordinator.loadFinished(true);
        // Drops the scripts of the load, so the next comparison sees only what follows the page's
        // own message.
        f.sent.clear();
        f.coordinator.postMessage(object(
            "{'type':'docChanged','pm':{'type':'doc','content':[{'type':'paragraph','content':[{'type':'text','text':'hi'}]}]}}"));
        QCOMPARE(f.changed.size(), 1);
        // The app stages what the page reported and updates the view with it.
        f.coordinator.update(f.changed.front(), QStringLiteral("#f4bfcb"), 1.6);
        // The paper goes out on every one of these updates, even unchanged, but setDoc must be
        // missing: the document equals the one the page just reported, and sending it would
        // replace the text under the user's typing.
        QCOMPARE(f.sent, QStringList{setPaper("#f4bfcb")});
        // A document changed elsewhere (a partner's edit) goes to the page.
        const PMNode partner = textDoc(QStringLiteral("theirs"));
        f.coordinator.update(partner, QStringLiteral("#f4bfcb"), 1.6);
        QCOMPARE(f.sent.last(), setDoc(partner));
    }

    void scaleChangeSendsTypographyAgain()
    {
        Fixture f;
        f.coordinator.update(PMNode::emptyDoc(), QStringLiteral("#f4bfcb"), 1.6);
        f.coordinator.loadFinished(true);
        f.sent.clear();
        // The same scale as at the load, so no typography script is expected; the change to 1.2
        // further down must send one.
        f.coordinator.update(PMNode::emptyDoc(), QStringLiteral("#f4bfcb"), 1.6);
        QCOMPARE(f.sent, QStringList{setPaper("#f4bfcb")});
        f.sent.clear();
        f.coordinator.update(PMNode::emptyDoc(), QStringLiteral("#f4bfcb"), 1.2);
        QCOMPARE(f.sent, (QStringList{setPaper("#f4bfcb"), f.typography(1.2)}));
        QCOMPARE(f.coordinator.pushedScale(), std::optional<double>(1.2));
    }

    void noDocumentSendsNoSetDoc()
    {
        Fixture f;
        // No document at all leaves setDoc out, unlike a document that cannot be encoded, which
        // goes as setDoc(null) in the next test.
        f.coordinator.update(std::nullopt, QStringLiteral("#f4bfcb"), 1.6);
        f.coordinator.loadFinished(true);
        QCOMPARE(f.sent, (QStringList{P(QStringLiteral("setChrome(false)")), setPaper("#f4bfcb"), f.typography(1.6),
                                      P(QStringLiteral("focus()"))}));
    }

    void unencodableDocumentGoesAsNull()
    {
        Fixture f;
        PMNode odd = PMNode::emptyDoc();
        // JSON has no infinity, so this attribute makes the document impossible to encode. The
        // page gets null, yet the coordinator still remembers the document it was given and not
        // the null.
        odd.attrs = std::map<QString, PMValue>{{QStringLiteral("x"), PMValue(std::numeric_limits<double>::infinity())}};
        f.coordinator.update(odd, QStringLiteral("#f4bfcb"), 1.6);
        f.coordinator.loadFinished(true);
        QVERIFY(f.sent.contains(P(QStringLiteral("setDoc(null)"))));
        QCOMPARE(f.coordinator.pushedDocument(), std::optional<PMNode>(odd));
    }

    void commands_data()
    {
        QTest::addColumn<QString>("command"); // "bold", "color:<hex>", "color:", "focus"
        QTest::addColumn<QString>("script");
        QTest::newRow("bold") << "bold" << P(QStringLiteral("command(\"bold\")"));
        QTest::newRow("strike") << "strike" << P(QStringLiteral("command(\"strike\")"));
        QTest::newRow("a colour") << "color:#c94a66" << P(QStringLiteral("setTextColor(\"#c94a66\")"));
        QTest::newRow("no colour") << "color:" << P(QStringLiteral("setTextColor(null)"));
        QTest::newRow("focus") << "focus" << P(QStringLiteral("focus()"));
    }
    void commands()
    {
        QFETCH(QString, command);
        QFETCH(QString, script);
        // Each command runs on a page not yet loaded and on a loaded one, with a new fixture and
        // window each time.
        for (const bool loaded : {false, true}) {
            Fixture f;
            QWidget window;
            auto *layout = new QVBoxLayout(&window);
            auto *elsewhere = new QLineEdit(&window);
            layout->addWidget(elsewhere);
            f.view.setParent(&window);
            // A plain QWidget has the policy NoFocus by default; this one stands where the web
            // view would take the focus.
            f.view.setFocusPolicy(Qt::StrongFocus);
            layout->addWidget(&f.view);
            window.show();
            // A widget has the keyboard focus only in the active window, so the focus checks have
            // to wait for the activation.
            QApplication::setActiveWindow(&window);
            QVERIFY(QTest::qWaitForWindowActive(&window));
            // The focus starts in another widget, and the test waits until it is there; otherwise
            // the check at the end could pass without the command having moved it.
            elsewhere->setFocus();
            QTRY_COMPARE(QApplication::focusWidget(), elsewhere);
            if (loaded)
                f.coordinator.loadFinished(true);
            f.sent.clear();

            if (command == QLatin1String("focus"))
                f.controller.focus();
            else if (command.startsWith(QLatin1String("color:"))) {
                // Skips the six characters of "color:". "color:#c94a66" leaves "#c94a66", while
                // "color:" leaves nothing and becomes nullopt, which the page must receive as
                // null.
                const QString hex = command.mid(6);
                f.controller.setTextColor(hex.isEmpty() ? std::nullopt : std::optional(hex));
            } else
                f.controller.command(command);
            // Before the page is ready the command is lost; the view takes the focus either way.
            QCOMPARE(f.sent, loaded ? QStringList{script} : QStringList{});
            QTRY_COMPARE(QApplication::focusWidget(), &f.view);
            // The window is destroyed before the fixture and deletes its children. The view is a
            // member of the fixture, not a heap object, so it has to leave the window first.
            f.view.setParent(nullptr);
        }
    }

    void newViewIsNotReadyUntilItsPageLoads()
    {
        Fixture first;
        first.coordinator.loadFinished(true);
        QVERIFY(first.controller.isReady());
        QWidget second;
        QStringList sent;
        // A second coordinator on the same controller takes it over: the controller now points at
        // the new view, and the readiness won by the first page is gone.
        NoteComposerCoordinator next(first.controller, &second, {}, [&sent](const QString &s) { sent.append(s); });
        QVERIFY(!first.controller.isReady());
        QCOMPARE(first.controller.webView(), &second);
        // The first page loading again must not make the new view look ready.
        first.coordinator.loadFinished(true);
        QVERIFY(!first.controller.isReady());
        // Clears the scripts of the first page's loads, so that both lists being empty shows the
        // command reached neither the old page nor the new one, which has not loaded.
        first.sent.clear();
        first.controller.command(QStringLiteral("bold"));
        QVERIFY(sent.isEmpty());
        QVERIFY(first.sent.isEmpty());
    }

    void foreignPageIsNotHeard_data()
    {
        QTest::addColumn<QUrl>("url");
        QTest::addColumn<bool>("heard");
        QTest::newRow("the composer") << composerUrl << true;
        // The empty authority written out as "//" and a fragment both still name the same page, so
        // this address must be heard like the plain one.
        QTest::newRow("the composer with a fragment") << QUrl(QStringLiteral("qrc:///Composer/dist/index.html#x")) << true;
        QTest::newRow("another page") << QUrl(QStringLiteral("https://example.com/")) << false;
        QTest::newRow("another resource") << QUrl(QStringLiteral("qrc:/Composer/dist/other.html")) << false;
        // A query, unlike a fragment, makes it another address, and the next row shows that an
        // equal path under another scheme is not enough either.
        QTest::newRow("the composer with a query") << QUrl(QStringLiteral("qrc:/Composer/dist/index.html?x=1")) << false;
        QTest::newRow("a file of the same path") << QUrl(QStringLiteral("file:///Composer/dist/index.html")) << false;
        QTest::newRow("blank") << QUrl(QStringLiteral("about:blank")) << false;
    }
    void foreignPageIsNotHeard()
    {
        QFETCH(QUrl, url);
        QFETCH(bool, heard);
        Fixture f;
        f.pageUrl = url;
        f.coordinator.update(PMNode::emptyDoc(), QStringLiteral("#f4bfcb"), 1.6);
        // The load is judged by the page's address too: a successful load of a foreign page
        // neither makes the controller ready nor sends a script.
        f.coordinator.loadFinished(true);
        f.coordinator.postMessage(object("{'type':'commit'}"));
        // A document without content still decodes, so on the composer's page it reaches the
        // callback.
        f.coordinator.postMessage(object("{'type':'docChanged','pm':{'type':'doc'}}"));
        f.coordinator.postMessage(object("{'type':'selectionChanged','marks':{'bold':true}}"));
        QCOMPARE(f.calls.size(), heard ? 1 : 0);
        QCOMPARE(f.changed.size(), heard ? 1 : 0);
        QCOMPARE(f.controller.marks().bold, heard);
        QCOMPARE(f.controller.isReady(), heard);
        QCOMPARE(f.sent.isEmpty(), !heard);
    }

    void noComposerPageHearsNothing()
    {
        Fixture f;
        // The page's own address still names the composer here; with no expected address to
        // compare it with, neither its load nor its messages count.
        f.coordinator.setComposerUrl(QUrl());
        f.coordinator.loadFinished(true);
        f.coordinator.postMessage(object("{'type':'commit'}"));
        QVERIFY(f.calls.isEmpty());
        QVERIFY(f.sent.isEmpty());
    }

    void refusedDocumentIsTakenBack()
    {
        Fixture f;
        const PMNode accepted = textDoc(QStringLiteral("short"));
        f.coordinator.update(accepted, QStringLiteral("#f4bfcb"), 1.6);
        f.coordinator.loadFinished(true);
        f.sent.clear();
        // Set only after the load, so the accepted document is already in the page and is there to
        // go back to.
        f.refuse = true;
        f.coordinator.postMessage(object(
            "{'type':'docChanged','pm':{'type':'doc','content':[{'type':'paragraph','content':[{'type':'text','text':'far too long'}]}]}}"));
        QCOMPARE(f.changed.size(), 1);
        // No update follows a refusal: the last document the app took goes back at once.
        QCOMPARE(f.sent, (QStringList{setPaper("#f4bfcb"), setDoc(accepted)}));
        // The refused text must not count as what the page holds, or a later update with the
        // accepted document would be compared against the wrong one.
        QCOMPARE(f.coordinator.pushedDocument(), std::optional<PMNode>(accepted));
        // Typing on from there is heard as before.
        f.refuse = false;
        f.sent.clear();
        f.coordinator.postMessage(object(
            "{'type':'docChanged','pm':{'type':'doc','content':[{'type':'paragraph','content':[{'type':'text','text':'shorter'}]}]}}"));
        // `changed` now holds two documents, the refused one first; last() is the text the app
        // accepted. As it came from the page, only the paper follows.
        f.coordinator.update(f.changed.last(), QStringLiteral("#f4bfcb"), 1.6);
        QCOMPARE(f.sent, QStringList{setPaper("#f4bfcb")});
    }

    void findingThePage_data()
    {
        QTest::addColumn<QStringList>("files"); // made under a fresh folder
        QTest::addColumn<QString>("page");      // expected, under that folder; empty for none
        // With both files present the one under dist wins; the root is used only when dist has no
        // page.
        QTest::newRow("the built page") << QStringList{"dist/index.html", "index.html"} << "dist/index.html";
        QTest::newRow("a page at the root") << QStringList{"index.html", "dist/composer.js"} << "index.html";
        QTest::newRow("no page") << QStringList{"dist/composer.js"} << "";
        // Creating the file x turns dist/index.html into a folder, so a check for mere existence
        // would wrongly find a page here.
        QTest::newRow("a folder named like the page") << QStringList{"dist/index.html/x"} << "";
    }
    void findingThePage()
    {
        QFETCH(QStringList, files);
        QFETCH(QString, page);
        QTemporaryDir root;
        for (const QString &name : files) {
            // Makes the folders above the file first, as opening a file does not create them. The
            // files stay empty, since only their place matters to the search.
            QVERIFY(QDir(root.path()).mkpath(QFileInfo(root.filePath(name)).path()));
            QFile file(root.filePath(name));
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        const std::optional<QUrl> found = NoteComposerPage::indexUrl(root.path());
        QCOMPARE(found.has_value(), !page.isEmpty());
        if (found)
            QCOMPARE(*found, QUrl::fromLocalFile(root.filePath(page)));
    }

    // The keys the page keeps from the window's shortcuts: its own editing, its Escape and its
    // paste, which the Edit menu's Paste (a picture for the board) must not take.
    void keysThePageKeeps_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<bool>("kept");
        const int ctrl = Qt::ControlModifier;
        QTest::newRow("Escape") << int(Qt::Key_Escape) << int(Qt::NoModifier) << true;
        QTest::newRow("Ctrl+Z") << int(Qt::Key_Z) << ctrl << true;
        QTest::newRow("Ctrl+B") << int(Qt::Key_B) << ctrl << true;
        QTest::newRow("Ctrl+V") << int(Qt::Key_V) << ctrl << true;
        QTest::newRow("Shift+Insert") << int(Qt::Key_Insert) << int(Qt::ShiftModifier) << true;
        QTest::newRow("Ctrl+D, the menu's Draw") << int(Qt::Key_D) << ctrl << false;
        QTest::newRow("Ctrl+Alt+N, the menu's Quick Note") << int(Qt::Key_N) << int(Qt::ControlModifier | Qt::AltModifier)
                                                          << false;
    }
    void keysThePageKeeps()
    {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(bool, kept);
        // Qt sends ShortcutOverride to the focused widget before it tries the shortcuts; a widget
        // that accepts it gets the key as an ordinary key press. The function under test is
        // static, so the event alone is enough and no web view is made.
        const QKeyEvent event(QEvent::ShortcutOverride, key, Qt::KeyboardModifiers(modifiers));
        QCOMPARE(NoteComposerWebView::composerWantsKey(event), kept);
    }

    void theBuiltPageIsInTheResources()
    {
        QCOMPARE(NoteComposerPage::indexUrl(), std::optional(QUrl(QStringLiteral("qrc:/Composer/dist/index.html"))));
        // QFileInfo gives size 0 for a file that does not exist, so one check covers both a
        // missing and an empty file, and the name is printed on failure.
        for (const char *name : {"composer.js", "NOTICE.txt", "LICENSE-prosemirror.txt", "LICENSE-orderedmap.txt",
                                 "LICENSE-rope-sequence.txt", "LICENSE-w3c-keyname.txt"})
            QVERIFY2(QFileInfo(QStringLiteral(":/Composer/dist/") + QLatin1String(name)).size() > 0, name);
    }
};

// The widgets in these tests need a QApplication, which this macro creates when Qt Widgets is part
// of the build.
QTEST_MAIN(TestComposerBridge)
#include "tst_composer_bridge.moc"
