/*
 * Connects the report engine to the program's windows. Engine messages and print notices go
 * through the current prompts. Printing goes to sendJobs. Preview goes through one replaceable
 * opener kept at file scope. Design opens the designer on a copy of the report. The owner window
 * given at construction parents each dialog.
 */
#include "reporthost.h"

#include "designerwindow.h"
#include "enginedialogs.h"
#include "previewwindow.h"
#include "prompts.h"
#include "reporterror.h"
#include "sendjobs.h"
#include "stationprinters.h"

namespace {

// Captures the file name and the prepared data rows by value, so the edit callback stays valid
// while the preview runs. It returns whether the operator printed and whether the rest was
// cancelled.
PreviewOutcome openPreview(ReportObject &report, RunPlace place, QWidget *owner)
{
    const QString fileName = report.fileName();
    const DataRows sample = report.prepared().data;
    // The preview's edit button opens the designer on the template of these pages.
    auto edit = [fileName, sample, owner](ReportModel::Report &layout) { return designReport(layout, fileName, sample, owner); };
    PreviewWindow::Settings settings{report.printOptions(), report.showProgress(), report.report().previewOptions, edit,
                                     place.row, place.rows};
    PreviewWindow window(report.prepared(), settings, owner);
    window.exec();
    return {window.printed(), window.restCancelled()};
}

// One opener for every host: setPreviewOpener changes it for all of them.
ProgramReportHost::PreviewOpener previewOpener = openPreview;

} // namespace

ProgramReportHost::ProgramReportHost(QWidget *owner) : m_owner(owner)
{
}

void ProgramReportHost::engineMessage(const QString &text)
{
    Prompts::current().message(reportEngineCaption(), text, Prompts::Icon::Error);
}

QList<JobOutcome> ProgramReportHost::printJobs(const QList<PreparedReport> &jobs, bool showDialog, bool showProgress)
{
    try {
        // Each notice from sendJobs is shown as an exclamation message captioned 信息.
        return sendJobs(jobs, showDialog, showProgress, m_owner, [](const QString &notice) {
            Prompts::current().message(QStringLiteral("信息"), notice, Prompts::Icon::Exclamation);
        });
    } catch (const ReportError &e) {
        engineMessage(e.text()); // no printer: the engine says so and prints nothing
        // Returns one default outcome per job, so the caller still gets as many outcomes as it
        // sent jobs.
        return QList<JobOutcome>(jobs.size());
    }
}

PreviewOutcome ProgramReportHost::preview(ReportObject &report, RunPlace place)
{
    return previewOpener(report, place, m_owner);
}

int ProgramReportHost::nextSheetPosition(const QString &templateName)
{
    return StationPrinters::current().nextSheetPosition(templateName);
}

void ProgramReportHost::design(ReportObject &report)
{
    // The designer edits a copy, so nothing done in it changes this report's own layout.
    ReportModel::Report copy = report.report();
    designReport(copy, report.fileName(), report.dataRows(false), m_owner);
}

void ProgramReportHost::setPreviewOpener(PreviewOpener opener)
{
    // An empty function brings back openPreview.
    previewOpener = opener ? std::move(opener) : openPreview;
}
