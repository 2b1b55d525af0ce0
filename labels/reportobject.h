#pragma once

#include "joboutcome.h"
#include "preparedreport.h"

#include <QString>

class Query;
class ReportObject;

// Where a preview stands in a run of previews, one a row: its row and how many rows the
// run shows (0 of 0: a preview of its own).
struct RunPlace {
    int row = 0;
    int rows = 0;
};

// How the operator left a preview: whether its pages went to the printer, and whether they
// cancelled the previews still to come in the run.
struct PreviewOutcome {
    bool printed = false;
    bool restCancelled = false;
};

// What the report engine asks of the platform around it: the printer, its preview window
// and its own message box. The program gives it real ones; tests give it recording ones.
class ReportHost {
public:
    virtual ~ReportHost() = default;
    virtual void engineMessage(const QString &text) = 0;       // the engine's own error box
    // Sends the jobs to the printer in their options, each with its own copies, a print
    // dialog first when asked, progress shown at once when asked (else once it takes a
    // while). What became of each job.
    virtual QList<JobOutcome> printJobs(const QList<PreparedReport> &jobs, bool showDialog, bool showProgress) = 0;
    // Modal; returns when closed.
    virtual PreviewOutcome preview(ReportObject &report, RunPlace place) = 0;
    virtual void design(ReportObject &report) = 0;            // modal; returns when closed
    // Where on a partly used sheet of the template's labels the next run begins: after the
    // last label printed on it. 1 where nobody keeps it.
    virtual int nextSheetPosition(const QString &templateName)
    {
        Q_UNUSED(templateName);
        return 1;
    }
};

// The report object: one template at a time, loaded from its file, prepared over its data
// set and printed, previewed or exported.
class ReportObject {
public:
    explicit ReportObject(ReportHost &host);

    // Empties the report and resets print options and script, then reads the file if it
    // is there. A file the engine cannot read is reported in its own box and leaves the
    // report empty. Returns whether the file existed.
    bool loadFromFile(const QString &path);
    QString fileName() const { return m_fileName; }
    const ReportModel::Report &report() const { return m_report; }

    // The data set the templates read, by name, over a query. The query is closed after
    // every run and opened again when a run needs it.
    void setDataSet(const QString &name, Query *query);

    bool prepare();                        // errors go to the engine's box; false then
    // The pages prepared last to the printer, without the print dialog unless the options
    // ask for it: one job.
    JobOutcome print();
    // Jobs prepared before, each with its own options' copies, to the printer in turn.
    QList<JobOutcome> printJobs(const QList<PreparedReport> &jobs);
    // Prepares, then the modal preview, standing at `place` in a run of previews.
    PreviewOutcome showReport(RunPlace place = {});
    // Where the next run of the loaded template's labels begins on a partly used sheet.
    int nextSheetPosition() const { return m_host.nextSheetPosition(m_report.name); }
    // The designer on the loaded report, with the data set's rows as they are now (the
    // query is left open: designing is no run). Does nothing while a designer is open.
    void design();
    // The data set's rows; a run closes the query afterwards, as the engine does. Each row
    // is there as many times as the repeats say.
    DataRows dataRows(bool closeAfter = true);
    // Each row of the data set, in order, this many times in the runs that follow (a run
    // onto sheets of labels, where copies are more labels); rows past the list once. A load
    // clears them.
    void setRowRepeats(const QList<int> &repeats) { m_rowRepeats = repeats; }
    const PreparedReport &prepared() const { return m_prepared; }

    ReportModel::PrintOptions &printOptions() { return m_report.printOptions; }
    bool showProgress() const { return m_showProgress; }
    void setShowProgress(bool show) { m_showProgress = show; }

private:

    ReportHost &m_host;
    ReportModel::Report m_report;
    QString m_fileName;
    QString m_dataSetName;
    Query *m_query = nullptr;
    PreparedReport m_prepared;
    bool m_showProgress = true;            // not reset by a load
    QList<int> m_rowRepeats;
    bool m_designing = false;
};
