#include "printqueue.h"

#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <pwd.h>
#include <unistd.h>

namespace {

QString output(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.start(program, arguments);
    process.waitForFinished(60000);
    return QString::fromUtf8(process.readAllStandardOutput());
}


} // namespace

bool PrintQueue::available()
{
    // Asks the scheduler itself: with LPDEST set, `lpstat -d` names PDF even when no print
    // system runs, and the tests would wait for jobs that never come.
    QProcess queue;
    queue.start(QStringLiteral("lpstat"), {QStringLiteral("-p"), QStringLiteral("PDF")});
    return queue.waitForFinished(60000) && queue.exitStatus() == QProcess::NormalExit && queue.exitCode() == 0
        && output(QStringLiteral("lpstat"), {QStringLiteral("-d")}).contains(QStringLiteral("PDF"));
}

QList<PrintQueue::Job> PrintQueue::jobs(const QString &queue)
{
    QList<Job> jobs;
    const QStringList lines = output(QStringLiteral("ipptool"), {QStringLiteral("-c"), QStringLiteral("ipp://localhost/printers/") + queue,
                                                                  qEnvironmentVariable("BQ_TEST_SUPPORT") + QStringLiteral("/get-jobs.ipp")})
                                  .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (const QString &line : lines.mid(1)) { // the first line names the columns
        const QStringList cells = line.split(QLatin1Char(','));
        if (cells.size() < 5)
            continue;
        // The name comes last, commas and all.
        jobs << Job{cells[0].toInt(), QStringList(cells.mid(4)).join(QLatin1Char(',')), cells[3], cells[1]};
    }
    return jobs;
}

int PrintQueue::lastJobId()
{
    int last = 0;
    for (const QString &queue : {QStringLiteral("PDF"), QStringLiteral("Label203"), QStringLiteral("LabelNoDpi")})
        for (const Job &job : jobs(queue))
            last = qMax(last, job.id);
    return last;
}

QList<PrintQueue::Job> PrintQueue::jobsAfter(int jobId, const QString &name, const QString &queue)
{
    QList<Job> found;
    for (const Job &job : jobs(queue))
        if (job.id > jobId && job.name == name)
            found << job;
    return found;
}

QString PrintQueue::pdfOf(int jobId)
{
    // cups-pdf writes into the job owner's home as the password database has it, the job's
    // number at the end of the file's name.
    const QDir folder(QDir(QString::fromLocal8Bit(getpwuid(getuid())->pw_dir)).filePath(QStringLiteral("PDF")));
    const QStringList names = folder.entryList({QStringLiteral("*-job_%1.pdf").arg(jobId)});
    return names.isEmpty() ? QString() : folder.filePath(names.first());
}

QStringList PrintQueue::pageSizes(const QString &pdf)
{
    QStringList sizes;
    static const QRegularExpression size(QStringLiteral(R"(Page +\d+ size: +([\d.]+) x ([\d.]+) pts)"));
    auto match = size.globalMatch(output(QStringLiteral("pdfinfo"), {QStringLiteral("-f"), QStringLiteral("1"), QStringLiteral("-l"),
                                                                   QStringLiteral("9999"), pdf}));
    while (match.hasNext()) {
        const auto m = match.next();
        sizes << QStringLiteral("%1 x %2").arg(qRound(m.captured(1).toDouble())).arg(qRound(m.captured(2).toDouble()));
    }
    return sizes;
}
