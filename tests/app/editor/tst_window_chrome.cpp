#include "app/editor/WindowChrome.h"

#include <QTest>
#include <QVBoxLayout>
#include <QWindow>

using namespace plinket;

namespace {

// Counts the title changes a window hears of.
class TitleChanges : public QObject {
public:
    explicit TitleChanges(QWidget *window) { window->installEventFilter(this); }
    int count = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        count += event->type() == QEvent::WindowTitleChange;
        return false;
    }
};

// A window with some content, as the board window has.
struct Window {
    QWidget window;
    QWidget *content = new QWidget(&window);

    explicit Window(const QString &title = QString())
    {
        window.setWindowTitle(title);
        auto *layout = new QVBoxLayout(&window);
        layout->addWidget(content);
        new QVBoxLayout(content);
    }
};

} // namespace

class TestWindowChrome : public QObject {
    Q_OBJECT
private slots:
    // However it comes into a window (made in it, put in it, or the window shown later), the window
    // takes its title.
    void titlesTheWindowItEnters()
    {
        Window made;
        auto *chrome = new WindowChrome(QStringLiteral("plinket"), made.content);
        QCOMPARE(made.window.windowTitle(), QStringLiteral("plinket"));
        QCOMPARE(chrome->size(), QSize(0, 0));

        Window put(QStringLiteral("untitled"));
        auto *loose = new WindowChrome(QStringLiteral("plinket"));
        loose->setParent(put.content);
        QCOMPARE(put.window.windowTitle(), QStringLiteral("plinket"));

        // Something else renamed the window; showing it gives the title back.
        put.window.setWindowTitle(QStringLiteral("renamed"));
        put.window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&put.window));
        QCOMPARE(put.window.windowTitle(), QStringLiteral("plinket"));
        QCOMPARE(put.window.windowHandle()->title(), QStringLiteral("plinket"));
        QCOMPARE(loose->size(), QSize(0, 0));
    }

    void setTitleAppliesAtOnce_data()
    {
        QTest::addColumn<QString>("title");
        QTest::newRow("another title") << QStringLiteral("plinket · ours");
        QTest::newRow("an empty title stays empty") << QString();
    }
    void setTitleAppliesAtOnce()
    {
        QFETCH(QString, title);
        Window w;
        auto *chrome = new WindowChrome(QStringLiteral("plinket"), w.content);
        w.window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w.window));
        chrome->setTitle(title);
        QCOMPARE(chrome->title(), title);
        QCOMPARE(w.window.windowTitle(), title);
        QCOMPARE(w.window.windowHandle()->title(), title);
    }

    // Every pass writes the same title; the window hears of it once.
    void idempotent()
    {
        Window w(QStringLiteral("untitled"));
        TitleChanges changes(&w.window);
        auto *chrome = new WindowChrome(QStringLiteral("plinket"), w.content);
        QCOMPARE(changes.count, 1);
        chrome->setTitle(QStringLiteral("plinket"));
        w.window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w.window));
        w.window.hide();
        w.window.show();
        chrome->setParent(w.content);
        chrome->show();
        QCOMPARE(changes.count, 1);
        QCOMPARE(w.window.windowTitle(), QStringLiteral("plinket"));
    }

    // Moved into a second window it titles that one; the first keeps what it was given.
    void aSecondWindow()
    {
        Window first;
        Window second(QStringLiteral("second"));
        auto *chrome = new WindowChrome(QStringLiteral("plinket"), first.content);
        chrome->setParent(second.content);
        QCOMPARE(second.window.windowTitle(), QStringLiteral("plinket"));
        QCOMPARE(first.window.windowTitle(), QStringLiteral("plinket"));

        chrome->setTitle(QStringLiteral("plinket · two"));
        QCOMPARE(second.window.windowTitle(), QStringLiteral("plinket · two"));
        QCOMPARE(first.window.windowTitle(), QStringLiteral("plinket"));

        // Taken out of every window it titles nothing, itself included.
        chrome->setParent(nullptr);
        chrome->setTitle(QStringLiteral("nowhere"));
        QCOMPARE(second.window.windowTitle(), QStringLiteral("plinket · two"));
        QVERIFY(chrome->windowTitle().isEmpty());
        delete chrome;
    }

    void harmlessWithoutAWindow()
    {
        WindowChrome chrome(QStringLiteral("plinket"));
        chrome.setTitle(QStringLiteral("still nothing"));
        QCOMPARE(chrome.title(), QStringLiteral("still nothing"));
        QVERIFY(chrome.windowTitle().isEmpty());
    }
};

QTEST_MAIN(TestWindowChrome)
#include "tst_window_chrome.moc"
