#pragma once

#include <QString>
#include <QStringList>

// The resolution, in dots per inch across the paper, at which a print queue prints a job:
// the job's own choice (the print dialog's "Resolution" or "printer-resolution", given as
// name and value pairs), else the operator's defaults for the queue, else the queue's own
// default (its PPD's DefaultResolution, as the print system reports it). 0 when the queue
// does not say: for a PPD that names no resolution the print system reports a made-up
// 300 dpi, which is not taken. The print system is asked at most every ten seconds for a
// printer.
int queueDotsPerInch(const QString &printer, const QStringList &jobOptions);

// "203dpi", "300x600dpi" (across the paper first) or "80dpcm" in dots per inch; 0 for
// anything else.
int dotsPerInchOf(const QString &resolution);
