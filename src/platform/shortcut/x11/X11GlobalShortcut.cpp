#include "platform/shortcut/x11/X11GlobalShortcut.h"

#include "platform/PlatformLog.h"

#include <QGuiApplication>
#include <QKeySequence>
#include <QTimer>

#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>
// xkb.h names a field "explicit".
#define explicit explicit_
#include <xcb/xkb.h>
#undef explicit

#include <cstdlib>

namespace plinket {

namespace {

constexpr xcb_keysym_t numLockSym = 0xff7f;
constexpr xcb_keysym_t scrollLockSym = 0xff14;
constexpr xcb_keysym_t altSym = 0xffe9;   // Alt_L
constexpr xcb_keysym_t superSym = 0xffeb; // Super_L
constexpr uint16_t modifierBits = XCB_MOD_MASK_SHIFT | XCB_MOD_MASK_LOCK | XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1 |
    XCB_MOD_MASK_2 | XCB_MOD_MASK_3 | XCB_MOD_MASK_4 | XCB_MOD_MASK_5;
constexpr uint8_t badAccess = 10;

// The keysym of a Qt key: letters as their lower-case Latin-1 keysym, other Latin-1 keys as
// themselves, function keys from F1 on.
xcb_keysym_t keysymOf(int key)
{
    if (key >= Qt::Key_A && key <= Qt::Key_Z)
        return xcb_keysym_t('a' + (key - Qt::Key_A));
    if (key >= Qt::Key_F1 && key <= Qt::Key_F35)
        return xcb_keysym_t(0xffbe + (key - Qt::Key_F1));
    if (key >= 0x20 && key <= 0xff)
        return xcb_keysym_t(key);
    return 0;
}

} // namespace

X11GlobalShortcut::X11GlobalShortcut(xcb_connection_t *connection, uint32_t root, QObject *parent)
    : GlobalShortcut(parent)
    , m_connection(connection)
    , m_root(root)
{
    m_symbols = xcb_key_symbols_alloc(m_connection);
    // Holding the keys must not fire again and again: with detectable auto-repeat the server
    // sends no release between the repeated presses.
    auto *use = xcb_xkb_use_extension_reply(m_connection, xcb_xkb_use_extension(m_connection, 1, 0), nullptr);
    if (use && use->supported) {
        auto *flags = xcb_xkb_per_client_flags_reply(
            m_connection,
            xcb_xkb_per_client_flags(m_connection, XCB_XKB_ID_USE_CORE_KBD, XCB_XKB_PER_CLIENT_FLAG_DETECTABLE_AUTO_REPEAT,
                                     XCB_XKB_PER_CLIENT_FLAG_DETECTABLE_AUTO_REPEAT, 0, 0, 0),
            nullptr);
        if (!flags || !(flags->value & XCB_XKB_PER_CLIENT_FLAG_DETECTABLE_AUTO_REPEAT))
            qCWarning(lcPlatform) << "the X server keeps auto-repeat undetectable; a held shortcut may fire again";
        free(flags);
        if (const xcb_query_extension_reply_t *xkb = xcb_get_extension_data(m_connection, &xcb_xkb_id))
            m_xkbFirstEvent = xkb->present ? xkb->first_event : 0;
    } else {
        qCWarning(lcPlatform) << "the X server has no XKB; a held shortcut may fire again";
    }
    free(use);
    readMasks();
    QCoreApplication::instance()->installNativeEventFilter(this);
}

X11GlobalShortcut::~X11GlobalShortcut()
{
    if (QCoreApplication::instance())
        QCoreApplication::instance()->removeNativeEventFilter(this);
    for (Entry &entry : m_entries)
        ungrab(entry);
    xcb_flush(m_connection);
    xcb_key_symbols_free(m_symbols);
}

std::unique_ptr<X11GlobalShortcut> X11GlobalShortcut::forApplication()
{
    auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (!x11 || !x11->connection())
        return nullptr;
    xcb_connection_t *connection = x11->connection();
    const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    if (!screen)
        return nullptr;
    return std::make_unique<X11GlobalShortcut>(connection, screen->root);
}

void X11GlobalShortcut::readMasks()
{
    m_masks = {};
    auto *reply = xcb_get_modifier_mapping_reply(m_connection, xcb_get_modifier_mapping(m_connection), nullptr);
    if (!reply)
        return;
    const xcb_keycode_t *codes = xcb_get_modifier_mapping_keycodes(reply);
    const int perModifier = reply->keycodes_per_modifier;
    const auto maskOf = [&](xcb_keysym_t sym) -> uint16_t {
        xcb_keycode_t *wanted = xcb_key_symbols_get_keycode(m_symbols, sym);
        uint16_t mask = 0;
        for (int modifier = 0; wanted && modifier < 8; ++modifier) {
            for (int i = 0; i < perModifier; ++i) {
                const xcb_keycode_t code = codes[modifier * perModifier + i];
                for (const xcb_keycode_t *w = wanted; code != 0 && *w != XCB_NO_SYMBOL; ++w) {
                    if (*w == code)
                        mask |= uint16_t(1u << modifier);
                }
            }
        }
        free(wanted);
        return mask;
    };
    m_masks.numLock = maskOf(numLockSym);
    m_masks.scrollLock = maskOf(scrollLockSym);
    m_masks.alt = maskOf(altSym);
    m_masks.meta = maskOf(superSym);
    if (!m_masks.alt)
        m_masks.alt = XCB_MOD_MASK_1;
    if (!m_masks.meta)
        m_masks.meta = XCB_MOD_MASK_4;
    free(reply);
}

uint16_t X11GlobalShortcut::lockMask() const
{
    return uint16_t(XCB_MOD_MASK_LOCK | m_masks.numLock | m_masks.scrollLock);
}

void X11GlobalShortcut::add(const Definition &shortcut)
{
    Entry entry;
    entry.definition = shortcut;
    m_entries << entry;
    grab(m_entries.last());
}

void X11GlobalShortcut::grab(Entry &entry)
{
    const Qt::KeyboardModifiers modifiers = entry.definition.keys.keyboardModifiers();
    entry.modifiers = 0;
    if (modifiers & Qt::ShiftModifier)
        entry.modifiers |= XCB_MOD_MASK_SHIFT;
    if (modifiers & Qt::ControlModifier)
        entry.modifiers |= XCB_MOD_MASK_CONTROL;
    if (modifiers & Qt::AltModifier)
        entry.modifiers |= m_masks.alt;
    if (modifiers & Qt::MetaModifier)
        entry.modifiers |= m_masks.meta;
    entry.keycodes.clear();
    entry.grabs.clear();
    entry.complete = false;

    const xcb_keysym_t sym = keysymOf(entry.definition.keys.key());
    xcb_keycode_t *codes = sym ? xcb_key_symbols_get_keycode(m_symbols, sym) : nullptr;
    for (const xcb_keycode_t *c = codes; c && *c != XCB_NO_SYMBOL; ++c)
        entry.keycodes << *c;
    free(codes);
    if (entry.keycodes.isEmpty()) {
        qCWarning(lcPlatform, "no key on this keyboard gives the shortcut %s",
                  qUtf8Printable(QKeySequence(entry.definition.keys).toString()));
        return;
    }

    // Every mix of the three locks, each once (a lock without a modifier adds nothing).
    QList<uint16_t> locks{0};
    for (uint16_t lock : {uint16_t(XCB_MOD_MASK_LOCK), m_masks.numLock, m_masks.scrollLock}) {
        if (!lock)
            continue;
        const QList<uint16_t> before = locks;
        for (uint16_t mix : before)
            locks << uint16_t(mix | lock);
    }

    QList<xcb_void_cookie_t> cookies;
    QList<Grab> asked;
    for (uint8_t keycode : std::as_const(entry.keycodes)) {
        for (uint16_t mix : std::as_const(locks)) {
            const uint16_t mods = uint16_t(entry.modifiers | mix);
            cookies << xcb_grab_key_checked(m_connection, 0, m_root, mods, keycode, XCB_GRAB_MODE_ASYNC,
                                            XCB_GRAB_MODE_ASYNC);
            asked << Grab{keycode, mods};
        }
    }
    bool refused = false;
    for (int i = 0; i < cookies.size(); ++i) {
        if (xcb_generic_error_t *error = xcb_request_check(m_connection, cookies[i])) {
            refused = refused || error->error_code == badAccess;
            free(error);
        } else {
            entry.grabs << asked[i];
        }
    }
    entry.complete = entry.grabs.size() == asked.size();
    if (refused && !entry.refusedLogged) {
        entry.refusedLogged = true;
        qCWarning(lcPlatform, "another program holds %s; the shortcut \"%s\" is not available",
                  qUtf8Printable(QKeySequence(entry.definition.keys).toString()), qUtf8Printable(entry.definition.id));
    }
    // A partly granted grab is let go: a shortcut that works only with some locks on confuses.
    if (!entry.complete)
        ungrab(entry);
}

void X11GlobalShortcut::ungrab(Entry &entry)
{
    for (const Grab &g : std::as_const(entry.grabs))
        xcb_ungrab_key(m_connection, g.keycode, m_root, g.modifiers);
    entry.grabs.clear();
}

void X11GlobalShortcut::regrabAll()
{
    m_regrabQueued = false;
    m_armed = -1;
    for (Entry &entry : m_entries)
        ungrab(entry);
    xcb_key_symbols_free(m_symbols);
    m_symbols = xcb_key_symbols_alloc(m_connection);
    readMasks();
    for (Entry &entry : m_entries)
        grab(entry);
    xcb_flush(m_connection);
}

bool X11GlobalShortcut::isGrabbed(const QString &id) const
{
    for (const Entry &entry : m_entries) {
        if (entry.definition.id == id)
            return entry.complete;
    }
    return false;
}

bool X11GlobalShortcut::nativeEventFilter(const QByteArray &eventType, void *message, qintptr *)
{
    if (eventType != "xcb_generic_event_t")
        return false;
    const auto *event = static_cast<const xcb_generic_event_t *>(message);
    const uint8_t type = event->response_type & 0x7f;

    if (type == XCB_MAPPING_NOTIFY ||
        (m_xkbFirstEvent && type == m_xkbFirstEvent &&
         (event->pad0 == XCB_XKB_NEW_KEYBOARD_NOTIFY || event->pad0 == XCB_XKB_MAP_NOTIFY))) {
        // Keycodes and modifiers may mean something else now; Qt reads the new mapping too.
        if (!m_regrabQueued) {
            m_regrabQueued = true;
            QTimer::singleShot(0, this, &X11GlobalShortcut::regrabAll);
        }
        return false;
    }
    if (type != XCB_KEY_PRESS && type != XCB_KEY_RELEASE)
        return false;

    const auto *key = static_cast<const xcb_key_press_event_t *>(message);
    if (type == XCB_KEY_PRESS) {
        const uint16_t held = uint16_t(key->state & modifierBits & ~lockMask());
        for (int i = 0; i < m_entries.size(); ++i) {
            const Entry &entry = m_entries[i];
            if (entry.complete && held == entry.modifiers && entry.keycodes.contains(key->detail)) {
                m_armed = i;
                m_armedKeycode = key->detail;
                ++m_pressesTaken;
                return true;
            }
        }
        return false;
    }
    // The release fires, whatever modifiers were let go before it.
    if (m_armed >= 0 && key->detail == m_armedKeycode) {
        const QString id = m_entries[m_armed].definition.id;
        m_armed = -1;
        QMetaObject::invokeMethod(this, [this, id] { Q_EMIT released(id); }, Qt::QueuedConnection);
        return true;
    }
    return false;
}

} // namespace plinket
