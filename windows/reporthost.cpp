#include "reporthost.h"

#include "designerwindow.h"
#include "enginedialogs.h"
#include "previewwindow.h"
#include "printservice.h"
#include "prompts.h"
#include "reporterror.h"

namespace {

bool openPreview(ReportObject &report, QWidget *owner)
{
    const QString fileName = report.fileName();
    const DataRows sample = report.prepared().data;
    // The preview's edit button opens the designer on the template of these pages.
    auto edit = [fileName, sample, owner](ReportModel::Report &layout) { return designReport(layout, fileName, sample, owner); };
    PreviewWindow::Settings settings{report.printOptions(), report.showProgress(), report.report().previewOptions, edit};
    PreviewWindow window(report.prepared(), settings, owner);
    window.exec();
    return window.printed();
}

std::function<bool(ReportObject &, QWidget *)> previewOpener = openPreview;

} // namespace

ProgramReportHost::ProgramReportHost(QWidget *owner) : m_owner(owner)
{
}

void ProgramReportHost::engineMessage(const QString &text)
{
    Prompts::current().message(reportEngineCaption(), text, Prompts::Icon::Error);
}

bool ProgramReportHost::print(const PreparedReport &prepared, const ReportModel::PrintOptions &options, bool showProgress)
{
    try {
        return PrintService::current().print(prepared, options, options.showDialog, showProgress, m_owner);
    } catch (const ReportError &e) {
        engineMessage(e.text()); // no printer: the engine says so and prints nothing
        return false;
    }
}

bool ProgramReportHost::preview(ReportObject &report)
{
    return previewOpener(report, m_owner);
}

void ProgramReportHost::design(ReportObject &report)
{
    ReportModel::Report copy = report.report();
    designReport(copy, report.fileName(), report.dataRows(false), m_owner);
}

void ProgramReportHost::setPreviewOpener(std::function<bool(ReportObject &, QWidget *)> opener)
{
    previewOpener = opener ? std::move(opener) : openPreview;
}
