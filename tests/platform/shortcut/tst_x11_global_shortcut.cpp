// The X11 grab on a real X server (an Xvfb started here), typed at through XTest from a
// connection of the test's own: one release gives one request, also with NumLock or CapsLock on,
// while the server repeats the held keys, and while the app's own window with the same menu
// shortcut has the focus; a changed keyboard mapping is grabbed again; a combination another
// program holds is logged and the app goes on.

#include "platform/shortcut/x11/X11GlobalShortcut.h"

#include "support/XvfbServer.h"

#include <QAction>
#include <QApplication>
#include <QMainWindow>
#include <QSignalSpy>
#include <QTest>

#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>
#include <xcb/xtest.h>

#include <algorithm>
#include <cstdlib>

using namespace plinket;
using namespace plinket::test;

namespace {

// Why the tests cannot run, or empty.
QString skipReason;

constexpr xcb_keysym_t controlSym = 0xffe3, altSym = 0xffe9, numLockSym = 0xff7f, capsLockSym = 0xffe5;

const GlobalShortcut::Definition quickNote{QStringLiteral("quickNote"), QStringLiteral("Quick Note"),
                                           QKeyCombination(Qt::ControlModifier | Qt::AltModifier, Qt::Key_N)};
// Typed after each case: once its release is in, everything typed before it has been read.
const GlobalShortcut::Definition sentinel{QStringLiteral("sentinel"), QStringLiteral("Sentinel"),
                                          QKeyCombination(Qt::ControlModifier | Qt::AltModifier, Qt::Key_M)};

// Another program at the keyboard: types through XTest and can grab keys itself.
struct Typist {
    xcb_connection_t *c = xcb_connect(nullptr, nullptr);
    xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    xcb_key_symbols_t *symbols = xcb_key_symbols_alloc(c);
    ~Typist()
    {
        xcb_key_symbols_free(symbols);
        xcb_disconnect(c);
    }
    xcb_keycode_t code(xcb_keysym_t sym) const
    {
        xcb_keycode_t *codes = xcb_key_symbols_get_keycode(symbols, sym);
        const xcb_keycode_t out = codes ? codes[0] : 0;
        free(codes);
        return out;
    }
    void key(uint8_t type, xcb_keysym_t sym)
    {
        xcb_test_fake_input(c, type, code(sym), XCB_CURRENT_TIME, root, 0, 0, 0);
    }
    void tap(xcb_keysym_t sym)
    {
        key(XCB_KEY_PRESS, sym);
        key(XCB_KEY_RELEASE, sym);
    }
    // Ctrl+Alt+<sym>, pressed and let go.
    void chord(xcb_keysym_t sym)
    {
        key(XCB_KEY_PRESS, controlSym);
        key(XCB_KEY_PRESS, altSym);
        key(XCB_KEY_PRESS, sym);
        key(XCB_KEY_RELEASE, sym);
        key(XCB_KEY_RELEASE, altSym);
        key(XCB_KEY_RELEASE, controlSym);
        sync();
    }
    void sync() { free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr)); }

    // Ctrl+Alt and the key at `keycode`, pressed and let go.
    void chordAt(xcb_keycode_t keycode)
    {
        key(XCB_KEY_PRESS, controlSym);
        key(XCB_KEY_PRESS, altSym);
        xcb_test_fake_input(c, XCB_KEY_PRESS, keycode, XCB_CURRENT_TIME, root, 0, 0, 0);
        xcb_test_fake_input(c, XCB_KEY_RELEASE, keycode, XCB_CURRENT_TIME, root, 0, 0, 0);
        key(XCB_KEY_RELEASE, altSym);
        key(XCB_KEY_RELEASE, controlSym);
        sync();
    }

    // The keysyms of one keycode, and how many each keycode has.
    QList<xcb_keysym_t> keysyms(xcb_keycode_t keycode, uint8_t *perKeycode) const
    {
        auto *reply = xcb_get_keyboard_mapping_reply(c, xcb_get_keyboard_mapping(c, keycode, 1), nullptr);
        QList<xcb_keysym_t> out;
        *perKeycode = reply ? reply->keysyms_per_keycode : 0;
        const xcb_keysym_t *syms = reply ? xcb_get_keyboard_mapping_keysyms(reply) : nullptr;
        for (int i = 0; syms && i < reply->keysyms_per_keycode; ++i)
            out << syms[i];
        free(reply);
        return out;
    }
    void setKeysyms(xcb_keycode_t keycode, uint8_t perKeycode, QList<xcb_keysym_t> syms)
    {
        syms.resize(perKeycode, 0);
        xcb_change_keyboard_mapping(c, 1, keycode, perKeycode, syms.constData());
        sync();
    }
    // A keycode that gives no keysym at all.
    xcb_keycode_t unusedKeycode() const
    {
        const xcb_setup_t *setup = xcb_get_setup(c);
        for (int code = setup->max_keycode; code >= setup->min_keycode; --code) {
            uint8_t per = 0;
            const QList<xcb_keysym_t> syms = keysyms(xcb_keycode_t(code), &per);
            if (std::all_of(syms.begin(), syms.end(), [](xcb_keysym_t s) { return s == 0; }))
                return xcb_keycode_t(code);
        }
        return 0;
    }
};

} // namespace

class TestX11GlobalShortcut : public QObject {
    Q_OBJECT

    // Types the sentinel and waits for it, so that every earlier key has been read.
    static void drain(Typist &typist, QSignalSpy &released)
    {
        const qsizetype before = released.size();
        typist.chord('m');
        QTRY_VERIFY(released.size() > before && released.constLast().at(0).toString() == sentinel.id);
        released.removeLast();
    }

private Q_SLOTS:
    void initTestCase()
    {
        if (!skipReason.isEmpty())
            QSKIP(qPrintable(skipReason));
        QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
    }

    void oneReleaseFiresOnce_data()
    {
        QTest::addColumn<xcb_keysym_t>("lock");
        QTest::newRow("plain") << xcb_keysym_t(0);
        QTest::newRow("numlock on") << numLockSym;
        QTest::newRow("capslock on") << capsLockSym;
    }
    void oneReleaseFiresOnce()
    {
        QFETCH(xcb_keysym_t, lock);
        std::unique_ptr<X11GlobalShortcut> shortcut = X11GlobalShortcut::forApplication();
        QVERIFY(shortcut);
        shortcut->add(quickNote);
        shortcut->add(sentinel);
        QVERIFY(shortcut->isGrabbed(quickNote.id));
        QSignalSpy released(shortcut.get(), &GlobalShortcut::released);
        Typist typist;
        if (lock)
            typist.tap(lock);
        typist.chord('n');
        drain(typist, released);
        if (lock)
            typist.tap(lock);
        typist.sync();
        QCOMPARE(released.size(), 1);
        QCOMPARE(released.at(0).at(0).toString(), quickNote.id);
    }

    void holdingTheKeysFiresOnce_data()
    {
        QTest::addColumn<xcb_keysym_t>("lock");
        QTest::newRow("plain") << xcb_keysym_t(0);
        QTest::newRow("numlock on") << numLockSym;
    }
    void holdingTheKeysFiresOnce()
    {
        QFETCH(xcb_keysym_t, lock);
        std::unique_ptr<X11GlobalShortcut> shortcut = X11GlobalShortcut::forApplication();
        shortcut->add(quickNote);
        shortcut->add(sentinel);
        QSignalSpy released(shortcut.get(), &GlobalShortcut::released);
        Typist typist;
        if (lock)
            typist.tap(lock);
        typist.key(XCB_KEY_PRESS, controlSym);
        typist.key(XCB_KEY_PRESS, altSym);
        typist.key(XCB_KEY_PRESS, 'n');
        typist.sync();
        // The server repeats the held key (after its repeat delay) until it goes up.
        QTRY_VERIFY_WITH_TIMEOUT(shortcut->pressesTaken() >= 3, 10000);
        typist.key(XCB_KEY_RELEASE, 'n');
        typist.key(XCB_KEY_RELEASE, altSym);
        typist.key(XCB_KEY_RELEASE, controlSym);
        typist.sync();
        drain(typist, released);
        if (lock)
            typist.tap(lock);
        typist.sync();
        QCOMPARE(released.size(), 1);
    }

    void theMenuShortcutDoesNotFireAsWell()
    {
        QMainWindow window;
        auto *action = new QAction(QStringLiteral("Quick Note"), &window);
        action->setShortcut(QKeySequence(QStringLiteral("Ctrl+Alt+N")));
        window.addAction(action);
        QSignalSpy triggered(action, &QAction::triggered);
        window.resize(200, 100);
        window.show();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));

        Typist typist;
        {
            // Without the grab the focused window takes the keys: the fixture reaches the menu item.
            typist.chord('n');
            QTRY_COMPARE(triggered.size(), 1);
        }
        std::unique_ptr<X11GlobalShortcut> shortcut = X11GlobalShortcut::forApplication();
        shortcut->add(quickNote);
        shortcut->add(sentinel);
        QSignalSpy released(shortcut.get(), &GlobalShortcut::released);
        typist.chord('n');
        drain(typist, released);
        QCOMPARE(released.size(), 1);
        QCOMPARE(triggered.size(), 1);
    }

    void aNewKeyboardMappingIsGrabbedAgain()
    {
        std::unique_ptr<X11GlobalShortcut> shortcut = X11GlobalShortcut::forApplication();
        shortcut->add(quickNote);
        shortcut->add(sentinel);
        QSignalSpy released(shortcut.get(), &GlobalShortcut::released);
        Typist typist;
        // "n" moves to a keycode that had no key: the shortcut follows it there.
        const xcb_keycode_t old = typist.code('n');
        const xcb_keycode_t moved = typist.unusedKeycode();
        QVERIFY(old && moved);
        uint8_t per = 0;
        const QList<xcb_keysym_t> oldSyms = typist.keysyms(old, &per);
        typist.setKeysyms(moved, per, oldSyms);
        typist.setKeysyms(old, per, {});
        // Typed until the grab has followed (the mapping reaches the app's connection on its own time).
        QTRY_VERIFY_WITH_TIMEOUT((typist.chordAt(moved), !released.isEmpty()), 10000);
        drain(typist, released);
        released.clear();
        typist.chordAt(old);
        typist.chordAt(moved);
        drain(typist, released);
        QCOMPARE(released.size(), 1);
        typist.setKeysyms(old, per, oldSyms);
        typist.setKeysyms(moved, per, {});
    }

    void aCombinationHeldElsewhereIsLogged()
    {
        Typist other;
        xcb_generic_error_t *error = xcb_request_check(
            other.c, xcb_grab_key_checked(other.c, 0, other.root, XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1, other.code('n'),
                                          XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
        QVERIFY(!error);
        std::unique_ptr<X11GlobalShortcut> shortcut = X11GlobalShortcut::forApplication();
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^another program holds .*quickNote"));
        shortcut->add(quickNote);
        QVERIFY(!shortcut->isGrabbed(quickNote.id));
        // The app goes on: other shortcuts still work.
        shortcut->add(sentinel);
        QVERIFY(shortcut->isGrabbed(sentinel.id));
        QSignalSpy released(shortcut.get(), &GlobalShortcut::released);
        Typist typist;
        drain(typist, released);
        QCOMPARE(released.size(), 0);
    }
};

int main(int argc, char **argv)
{
    XvfbServer xvfb;
    skipReason = xvfb.start(QStringLiteral("640x480x24"));
    qputenv("QT_QPA_PLATFORM", skipReason.isEmpty() ? "xcb" : "offscreen");
    QApplication app(argc, argv);
    TestX11GlobalShortcut test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_x11_global_shortcut.moc"
