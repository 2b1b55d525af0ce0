#pragma once

#include <QtGlobal>
#include <atomic>

// How far the reading of a workbook has come, told by the threads that read it to the one
// that shows it. The reading goes through parts in turn, each a share of the whole.
class ReadingMeter {
public:
    // The next part, from `from` to `to` thousandths of the whole. Set by the reading thread
    // before the part's work begins.
    void beginPart(int from, int to)
    {
        m_from = from;
        m_to = to;
        m_permille = from;
    }
    // Of the current part, `done` of `total` is read.
    void at(qint64 done, qint64 total)
    {
        if (total > 0)
            m_permille = m_from + int(qint64(m_to - m_from) * qBound<qint64>(0, done, total) / total);
    }
    int permille() const { return m_permille; }

private:
    int m_from = 0;
    int m_to = 1000;
    std::atomic<int> m_permille{0};
};
