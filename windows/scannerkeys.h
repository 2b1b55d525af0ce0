#pragma once

#include "scannerpace.h"

#include <QAbstractNativeEventFilter>
#include <QSet>
#include <QTimer>
#include <functional>
#include <memory>
#include <vector>

struct xcb_connection_t;
struct xcb_key_press_event_t;

// A key press of the X server as the scanner's pace sees it: a character (the keysym of
// the key's first group that its Shift, Caps Lock and Num Lock choose), Enter, a modifier
// alone, or another key (a function key, or any key with Ctrl, Alt or the logo key down).
// `unshifted`, `shifted`: the key's first two keysyms; `state`: the modifier bits of the press.
ScannerPace::Key scannerKey(quint32 unshifted, quint32 shifted, quint16 state, quint32 time);

// The keys of the X server, taken before the toolkit and any input method see them, until
// the scanner's pace tells who typed them (ScannerPace). A scanner's burst goes to `scanned`
// as its code and reaches no window; every other key is sent back to the program through the
// X server, in the order typed, and from there takes the ordinary road, the input method's
// included. Keys sent back arrive a few tens of milliseconds late, which a person does not notice.
class ScannerKeys : public QAbstractNativeEventFilter {
public:
    // nullptr where the program does not run on an X server: keys then go as they are typed.
    // While `typedAsKeys` answers true (a window where codes are typed into cells), a scanner
    // types into the focused control as any keyboard does.
    static std::unique_ptr<ScannerKeys> onThisDisplay(std::function<void(const QString &code)> scanned,
                                                      std::function<bool()> typedAsKeys);
    ~ScannerKeys() override;

    // Off: every key goes as typed (keys held are sent on at once).
    void setOn(bool on);

    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *result) override;

private:
    struct KeyEvent;   // one key event as the X server sent it

    ScannerKeys(xcb_connection_t *connection, std::function<void(const QString &)> scanned, std::function<bool()> typedAsKeys);
    bool pressed(const xcb_key_press_event_t &event);
    bool released(const xcb_key_press_event_t &event);
    void takeScan(const xcb_key_press_event_t &enter);
    void hold(const xcb_key_press_event_t &event);
    void sendOn();
    ScannerPace::Key keyOf(const xcb_key_press_event_t &event);
    void readKeyboardMap();

    xcb_connection_t *m_connection;
    std::function<void(const QString &)> m_scanned;
    std::function<bool()> m_typedAsKeys;
    bool m_on = false;
    ScannerPace m_pace;
    std::vector<KeyEvent> m_held;     // presses and releases, in the order typed
    QTimer m_wait;                    // for the next key of a burst
    QSet<quint8> m_down;              // keys pressed and not released: a press of one is its repeat
    QSet<quint8> m_scannedDown;       // keys of a scan whose releases are to come: they go nowhere
    std::vector<quint32> m_keysyms;   // the keyboard map, read when first needed and after it changes
    int m_keysymsPerKey = 0;
    int m_firstKeycode = 0;
};
