/*
 * Each key press gets a verdict from its time against the last held key's: a gap over burstGapMs
 * starts a new burst. An Enter that isScan accepts ends a burst and gathers its characters into
 * the code.
 */
#include "scannerpace.h"

ScannerPace::Verdict ScannerPace::press(const Key &key)
{
    const bool heldBefore = !m_held.isEmpty();
    // For example, with the last held key at 1000 ms, a key at 1025 joins its burst (25 ≤ 30), and
    // one at 1031 starts a new one.
    const bool sameBurst = heldBefore && key.time - m_held.last().time <= burstGapMs;
    if (!sameBurst)
        m_held.clear();
    switch (key.kind) {
    case Kind::Character:
    case Kind::Modifier:
        m_held.append(key);
        // Keys held from an earlier burst go on, and this key starts the next burst alone.
        return heldBefore && !sameBurst ? Verdict::ReleaseBefore : Verdict::Hold;
    case Kind::Enter:
        if (isScan(key.time)) {
            m_code.clear();
            for (const Key &held : std::as_const(m_held))
                if (held.kind == Kind::Character)
                    m_code += held.character;
            m_held.clear();
            return Verdict::Scan;
        }
        break;
    case Kind::Other:
        break;
    }
    // Either this is an Enter that was not a scan, or this key is not one a code is built from; it
    // goes on with all the held keys.
    m_held.clear();
    return Verdict::Release;
}

// Modifiers (the Shift of a capital letter) take no time of their own.
bool ScannerPace::isScan(quint32 enterTime) const
{
    quint32 first = 0;
    int characters = 0;
    for (const Key &held : m_held)
        if (held.kind == Kind::Character && characters++ == 0)
            first = held.time;
    // With four characters, the first at 1000 ms, an Enter at 1040 is a scan (40 ≤ 48), but one at
    // 1050 is not. Fewer than shortestCode characters, none included, never make a scan.
    return characters >= shortestCode && enterTime - first <= quint32(characters) * scannerGapMs;
}
