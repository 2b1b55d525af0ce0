#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// The print system's PDF queues as a shop would look at them: the jobs with the attributes
// the queue gave them, and the PDF file the queue wrote for each. "PDF" unless named; the
// print system numbers the jobs of all its queues in one sequence.
namespace PrintQueue {

struct Job {
    int id = 0;
    QString name;
    QString media;    // "Custom.60x40mm", "A4", ...
    QString state;    // "completed" once the PDF is written
};

bool available();                      // a running print system with a "PDF" queue as the default
QList<Job> jobs(const QString &queue = QStringLiteral("PDF"));   // every job the queue still knows, oldest first
int lastJobId();                       // 0 when there is none
QList<Job> jobsAfter(int jobId, const QString &name, const QString &queue = QStringLiteral("PDF"));
QString pdfOf(int jobId);              // the file written for the job; empty when none yet
QStringList pageSizes(const QString &pdf);   // each page as pdfinfo gives it: "170 x 113"

} // namespace PrintQueue
