/*
 * Holds one label template for its host. loadFromFile resets everything and reads the file,
 * setDataSet names the query that feeds it, and prepare turns template and rows into m_prepared.
 * Print, preview and design hand the work to the ReportHost; print sends what prepare last
 * produced, so prepare runs first, while showReport prepares by itself. File and engine errors
 * reach the host as messages.
 */
#include "reportobject.h"

#include "documentname.h"
#include "engineerror.h"
#include "query.h"
#include "reportfile.h"
#include "reporterror.h"

#include <QFile>
#include <QScopeGuard>

ReportObject::ReportObject(ReportHost &host) : m_host(host)
{
}

bool ReportObject::loadFromFile(const QString &path)
{
    m_report = ReportModel::Report();
    m_fileName.clear();
    m_rowRepeats.clear();
    m_prepared = PreparedReport();
    QFile file(path);
    // Only a missing file gives false; a file that cannot be opened or parsed still gives true
    // after a message, with the template left empty.
    if (!file.exists())
        return false;
    if (!file.open(QIODevice::ReadOnly)) {
        m_host.engineMessage(QStringLiteral("不能打开模板文件“%1”：%2").arg(path, file.errorString()));
        return true;
    }
    // Set before parsing, so a file that fails to parse still keeps its path in m_fileName.
    m_fileName = path;
    try {
        m_report = ReportFile::read(file.readAll());
        m_report.name = templateName(path);
    } catch (const ReportError &e) {
        m_host.engineMessage(QStringLiteral("%1\n%2").arg(path, e.text()));
    }
    return true;
}

void ReportObject::setDataSet(const QString &name, Query *query)
{
    m_dataSetName = name;
    m_query = query;
}

DataRows ReportObject::dataRows(bool closeAfter)
{
    DataRows data;
    data.name = m_dataSetName;
    if (!m_query)
        return data;
    m_query->open(); // opened again by itself when a run finds it closed
    for (int c = 0; c < m_query->columnCount(); ++c)
        data.columns << m_query->columnName(c);
    for (int r = 0; r < m_query->recordCount(); ++r) {
        QVector<QVariant> row;
        for (int c = 0; c < m_query->columnCount(); ++c)
            row << m_query->valueAt(r, c);
        // m_rowRepeats maps a row index to its copies, 1 when absent: {2: 3} puts row 2 in three
        // times, and 0 leaves it out.
        for (int times = m_rowRepeats.value(r, 1); times > 0; --times)
            data.rows << row;
    }
    if (closeAfter)
        m_query->close();
    return data;
}

bool ReportObject::prepare()
{
    m_prepared = PreparedReport();
    // What a failed prepare leaves behind: the current template, with nothing else prepared.
    m_prepared.report = m_report;
    try {
        m_prepared = prepareReport(m_report, dataRows());
        return true;
    } catch (const ReportError &e) {
        m_host.engineMessage(e.text());
    } catch (const EngineError &e) {
        m_host.engineMessage(e.text());
    }
    return false;
}

JobOutcome ReportObject::print()
{
    // The pages go with the options in force now (the copies of this run).
    PreparedReport job = m_prepared;
    job.report.printOptions = m_report.printOptions;
    return printJobs({job}).first();
}

QList<JobOutcome> ReportObject::printJobs(const QList<PreparedReport> &jobs)
{
    return m_host.printJobs(jobs, m_report.printOptions.showDialog, m_showProgress);
}

PreviewOutcome ReportObject::showReport(RunPlace place)
{
    prepare();
    return m_host.preview(*this, place);
}

void ReportObject::design()
{
    if (m_designing)
        return;
    m_designing = true;
    // The guard clears the flag even when design throws, and the flag turns away a second design
    // call while the first is open.
    const auto done = qScopeGuard([this] { m_designing = false; });
    m_host.design(*this);
}
