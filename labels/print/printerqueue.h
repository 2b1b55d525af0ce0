#pragma once

#include "joboutcome.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <functional>

// The print system's queues as the program meets them: what state a queue is in, and a job
// handed to it, which counts only once the queue has given it its number. The one place that
// speaks to the print system about jobs (printerqueuecups.cpp for CUPS); any thread may call
// it.
namespace PrinterQueue {

struct State {
    bool exists = false;
    bool accepting = false;   // false: it refuses every job (cupsreject)
    bool paused = false;      // it keeps the jobs until it is resumed (cupsdisable)
};
State stateOf(const QString &queue);

using Options = QList<QPair<QByteArray, QByteArray>>;   // job attributes, as lp -o takes them

// One job of one PDF document: `document` is drawn only once the queue took the job, so a
// queue that refuses costs no drawing. Queued with the job's number, or refused saying why
// (the queue's state where it explains the refusal).
JobOutcome send(const QString &queue, const QString &title, const Options &options, const std::function<QByteArray()> &document);

// Why jobs to the queue are refused, for the operator, as its state says; empty when it
// takes them.
QString refusalOf(const QString &queue, const State &state);

} // namespace PrinterQueue
