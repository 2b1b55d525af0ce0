#pragma once

#include "joboutcome.h"
#include "preparedreport.h"

#include <QList>
#include <functional>

class QWidget;

// Prints `jobs` in order, each with the copies its print options say, on the printer the
// first one's options name. Where and how is settled once, on the window's thread, for the
// first job with something to print (PrintService::setUp: the print dialog when
// `showDialog`; its copies and first position are that job's); a paused queue is said to
// `notice` before anything is sent. The jobs then go out off the window's thread, which
// goes on painting: a run that takes a while (at once when `showProgress`) shows its
// progress in a modal window, whose 取消 stops sending, the jobs the print system took by
// then staying taken. What became of each job; for the queued ones on sheets of labels,
// the station remembers where the next run on their template begins. Throws ReportError
// when there is no printer.
QList<JobOutcome> sendJobs(QList<PreparedReport> jobs, bool showDialog, bool showProgress, QWidget *parent,
                           const std::function<void(const QString &notice)> &notice);
