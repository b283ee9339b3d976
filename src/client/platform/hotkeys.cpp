/*
 * Grabs up to two global key combinations on the X11 root window and reports their presses as
 * activated(entry). apply stores a combination, sets the enabled state from the combination alone,
 * then tries the grab, which sets grabbed; disable ungrabs and clears both states. The native
 * event filter is installed only when a display exists, and it matches key presses against the
 * grabbed entries. Without X11 support compiled in, or without a display, entries keep only their
 * enabled state.
 */
#include "hotkeys.h"

#include "keytable.h"

#include <QGuiApplication>

#ifdef TAVIK_HAVE_X11
#include <QtGui/qguiapplication_platform.h>

#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <xcb/xcb.h>
#endif

namespace tavik::platform {

#ifdef TAVIK_HAVE_X11
namespace {

Display *x11Display()
{
    if (!qGuiApp)
        return nullptr;
    auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->display() : nullptr;
}

KeySym keySymForIndex(int index)
{
    // Uses the same index layout as qtKeyForIndex: index 11 gives XK_A and index 37 gives XK_F1.
    if (index >= 1 && index <= 10)
        return XK_0 + (index - 1);
    if (index >= 11 && index <= 36)
        return XK_A + (index - 11);
    if (index >= 37 && index <= 60)
        return XK_F1 + (index - 37);
    return NoSymbol;
}

// Num Lock and Caps Lock must not stop a hot key, so each combination is
// grabbed with every state of the two.
constexpr unsigned kLockVariants[] = {0, LockMask, Mod2Mask, LockMask | Mod2Mask};
// Only these modifiers take part in matching a press, so lock bits in the event state are masked
// off.
constexpr unsigned kRelevantMods = ControlMask | ShiftMask | Mod1Mask;

bool g_grabFailed = false;
int recordGrabError(Display *, XErrorEvent *event)
{
    // BadAccess is the error the server sends when another client already holds the combination.
    if (event->error_code == BadAccess)
        g_grabFailed = true;
    return 0;
}

} // namespace
#endif

GlobalHotKeys::GlobalHotKeys(QObject *parent) : QObject(parent)
{
    if (platformSupported())
        QCoreApplication::instance()->installNativeEventFilter(this);
}

GlobalHotKeys::~GlobalHotKeys()
{
    for (int i = 0; i < kEntries; ++i)
        disable(i);
    if (QCoreApplication::instance())
        QCoreApplication::instance()->removeNativeEventFilter(this);
}

bool GlobalHotKeys::platformSupported()
{
#ifdef TAVIK_HAVE_X11
    return x11Display() != nullptr;
#else
    return false;
#endif
}

bool GlobalHotKeys::apply(int entry, const HotKeyCombo &combo)
{
    if (entry < 0 || entry >= kEntries)
        return false;
    disable(entry);
    Entry &e = m_entries[entry];
    e.combo = combo;
    // Enabled depends only on the combination; a failed grab leaves the entry enabled but not
    // grabbed.
    e.enabled = combo.hasModifier() && qtKeyForIndex(combo.keyIndex) != 0;
    if (e.enabled)
        e.grabbed = grab(e);
    return e.enabled;
}

void GlobalHotKeys::disable(int entry)
{
    if (entry < 0 || entry >= kEntries)
        return;
    Entry &e = m_entries[entry];
    if (e.grabbed)
        ungrab(e);
    e.enabled = false;
    e.grabbed = false;
}

bool GlobalHotKeys::isEnabled(int entry) const
{
    return entry >= 0 && entry < kEntries && m_entries[entry].enabled;
}

bool GlobalHotKeys::isGrabbed(int entry) const
{
    return entry >= 0 && entry < kEntries && m_entries[entry].grabbed;
}

bool GlobalHotKeys::grab(Entry &e)
{
#ifdef TAVIK_HAVE_X11
    Display *display = x11Display();
    if (!display)
        return false;
    const KeySym sym = keySymForIndex(e.combo.keyIndex);
    // A keysym with no key on the current keyboard maps to keycode 0, and then nothing is grabbed.
    e.keycode = XKeysymToKeycode(display, sym);
    if (e.keycode == 0)
        return false;
    e.modifiers =
        (e.combo.ctrl ? ControlMask : 0) | (e.combo.shift ? ShiftMask : 0) | (e.combo.alt ? Mod1Mask : 0);
    const Window root = DefaultRootWindow(display);
    // This sync flushes earlier requests, so their errors are not counted against this grab. The
    // second sync waits for the errors of the four grabs while recordGrabError is installed, and
    // the previous handler is restored after that.
    XSync(display, False);
    g_grabFailed = false;
    auto previous = XSetErrorHandler(recordGrabError);
    for (unsigned lock : kLockVariants)
        XGrabKey(display, int(e.keycode), e.modifiers | lock, root, True, GrabModeAsync, GrabModeAsync);
    XSync(display, False);
    XSetErrorHandler(previous);
    if (g_grabFailed) {
        // Another program holds the combination.
        for (unsigned lock : kLockVariants)
            XUngrabKey(display, int(e.keycode), e.modifiers | lock, root);
        XSync(display, False);
        return false;
    }
    return true;
#else
    Q_UNUSED(e);
    return false;
#endif
}

void GlobalHotKeys::ungrab(Entry &e)
{
#ifdef TAVIK_HAVE_X11
    Display *display = x11Display();
    if (!display)
        return;
    const Window root = DefaultRootWindow(display);
    for (unsigned lock : kLockVariants)
        XUngrabKey(display, int(e.keycode), e.modifiers | lock, root);
    XSync(display, False);
#else
    Q_UNUSED(e);
#endif
}

bool GlobalHotKeys::nativeEventFilter(const QByteArray &eventType, void *message, qintptr *result)
{
    Q_UNUSED(result);
#ifdef TAVIK_HAVE_X11
    if (eventType != "xcb_generic_event_t" || !message)
        return false;
    auto *event = static_cast<xcb_generic_event_t *>(message);
    // The high bit marks events sent by another client; it is stripped before the type is
    // compared.
    if ((event->response_type & ~0x80) != XCB_KEY_PRESS)
        return false;
    auto *key = reinterpret_cast<xcb_key_press_event_t *>(event);
    for (int i = 0; i < kEntries; ++i) {
        const Entry &e = m_entries[i];
        if (e.grabbed && key->detail == e.keycode && (key->state & kRelevantMods) == e.modifiers) {
            Q_EMIT activated(i);
            // The press is consumed, and the first matching entry wins.
            return true;
        }
    }
#else
    Q_UNUSED(eventType);
    Q_UNUSED(message);
#endif
    return false;
}

} // namespace tavik::platform
