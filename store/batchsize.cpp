#include "batchsize.h"

#include <algorithm>

BatchSize::BatchSize(int least, int first, int most) : m_least(least), m_most(most), m_rows(std::clamp(first, least, most))
{
}

// Grows at most eightfold at a time: one quick batch may have met an idle line.
void BatchSize::took(int asked, int got, qint64 ms)
{
    if (got < asked)
        return;
    const double paced = double(got) * targetMs / double(std::max<qint64>(ms, 1));
    m_rows = int(std::clamp(paced, double(m_least), std::min(double(m_most), 8.0 * m_rows)));
}

void BatchSize::cutShort()
{
    m_rows = std::max(m_least, m_rows / 4);
}
