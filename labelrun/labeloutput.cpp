#include "labeloutput.h"

#include "engineerror.h"
#include "reporterror.h"
#include "printlist.h"
#include "query.h"
#include "reportobject.h"
#include "tablenames.h"
#include "valuetext.h"

#include <QDir>

LabelOutput::LabelOutput(Connection &cnn, Query &bqqry, Query &dyqry, PrintList &printList, ReportObject &bqprn)
    : m_bqqry(bqqry), m_dyqry(dyqry), m_printList(printList), m_bqprn(bqprn), m_sqry(std::make_unique<Query>(cnn))
{
}

LabelOutput::~LabelOutput() = default;

int copiesOf(const QVariant &value)
{
    bool whole = false;
    const int copies = valueText(value).toInt(&whole);
    if (!whole)
        throw EngineError(QStringLiteral("“%1”不是有效的整数值").arg(valueText(value)));
    return copies;
}

// What the operator just changed in the grid counts for the run; an empty list gains no
// row (a new row nobody typed into is dropped).
void LabelOutput::commitGridEdit()
{
    m_bqqry.edit();
    m_bqqry.commit();
}

// Loaded once for the whole run. A template that is not there would print empty labels.
void LabelOutput::loadTemplate(const QString &templatePath)
{
    if (!m_bqprn.loadFromFile(templatePath))
        throw ReportError(QStringLiteral("找不到标签模板“%1”，没有打印。").arg(QDir::toNativeSeparators(templatePath)));
}

bool LabelOutput::run(bool directPrint)
{
    if (directPrint) {
        m_bqprn.prepare();
        m_bqprn.printOptions().showDialog = false;
        m_bqprn.setShowProgress(false); // stays off for the rest of the run of the program
        return m_bqprn.print();
    }
    return m_bqprn.showReport();
}

void LabelOutput::PrintListA4(const QString &templatePath, bool directPrint)
{
    commitGridEdit();
    loadTemplate(templatePath);
    m_dyqry.close();
    m_dyqry.setSql(QStringLiteral("SELECT * from %1 order by %2 desc ").arg(Db::PrintList::table, Db::PrintList::id));
    m_dyqry.open();
    run(directPrint);
}

namespace {

QString notSentReason(bool directPrint)
{
    return directPrint ? QStringLiteral("没有送到打印机") : QStringLiteral("预览关闭时没有打印");
}

const QString noCopies = QStringLiteral("份数为 0，没有标签");

} // namespace

LabelRun LabelOutput::PrintSelectedLabels(const QString &templatePath, const std::function<bool()> &directPrint)
{
    commitGridEdit();
    loadTemplate(templatePath);

    m_sqry->close();
    m_sqry->setSql(QStringLiteral("SELECT * from %1 where %2=true order by %3 desc")
        .arg(Db::PrintList::table, Db::PrintList::chosen, Db::PrintList::id));
    m_sqry->open();
    m_sqry->first();
    LabelRun done;
    std::exception_ptr stop;
    try {
        const ReportModel::Report &report = m_bqprn.report();
        if (!report.pages.isEmpty() && report.pages.first().sheet.isSheet())
            printOnSheets(directPrint(), done);
        else
            printRowByRow(directPrint, done);
    } catch (...) {
        stop = std::current_exception();
    }
    // Only what was printed is done with: every other row stays ticked for the next run.
    m_printList.ClearSelection(done.printed);
    m_printList.ReloadPrintList();
    if (stop)
        std::rethrow_exception(stop);
    return done;
}

// A roll of labels: one run, one job, per row, with the row's copies.
void LabelOutput::printRowByRow(const std::function<bool()> &directPrint, LabelRun &done)
{
    const int rows = m_sqry->recordCount();
    for (int i = 0; i < rows; ++i, m_sqry->next()) {
        const qint64 id = m_sqry->value(QStringLiteral("id")).toLongLong();
        m_dyqry.close();
        m_dyqry.setSql(QStringLiteral("SELECT * from %1 where %2=:sid ").arg(Db::PrintList::table, Db::PrintList::id));
        m_dyqry.setParameter(QStringLiteral("sid"), id);
        m_dyqry.open();
        const int copies = copiesOf(m_dyqry.value(QStringLiteral("份数")));
        if (copies <= 0) {
            done.notPrinted << LabelRun::NotPrinted{id, noCopies};
            continue;
        }
        m_bqprn.printOptions().copies = copies;
        const bool direct = directPrint();
        if (run(direct))
            done.printed << id;
        else
            done.notPrinted << LabelRun::NotPrinted{id, notSentReason(direct)};
    }
}

// One row per print job would feed a fresh sheet for every row. The rows go newest first,
// each as many labels as its copies (none for 0 or less), as one run. A 份数 that is not a
// number ends the selection there: the rows before it are printed, then the error stands.
void LabelOutput::printOnSheets(bool directPrint, LabelRun &done)
{
    QList<int> copies;
    QList<qint64> ids;
    QVariant lowestId;
    std::exception_ptr stop;
    for (int i = 0; i < m_sqry->recordCount(); ++i, m_sqry->next()) {
        try {
            copies << qMax(0, copiesOf(m_sqry->value(QStringLiteral("份数"))));
        } catch (const EngineError &) {
            stop = std::current_exception();
            break;
        }
        ids << m_sqry->value(QStringLiteral("id")).toLongLong();
        lowestId = m_sqry->value(QStringLiteral("id"));
    }
    QList<qint64> labelled;
    for (qsizetype i = 0; i < ids.size(); ++i) {
        if (copies.at(i) > 0)
            labelled << ids.at(i);
        else
            done.notPrinted << LabelRun::NotPrinted{ids.at(i), noCopies};
    }
    if (!labelled.isEmpty()) {
        m_dyqry.close();
        m_dyqry.setSql(QStringLiteral("SELECT * from %1 where %2=true and %3>=:lowest order by %3 desc")
            .arg(Db::PrintList::table, Db::PrintList::chosen, Db::PrintList::id));
        m_dyqry.setParameter(QStringLiteral("lowest"), lowestId);
        m_dyqry.open();
        m_bqprn.setRowRepeats(copies);
        m_bqprn.printOptions().copies = 1;
        if (run(directPrint))
            done.printed << labelled;
        else
            for (const qint64 id : std::as_const(labelled))
                done.notPrinted << LabelRun::NotPrinted{id, notSentReason(directPrint)};
    }
    if (stop)
        std::rethrow_exception(stop);
}

void LabelOutput::LoadSampleRow()
{
    m_sqry->close();
    m_sqry->setSql(QStringLiteral("SELECT top 1 * from %1  order by %2 desc").arg(Db::PrintList::table, Db::PrintList::id));
    m_sqry->open();
    m_dyqry.close();
    m_dyqry.setSql(QStringLiteral("SELECT * from %1 where %2=:sid ").arg(Db::PrintList::table, Db::PrintList::id));
    m_dyqry.setParameter(QStringLiteral("sid"), m_sqry->value(QStringLiteral("id")));   // Null when the list is empty
    m_dyqry.open();
}

void LabelOutput::DesignTemplate(const QString &templatePath)
{
    m_bqprn.loadFromFile(templatePath);   // a missing file leaves an empty report without a name
    m_bqprn.design();
}
