#pragma once

#include <QList>
#include <QString>

// Tells a barcode scanner's keys from a person's by their pace. A scanner is a keyboard
// that types a whole code in a burst, its keys a few milliseconds apart, and ends it with
// Enter; a person's keys come tens of milliseconds apart even when typed fast. Each key
// press is held until it is known who typed it: a burst that ends in Enter is a scan, and
// every other key goes on to the window as it was typed. The first key of a burst looks
// like any other until the second one comes, so every key waits up to waitForNextKeyMs.
class ScannerPace {
public:
    enum class Kind { Character, Enter, Modifier, Other };
    struct Key {
        Kind kind = Kind::Other;
        QChar character;    // of a Character
        quint32 time = 0;   // when it was pressed, in milliseconds of the keyboard's clock
    };

    enum class Verdict {
        Hold,            // this key waits with the keys held before it
        ReleaseBefore,   // the keys held before it go on; this one waits
        Release,         // the keys held and this one go on
        Scan,            // the keys held and this one are the scan code(); none goes on
    };
    Verdict press(const Key &key);
    // No key came for waitForNextKeyMs after the last: the keys held go on.
    void timedOut() { m_held.clear(); }
    bool holding() const { return !m_held.isEmpty(); }
    QString code() const { return m_code; }

    // Between a scanner's keys, on average to its Enter: the X server timestamps a scanner
    // typing at 5 ms a key (xdotool) 3 to 6 ms apart, a person at 40 ms a key 21 to 25 ms.
    static constexpr quint32 scannerGapMs = 12;
    // The longest gap between two keys of one burst, and how long a key waits for the next.
    static constexpr quint32 burstGapMs = 30;
    static constexpr int waitForNextKeyMs = 40;
    static constexpr int shortestCode = 3;

private:
    bool isScan(quint32 enterTime) const;

    QList<Key> m_held;   // since the last verdict that let keys go on
    QString m_code;
};
