#include "labeloutput.h"

#include "engineerror.h"
#include "printlist.h"
#include "query.h"
#include "reportobject.h"
#include "tablenames.h"
#include "valuetext.h"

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

void LabelOutput::run(bool directPrint)
{
    if (directPrint) {
        m_bqprn.prepare();
        m_bqprn.printOptions().showDialog = false;
        m_bqprn.setShowProgress(false); // stays off for the rest of the run of the program
        m_bqprn.print();
    } else {
        m_bqprn.showReport();
    }
}

void LabelOutput::PrintListA4(const QString &templatePath, bool directPrint)
{
    commitGridEdit();
    m_bqprn.loadFromFile(templatePath);
    m_dyqry.close();
    m_dyqry.setSql(QStringLiteral("SELECT * from %1 order by %2 desc ").arg(Db::PrintList::table, Db::PrintList::id));
    m_dyqry.open();
    run(directPrint);
}

void LabelOutput::PrintSelectedLabels(const QString &templatePath, const std::function<bool()> &directPrint)
{
    commitGridEdit();

    m_bqprn.loadFromFile(templatePath); // once for the whole run; a missing file prints empty

    m_sqry->close();
    m_sqry->setSql(QStringLiteral("SELECT * from %1 where %2=true order by %3 desc")
        .arg(Db::PrintList::table, Db::PrintList::chosen, Db::PrintList::id));
    m_sqry->open();
    m_sqry->first();
    const ReportModel::Report &report = m_bqprn.report();
    if (!report.pages.isEmpty() && report.pages.first().sheet.isSheet())
        printOnSheets(directPrint());
    else
        printRowByRow(directPrint);
    m_printList.ClearSelection();
    m_printList.ReloadPrintList();
}

// A roll of labels: one run, one job, per row, with the row's copies.
void LabelOutput::printRowByRow(const std::function<bool()> &directPrint)
{
    const int rows = m_sqry->recordCount();
    for (int i = 0; i < rows; ++i) {
        m_dyqry.close();
        m_dyqry.setSql(QStringLiteral("SELECT * from %1 where %2=:sid ").arg(Db::PrintList::table, Db::PrintList::id));
        m_dyqry.setParameter(QStringLiteral("sid"), m_sqry->value(QStringLiteral("id")));
        m_dyqry.open();
        m_bqprn.printOptions().copies = copiesOf(m_dyqry.value(QStringLiteral("份数")));
        run(directPrint());
        m_sqry->next();
    }
}

// One row per print job would feed a fresh sheet for every row. The rows go newest first,
// each as many labels as its copies (none for 0 or less), as one run. A 份数 that is not a
// number ends the selection there: the rows before it are printed, then the error stands
// and the ticks stay.
void LabelOutput::printOnSheets(bool directPrint)
{
    QList<int> copies;
    QVariant lowestId;
    std::exception_ptr stop;
    for (int i = 0; i < m_sqry->recordCount(); ++i, m_sqry->next()) {
        try {
            copies << qMax(0, copiesOf(m_sqry->value(QStringLiteral("份数"))));
        } catch (const EngineError &) {
            stop = std::current_exception();
            break;
        }
        lowestId = m_sqry->value(QStringLiteral("id"));
    }
    if (!copies.isEmpty()) {
        m_dyqry.close();
        m_dyqry.setSql(QStringLiteral("SELECT * from %1 where %2=true and %3>=:lowest order by %3 desc")
            .arg(Db::PrintList::table, Db::PrintList::chosen, Db::PrintList::id));
        m_dyqry.setParameter(QStringLiteral("lowest"), lowestId);
        m_dyqry.open();
        m_bqprn.setRowRepeats(copies);
        m_bqprn.printOptions().copies = 1;
        run(directPrint);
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
