#pragma once

#include "reportobject.h"

#include <functional>

class QWidget;

// The report engine's surroundings in the program: its messages in the engine's own box,
// the system's printers, and the preview window over the window that runs the report.
class ProgramReportHost : public ReportHost {
public:
    explicit ProgramReportHost(QWidget *owner);

    void engineMessage(const QString &text) override;
    QList<JobOutcome> printJobs(const QList<PreparedReport> &jobs, bool showDialog, bool showProgress) override;
    PreviewOutcome preview(ReportObject &report, RunPlace place) override;
    void design(ReportObject &report) override;
    int nextSheetPosition(const QString &templateName) override;

    // The preview opens through here, and says how the operator left it; tests replace it to
    // look at what would be shown (nullptr: the real preview window again).
    using PreviewOpener = std::function<PreviewOutcome(ReportObject &, RunPlace place, QWidget *owner)>;
    static void setPreviewOpener(PreviewOpener opener);

private:
    QWidget *m_owner;
};
