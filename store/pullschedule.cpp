/*
 * Draws randomised waits before the next pull; the waits grow with each failure in a row and
 * return to the normal interval after a success.
 */
#include "pullschedule.h"

#include <algorithm>

PullSchedule::PullSchedule(quint32 seed) : m_random(seed)
{
}

int PullSchedule::afterPull()
{
    m_failures = 0;
    // The wait is drawn between 24000 and 36000 ms.
    return drawn(pullEveryMs * 4 / 5, pullEveryMs * 6 / 5);
}

int PullSchedule::afterFailure()
{
    const int doublings = std::min(m_failures++, 10);
    // Ceilings run 5000, 10000, 20000, 40000 ms, then stay at 60000 ms from the fifth failure in a
    // row.
    const int ceiling = int(std::min<qint64>(qint64(firstRetryMs) << doublings, longestRetryMs));
    return drawn(ceiling / 2, ceiling);
}

int PullSchedule::drawn(int from, int to)
{
    return std::uniform_int_distribution<int>(from, to)(m_random);
}
