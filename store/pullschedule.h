#pragma once

#include <QtGlobal>
#include <random>

// When a chain's station asks the server next. Every 30 s while the server answers, each
// wait drawn anew within a fifth of it either way, so that stations started together (or
// back together after the server was away) spread over the interval. While the server does
// not answer, the wait doubles from 5 s up to a minute, each drawn between its half and its
// whole: after head office's server was away, the chain's stations come back spread over a
// minute, not all in one second, and while it is away they knock no more often than they
// pull when it answers; yet each is back within a minute of the server.
class PullSchedule {
public:
    static constexpr int pullEveryMs = 30000;
    static constexpr int firstRetryMs = 5000;
    static constexpr int longestRetryMs = 60000;

    explicit PullSchedule(quint32 seed = std::random_device{}());

    int afterPull();           // the server answered
    int afterFailure();        // it did not: the next wait is longer
    int failures() const { return m_failures; }

private:
    int drawn(int from, int to);

    std::mt19937 m_random;
    int m_failures = 0;
};
