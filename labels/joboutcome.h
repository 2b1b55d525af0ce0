#pragma once

#include <QString>

// What became of one print job: queued by the print system (which gave it its number),
// refused by it (why, for the operator), not sent because the operator cancelled, or not
// sent because it had nothing to print. Only a queued job's labels count as printed.
struct JobOutcome {
    enum class State { Queued, Refused, Cancelled, Empty };
    State state = State::Empty;
    int jobId = 0;
    QString reason;   // a refusal's

    bool queued() const { return state == State::Queued; }
    static JobOutcome queuedAs(int jobId) { return {State::Queued, jobId, {}}; }
    static JobOutcome refused(const QString &reason) { return {State::Refused, 0, reason}; }
};
