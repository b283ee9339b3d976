// Two global hot keys. On X11 each enabled entry grabs its key combination on
// the root window (XGrabKey) and a native event filter turns the key presses
// into activated(entry). Elsewhere (no X11 display, offscreen) the entries
// keep their logical state but nothing is grabbed.
#pragma once

#include <QAbstractNativeEventFilter>
#include <QObject>

#include <array>

namespace tavik::platform {

struct HotKeyCombo
{
    bool ctrl = false;
    bool shift = false;
    bool alt = false;
    int keyIndex = 0; // index into the key table (keytable.h)

    bool hasModifier() const { return ctrl || shift || alt; }
};

class GlobalHotKeys : public QObject, public QAbstractNativeEventFilter
{
    Q_OBJECT
public:
    static constexpr int kEntries = 2;

    explicit GlobalHotKeys(QObject *parent = nullptr);
    ~GlobalHotKeys() override;

    // Disables the entry, then enables it only when the combination has a
    // modifier and a key. Returns the resulting enabled state.
    bool apply(int entry, const HotKeyCombo &combo);
    void disable(int entry);

    bool isEnabled(int entry) const;
    // The combination is grabbed on the display (X11 only).
    bool isGrabbed(int entry) const;
    // A display to grab keys on is available.
    static bool platformSupported();

    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *result) override;

Q_SIGNALS:
    void activated(int entry);

private:
    struct Entry
    {
        HotKeyCombo combo;
        bool enabled = false;
        bool grabbed = false;
        unsigned keycode = 0;
        unsigned modifiers = 0;
    };
    bool grab(Entry &e);
    void ungrab(Entry &e);

    std::array<Entry, kEntries> m_entries;
};

} // namespace tavik::platform
