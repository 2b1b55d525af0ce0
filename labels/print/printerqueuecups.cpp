/*
 * Answers the queue functions through CUPS. A queue's state comes from its destination's options,
 * and a refusal is worded from that state. A job is created first, then its document is drawn and
 * streamed in three steps: start, write, finish. Only after CUPS fails does send consult stateOf
 * and refusalOf; CUPS's own error text is the fallback. A job that was created but never finished
 * is cancelled.
 */
#include "printerqueue.h"

#include <QScopeGuard>
#include <cups/cups.h>

namespace {

// Qt names an instance of a queue "queue/instance"; jobs go to the queue.
QByteArray queueName(const QString &printer)
{
    // "office/draft" gives "office"; a name without a slash comes back whole.
    return printer.section(QLatin1Char('/'), 0, 0).toUtf8();
}

} // namespace

PrinterQueue::State PrinterQueue::stateOf(const QString &printer)
{
    cups_dest_t *dest = cupsGetNamedDest(CUPS_HTTP_DEFAULT, queueName(printer).constData(), nullptr);
    // Unknown queue: every field false, so refusalOf reports it missing.
    if (!dest)
        return {};
    const auto freeDest = qScopeGuard([dest] { cupsFreeDests(1, dest); });
    const auto option = [dest](const char *name) { return QByteArray(cupsGetOption(name, dest->num_options, dest->options)); };
    // Accepting unless the option is exactly "false", so a missing option counts as accepting.
    return {true, option("printer-is-accepting-jobs") != "false", option("printer-state").toInt() == IPP_PSTATE_STOPPED};
}

QString PrinterQueue::refusalOf(const QString &printer, const State &state)
{
    const QString queue = QString::fromUtf8(queueName(printer));
    if (!state.exists)
        return QStringLiteral("找不到打印机“%1”：打印系统里没有它了").arg(queue);
    if (!state.accepting)
        return QStringLiteral("打印机“%1”不接受作业：打印系统里它被设为拒绝作业（在打印机设置里设为“接受作业”，或 cupsaccept %1）").arg(queue);
    if (state.paused)
        return QStringLiteral("打印机“%1”已停止").arg(queue);
    return {};
}

JobOutcome PrinterQueue::send(const QString &printer, const QString &title, const Options &options,
                           const std::function<QByteArray()> &document)
{
    const QByteArray queue = queueName(printer);
    const QByteArray name = title.toUtf8();
    QList<cups_option_t> attributes;
    for (const auto &[option, value] : options)
        attributes.append(cups_option_t{const_cast<char *>(option.constData()), const_cast<char *>(value.constData())});
    // The print system's own words, behind the state of the queue that explains them.
    const auto refused = [&] {
        // Read before stateOf, whose own requests would replace CUPS's last error.
        const QString said = QString::fromUtf8(cupsLastErrorString());
        const QString why = refusalOf(printer, stateOf(printer));
        return JobOutcome::refused(why.isEmpty() ? QStringLiteral("打印系统没有接受作业：%1").arg(said) : why);
    };
    const int job = cupsCreateJob(CUPS_HTTP_DEFAULT, queue.constData(), name.constData(), int(attributes.size()), attributes.data());
    if (job <= 0)
        return refused();
    // Cancels on every early return, including a throwing `document`.
    auto cancel = qScopeGuard([&] { cupsCancelJob2(CUPS_HTTP_DEFAULT, queue.constData(), job, 0); });
    const QByteArray pdf = document();
    if (cupsStartDocument(CUPS_HTTP_DEFAULT, queue.constData(), job, name.constData(), CUPS_FORMAT_PDF, 1) != HTTP_STATUS_CONTINUE
        || cupsWriteRequestData(CUPS_HTTP_DEFAULT, pdf.constData(), size_t(pdf.size())) != HTTP_STATUS_CONTINUE
        || cupsFinishDocument(CUPS_HTTP_DEFAULT, queue.constData()) != IPP_STATUS_OK)
        return refused();
    // Reached only after the finish succeeded, so the job stays queued.
    cancel.dismiss();
    return JobOutcome::queuedAs(job);
}
