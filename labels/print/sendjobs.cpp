#include "sendjobs.h"

#include "printservice.h"
#include "reporterror.h"
#include "stationprinters.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QProgressDialog>
#include <QTimer>

#include <atomic>
#include <exception>
#include <limits>
#include <thread>
#include <vector>

namespace {

// A run shorter than this shows no progress window; the window takes no input meanwhile.
const int quietMs = 400;

struct Sending {
    std::vector<JobOutcome> outcomes;   // of the jobs to send, in order
    std::atomic<int> sent{0};
    std::atomic<bool> cancelled{false};
    std::atomic<bool> finished{false};
    std::exception_ptr failure;
};

// Each job to the print system in turn, on the thread this runs on, until cancelled.
void sendEach(PrintService &service, const QList<PreparedReport> &jobs, const PrintSetup &setup, Sending &sending)
{
    try {
        for (const PreparedReport &job : jobs) {
            if (sending.cancelled)
                break;
            try {
                sending.outcomes[sending.sent] = service.submit(job, setup);
            } catch (const ReportError &e) {   // its pages could not be drawn
                sending.outcomes[sending.sent] = JobOutcome::refused(e.text());
            }
            ++sending.sent;
        }
    } catch (...) {
        sending.failure = std::current_exception();
    }
}

// The jobs off this thread, with a progress window once it takes a while.
void sendOffThread(PrintService &service, const QList<PreparedReport> &jobs, const PrintSetup &setup, bool showProgress,
                   QWidget *parent, Sending &sending)
{
    QEventLoop loop;
    std::thread worker([&] {
        sendEach(service, jobs, setup, sending);
        sending.finished = true;
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
    QProgressDialog progress(QString(), QStringLiteral("取消"), 0, int(jobs.size()), parent);
    progress.setObjectName(QStringLiteral("printProgress"));
    progress.setWindowTitle(QStringLiteral("打印"));
    progress.setWindowModality(Qt::ApplicationModal);
    progress.setAutoReset(false);
    progress.setAutoClose(false);
    progress.setMinimumDuration(std::numeric_limits<int>::max());   // shown here, not by its own guess
    // 取消, or Escape, which closes the window without a word to it.
    QObject::connect(&progress, &QProgressDialog::canceled, &progress, [&] { sending.cancelled = true; });
    QObject::connect(&progress, &QDialog::rejected, &progress, [&] { sending.cancelled = true; });
    const auto showSent = [&] {
        progress.setLabelText(QStringLiteral("正在把标签送到打印机“%1”：%2 / %3 个作业").arg(setup.printer).arg(sending.sent).arg(jobs.size()));
        progress.setValue(sending.sent);
    };
    QElapsedTimer running;
    running.start();
    QTimer tick;
    tick.setInterval(50);
    QObject::connect(&tick, &QTimer::timeout, &progress, [&] {
        showSent();
        if (!progress.isVisible() && !sending.cancelled && running.elapsed() >= quietMs) {
            progress.show();
            loop.quit();   // input again, for the progress window
        }
    });
    tick.start();
    if (showProgress) {
        showSent();
        progress.show();
    }
    while (!sending.finished)
        loop.exec(progress.isVisible() ? QEventLoop::AllEvents : QEventLoop::ExcludeUserInputEvents);
    worker.join();
}

} // namespace

QList<JobOutcome> sendJobs(QList<PreparedReport> jobs, bool showDialog, bool showProgress, QWidget *parent,
                           const std::function<void(const QString &notice)> &notice)
{
    QList<JobOutcome> outcomes(jobs.size());   // nothing to print, until sent
    QList<int> printable;
    for (int i = 0; i < jobs.size(); ++i)
        if (!jobs.at(i).pages.isEmpty() && jobs.at(i).report.printOptions.copies > 0)
            printable << i;
    // A printer given an empty job still puts out a blank page for each copy.
    if (printable.isEmpty())
        return outcomes;
    PrintService &service = PrintService::current();
    const std::optional<PrintSetup> setup = service.setUp(jobs.at(printable.first()), showDialog, parent);
    for (const int i : std::as_const(printable))
        outcomes[i].state = JobOutcome::State::Cancelled;   // until sent
    if (!setup)
        return outcomes;
    PreparedReport &first = jobs[printable.first()];
    if (setup->copies)
        first.report.printOptions.copies = *setup->copies;
    if (setup->firstPosition && setup->firstPosition != first.report.printOptions.firstPosition) {
        first.report.printOptions.firstPosition = setup->firstPosition;   // the labels laid out anew from there
        first = prepareReport(first.report, first.data);
    }
    if (!setup->notice.isEmpty() && notice)
        notice(setup->notice);

    QList<PreparedReport> toSend;
    for (const int i : std::as_const(printable))
        toSend << jobs.at(i);
    Sending sending;
    sending.outcomes.resize(toSend.size());
    sendOffThread(service, toSend, *setup, showProgress, parent, sending);
    if (sending.failure)
        std::rethrow_exception(sending.failure);
    for (int n = 0; n < sending.sent; ++n) {
        const int i = printable.at(n);
        outcomes[i] = sending.outcomes.at(n);
        const PreparedReport &job = jobs.at(i);
        if (outcomes[i].queued() && job.pageTemplate(0).sheet.isSheet() && !job.report.name.isEmpty())
            StationPrinters::current().setNextSheetPosition(job.report.name, job.sheetPositionAfter);
    }
    return outcomes;
}
