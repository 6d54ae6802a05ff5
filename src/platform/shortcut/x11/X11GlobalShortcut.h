#pragma once

// Global shortcuts as passive key grabs on the X11 root window, through Qt's own connection. A
// combination is grabbed once for every mix of NumLock, CapsLock and ScrollLock, so the locks do
// not hide it. Events are read in a native event filter: the press arms a shortcut and the
// release of its key fires it; both are consumed, so a menu item with the same keys never fires
// as well. XKB detectable auto-repeat is turned on (else holding the keys would fire again and
// again) and the grabs are made again when the keyboard mapping changes.

#include "platform/shortcut/GlobalShortcut.h"

#include <QAbstractNativeEventFilter>
#include <QList>

#include <cstdint>
#include <memory>

struct xcb_connection_t;
struct _XCBKeySymbols;

namespace plinket {

class X11GlobalShortcut final : public GlobalShortcut, public QAbstractNativeEventFilter {
    Q_OBJECT
public:
    // `connection` is the application's (not owned; it outlives the object); grabs go to `root`.
    X11GlobalShortcut(xcb_connection_t *connection, uint32_t root, QObject *parent = nullptr);
    ~X11GlobalShortcut() override;

    // On the application's X11 connection, or null when the application does not run on xcb.
    static std::unique_ptr<X11GlobalShortcut> forApplication();

    bool isAvailable() const override { return true; }
    QString backendName() const override { return QStringLiteral("x11"); }
    void add(const Definition &shortcut) override;

    // Whether every grab of the shortcut was granted.
    bool isGrabbed(const QString &id) const;
    // Presses of a shortcut's keys taken so far, repeats of a held key included.
    int pressesTaken() const { return m_pressesTaken; }

    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *result) override;

private:
    struct Grab {
        uint8_t keycode;
        uint16_t modifiers;
    };
    struct Entry {
        Definition definition;
        uint16_t modifiers = 0; // without the locks
        QList<uint8_t> keycodes;
        QList<Grab> grabs;
        bool refusedLogged = false;
        bool complete = false;
    };
    struct Masks {
        uint16_t alt = 0, meta = 0, numLock = 0, scrollLock = 0;
    };

    void readMasks();
    void grab(Entry &entry);
    void ungrab(Entry &entry);
    void regrabAll();
    uint16_t lockMask() const;

    xcb_connection_t *m_connection;
    uint32_t m_root;
    _XCBKeySymbols *m_symbols = nullptr;
    uint8_t m_xkbFirstEvent = 0;
    Masks m_masks;
    QList<Entry> m_entries;
    // The shortcut whose press was seen and whose key is still down, and that key.
    int m_armed = -1;
    uint8_t m_armedKeycode = 0;
    bool m_regrabQueued = false;
    int m_pressesTaken = 0;
};

} // namespace plinket
