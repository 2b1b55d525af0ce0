#include "scannerkeys.h"

#include <QGuiApplication>
#include <QWindow>
#include <xcb/xcb.h>

namespace {

// Modifier bits of a key event's state.
constexpr quint16 shiftBit = XCB_MOD_MASK_SHIFT, lockBit = XCB_MOD_MASK_LOCK, numLockBit = XCB_MOD_MASK_2;
constexpr quint16 commandBits = XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1 | XCB_MOD_MASK_4;   // Ctrl, Alt, logo

constexpr quint32 returnKey = 0xff0d, keypadEnter = 0xff8d;
constexpr quint32 keypadFirst = 0xff80, keypadLast = 0xffbd;   // KP_Space ... KP_Equal

bool isModifier(quint32 keysym)
{
    return (keysym >= 0xffe1 && keysym <= 0xffee)      // Shift, Control, Caps Lock, Meta, Alt, Super, Hyper
           || (keysym >= 0xfe01 && keysym <= 0xfe0f)   // the ISO level shifts and locks
           || keysym == 0xff7e || keysym == 0xff7f;    // Mode_switch, Num_Lock
}

bool isKeypad(quint32 keysym)
{
    return keysym >= keypadFirst && keysym <= keypadLast;
}

} // namespace

ScannerPace::Key scannerKey(quint32 unshifted, quint32 shifted, quint16 state, quint32 time)
{
    using Kind = ScannerPace::Kind;
    if (isModifier(unshifted))
        return {Kind::Modifier, {}, time};
    if (state & commandBits)
        return {Kind::Other, {}, time};
    if (unshifted == returnKey || unshifted == keypadEnter)
        return {Kind::Enter, {}, time};
    const bool shift = state & shiftBit;
    quint32 keysym = shift && shifted ? shifted : unshifted;
    if (unshifted >= 'a' && unshifted <= 'z')   // Caps Lock turns letters as Shift does, and Shift back
        keysym = shift != bool(state & lockBit) ? unshifted - 'a' + 'A' : unshifted;
    else if (isKeypad(unshifted) && isKeypad(shifted))   // the digits of the number pad are its second level
        keysym = shift != bool(state & numLockBit) ? shifted : unshifted;
    if (isKeypad(keysym))
        keysym -= keypadFirst;   // KP_0 is 0xffb0, KP_Decimal 0xffae: the character's code above the pad's base
    if (keysym >= 0x20 && keysym <= 0x7e)
        return {Kind::Character, QChar(char16_t(keysym)), time};
    return {Kind::Other, {}, time};
}

struct ScannerKeys::KeyEvent {
    xcb_key_press_event_t event;   // a press or a release: they share their layout
};

std::unique_ptr<ScannerKeys> ScannerKeys::onThisDisplay(std::function<void(const QString &)> scanned, std::function<bool()> typedAsKeys)
{
    auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (!x11 || !x11->connection())
        return nullptr;
    std::unique_ptr<ScannerKeys> keys(new ScannerKeys(x11->connection(), std::move(scanned), std::move(typedAsKeys)));
    qGuiApp->installNativeEventFilter(keys.get());
    return keys;
}

ScannerKeys::ScannerKeys(xcb_connection_t *connection, std::function<void(const QString &)> scanned, std::function<bool()> typedAsKeys)
    : m_connection(connection), m_scanned(std::move(scanned)), m_typedAsKeys(std::move(typedAsKeys))
{
    m_wait.setSingleShot(true);
    m_wait.setInterval(ScannerPace::waitForNextKeyMs);
    m_wait.callOnTimeout([this] {
        m_pace.timedOut();
        sendOn();
    });
}

ScannerKeys::~ScannerKeys() = default;   // the filter leaves the application with it

void ScannerKeys::setOn(bool on)
{
    m_on = on;
    m_pace.timedOut();
    sendOn();
}

bool ScannerKeys::nativeEventFilter(const QByteArray &eventType, void *message, qintptr *)
{
    if (eventType != "xcb_generic_event_t")
        return false;
    const auto *event = static_cast<const xcb_generic_event_t *>(message);
    const quint8 type = event->response_type & 0x7f;
    if (type == XCB_MAPPING_NOTIFY) {
        m_keysyms.clear();   // read anew at the next key
        return false;
    }
    // Keys sent by a program (these keys sent back among them) take the ordinary road.
    if ((type != XCB_KEY_PRESS && type != XCB_KEY_RELEASE) || (event->response_type & 0x80))
        return false;
    const auto &key = *reinterpret_cast<const xcb_key_press_event_t *>(event);
    return type == XCB_KEY_PRESS ? pressed(key) : released(key);
}

// True: the press is held, or was taken as a scan's Enter.
bool ScannerKeys::pressed(const xcb_key_press_event_t &event)
{
    const bool repeating = m_down.contains(event.detail);   // a key held down repeats itself: no scanner
    m_down.insert(event.detail);
    if (!m_on || m_typedAsKeys()) {
        if (m_held.empty())
            return false;
        m_pace.timedOut();
        hold(event);   // behind the keys still held
        sendOn();
        return true;
    }
    const ScannerPace::Key key = repeating ? ScannerPace::Key{ScannerPace::Kind::Other, {}, event.time} : keyOf(event);
    switch (m_pace.press(key)) {
    case ScannerPace::Verdict::ReleaseBefore:
        sendOn();
        [[fallthrough]];
    case ScannerPace::Verdict::Hold:
        hold(event);
        m_wait.start();
        break;
    case ScannerPace::Verdict::Release:
        hold(event);
        sendOn();
        break;
    case ScannerPace::Verdict::Scan:
        takeScan(event);
        break;
    }
    return true;
}

bool ScannerKeys::released(const xcb_key_press_event_t &event)
{
    m_down.remove(event.detail);
    if (m_scannedDown.remove(event.detail))
        return true;
    if (m_held.empty())
        return false;
    hold(event);   // it follows its press
    return true;
}

// The keys of the burst go nowhere; a release held among them of a key pressed before the
// burst goes on.
void ScannerKeys::takeScan(const xcb_key_press_event_t &enter)
{
    m_wait.stop();
    QSet<quint8> burst;
    std::vector<KeyEvent> others;
    for (const KeyEvent &held : m_held) {
        if ((held.event.response_type & 0x7f) == XCB_KEY_PRESS)
            burst.insert(held.event.detail);
        else if (!burst.remove(held.event.detail))
            others.push_back(held);
    }
    burst.insert(enter.detail);
    m_scannedDown.unite(burst);
    m_held = std::move(others);
    sendOn();
    // The window takes the scan once this event is over, as it takes a key.
    QTimer::singleShot(0, &m_wait, [this, code = m_pace.code()] { m_scanned(code); });
}

void ScannerKeys::hold(const xcb_key_press_event_t &event)
{
    m_held.push_back({event});
}

// Back through the X server to the window they were meant for, or, where that window is
// gone meanwhile, to the one that has the focus now.
void ScannerKeys::sendOn()
{
    m_wait.stop();
    if (m_held.empty())
        return;
    QList<xcb_window_t> windows;
    for (QWindow *window : QGuiApplication::allWindows())
        if (window->handle())
            windows << xcb_window_t(window->winId());
    const QWindow *focus = QGuiApplication::focusWindow();
    for (KeyEvent &held : m_held) {
        xcb_key_press_event_t &event = held.event;
        if (!windows.contains(event.event)) {
            if (!focus)
                continue;
            event.event = xcb_window_t(focus->winId());
        }
        const bool press = (event.response_type & 0x7f) == XCB_KEY_PRESS;
        xcb_send_event(m_connection, false, event.event, press ? XCB_EVENT_MASK_KEY_PRESS : XCB_EVENT_MASK_KEY_RELEASE,
                       reinterpret_cast<const char *>(&event));
    }
    xcb_flush(m_connection);
    m_held.clear();
}

ScannerPace::Key ScannerKeys::keyOf(const xcb_key_press_event_t &event)
{
    if (m_keysyms.empty())
        readKeyboardMap();
    const int row = (event.detail - m_firstKeycode) * m_keysymsPerKey;
    auto keysym = [&](int column) {
        return row >= 0 && column < m_keysymsPerKey && row + column < int(m_keysyms.size()) ? m_keysyms[row + column] : 0u;
    };
    return scannerKey(keysym(0), keysym(1), event.state, event.time);
}

void ScannerKeys::readKeyboardMap()
{
    const xcb_setup_t *setup = xcb_get_setup(m_connection);
    m_firstKeycode = setup->min_keycode;
    const auto cookie = xcb_get_keyboard_mapping(m_connection, setup->min_keycode, setup->max_keycode - setup->min_keycode + 1);
    xcb_get_keyboard_mapping_reply_t *reply = xcb_get_keyboard_mapping_reply(m_connection, cookie, nullptr);
    if (!reply) {   // every key is then another key, and goes on as typed
        qWarning("X 服务器没有给出键盘映射：扫描枪的按键照常输入");
        return;
    }
    const xcb_keysym_t *keysyms = xcb_get_keyboard_mapping_keysyms(reply);
    m_keysyms.assign(keysyms, keysyms + xcb_get_keyboard_mapping_keysyms_length(reply));
    m_keysymsPerKey = reply->keysyms_per_keycode;
    free(reply);
}
