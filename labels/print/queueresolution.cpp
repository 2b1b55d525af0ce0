#include "queueresolution.h"

#include <QRegularExpression>

#if BQ_HAVE_CUPS
#include <QDeadlineTimer>
#include <QHash>
#include <QScopeGuard>
#include <QTemporaryFile>
#include <cups/cups.h>
#endif

int dotsPerInchOf(const QString &resolution)
{
    static const QRegularExpression pattern(QStringLiteral("^\\s*(\\d+)(?:x\\d+)?\\s*(dpi|dpcm)\\s*$"),
                                            QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = pattern.match(resolution);
    if (!m.hasMatch())
        return 0;
    const int across = m.captured(1).toInt();
    return m.captured(2).compare(QLatin1String("dpcm"), Qt::CaseInsensitive) == 0 ? qRound(across * 2.54) : across;
}

namespace {

int chosenIn(const QStringList &options)
{
    for (qsizetype i = 0; i + 1 < options.size(); i += 2)
        if (options.at(i) == QLatin1String("Resolution") || options.at(i) == QLatin1String("printer-resolution"))
            if (const int dpi = dotsPerInchOf(options.at(i + 1)))
                return dpi;
    return 0;
}

#if BQ_HAVE_CUPS

// Whether the queue's PPD, where it has one, names a resolution. A queue without a PPD (a
// printer that speaks IPP itself) reports its own.
bool ppdNamesAResolution(const QByteArray &queue)
{
    QTemporaryFile ppd;
    if (!ppd.open())
        return true;
    if (cupsGetFd(CUPS_HTTP_DEFAULT, QByteArray("/printers/" + queue + ".ppd").constData(), ppd.handle()) != HTTP_STATUS_OK)
        return true;
    QFile written(ppd.fileName());
    if (!written.open(QIODevice::ReadOnly))
        return true;
    static const QRegularExpression resolution(QStringLiteral("^\\*(Default)?Resolution\\b"), QRegularExpression::MultilineOption);
    return resolution.match(QString::fromLatin1(written.readAll())).hasMatch();
}

// What the queue says, asked of the print system: three requests, some 6 ms.
int askQueue(const QString &printer)
{
    // Qt names an instance of a queue "queue/instance".
    const QByteArray queue = printer.section(QLatin1Char('/'), 0, 0).toUtf8();
    const QByteArray instance = printer.section(QLatin1Char('/'), 1).toUtf8();
    cups_dest_t *dest = cupsGetNamedDest(CUPS_HTTP_DEFAULT, queue.constData(), instance.isEmpty() ? nullptr : instance.constData());
    if (!dest)
        return 0;
    const auto freeDest = qScopeGuard([dest] { cupsFreeDests(1, dest); });
    QStringList defaults;
    for (const char *name : {"Resolution", "printer-resolution"})
        if (const char *value = cupsGetOption(name, dest->num_options, dest->options))
            defaults << QString::fromLatin1(name) << QString::fromUtf8(value);
    if (const int chosen = chosenIn(defaults))
        return chosen;
    if (!ppdNamesAResolution(queue))
        return 0;
    cups_dinfo_t *info = cupsCopyDestInfo(CUPS_HTTP_DEFAULT, dest);
    if (!info)
        return 0;
    const auto freeInfo = qScopeGuard([info] { cupsFreeDestInfo(info); });
    ipp_attribute_t *resolution = cupsFindDestDefault(CUPS_HTTP_DEFAULT, dest, info, "printer-resolution");
    if (!resolution)
        return 0;
    int down = 0;
    ipp_res_t units = IPP_RES_PER_INCH;
    const int across = ippGetResolution(resolution, 0, &down, &units);
    return units == IPP_RES_PER_CM ? qRound(across * 2.54) : across;
}

#endif

} // namespace

int queueDotsPerInch(const QString &printer, const QStringList &jobOptions)
{
    if (const int chosen = chosenIn(jobOptions))
        return chosen;
#if BQ_HAVE_CUPS
    // A run of labels sends a job a row: the queue is asked again only after a while, so
    // that a change made to it meanwhile is still seen. Jobs go out from one thread.
    struct Answer {
        int dotsPerInch;
        QDeadlineTimer fresh;
    };
    static QHash<QString, Answer> answers;
    if (const auto kept = answers.constFind(printer); kept != answers.constEnd() && !kept->fresh.hasExpired())
        return kept->dotsPerInch;
    const int dotsPerInch = askQueue(printer);
    answers.insert(printer, Answer{dotsPerInch, QDeadlineTimer(10000)});
    return dotsPerInch;
#else
    Q_UNUSED(printer);
    return 0;   // the operator says, once for each printer
#endif
}
