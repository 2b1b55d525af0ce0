#include "labeloutput.h"

#include "connection.h"
#include "labelprices.h"
#include "printlist.h"
#include "programerror.h"
#include "pagerenderer.h"
#include "reporterror.h"
#include "query.h"
#include "reportobject.h"
#include "tablenames.h"
#include "valuetext.h"

#include <QDir>
#include <algorithm>
#include <variant>

LabelOutput::LabelOutput(Connection &cnn, Query &bqqry, Query &dyqry, PrintList &printList, ReportObject &bqprn)
    : m_cnn(cnn), m_bqqry(bqqry), m_dyqry(dyqry), m_printList(printList), m_bqprn(bqprn), m_sqry(std::make_unique<Query>(cnn))
{
}

LabelOutput::~LabelOutput() = default;

namespace {

// Lines of a message kept to what a message box shows; the rest counted.
QStringList atMostShown(const QStringList &lines)
{
    const int shown = 20;
    if (lines.size() <= shown)
        return lines;
    return lines.mid(0, shown) << QStringLiteral("……另有 %1 行").arg(lines.size() - shown);
}

} // namespace

QString LabelRun::message() const
{
    QStringList failed;
    for (const NotPrinted &row : notPrinted)
        if (row.reason != previewClosed() && row.reason != notSent() && row.reason != cancelled())
            failed << QStringLiteral("%1：%2").arg(row.goods, row.reason);
    QStringList noted;
    for (const Note &note : notes)
        noted << QStringLiteral("%1：%2").arg(note.goods, note.text);
    QStringList sections;
    if (!failed.isEmpty())
        sections << QStringLiteral("这些行的标签没有打印，仍然勾选着：\r") + atMostShown(failed).join(QLatin1Char('\r'));
    if (!noted.isEmpty())
        sections << QStringLiteral("这些行的标签已经打印，但没有条码：\r") + atMostShown(noted).join(QLatin1Char('\r'));
    return sections.join(QStringLiteral("\r\r"));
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

JobOutcome LabelOutput::printDirectly()
{
    m_bqprn.prepare();
    m_bqprn.printOptions().showDialog = false;
    m_bqprn.setShowProgress(false); // stays off for the rest of the run of the program
    return m_bqprn.print();
}

void LabelOutput::printListA4(const QString &templatePath, bool directPrint)
{
    commitGridEdit();
    loadTemplate(templatePath);
    m_dyqry.close();
    m_dyqry.setSql(QStringLiteral("SELECT * from %1 order by %2 desc ").arg(Db::PrintList::table, Db::PrintList::id));
    m_dyqry.open();
    if (!directPrint) {
        m_bqprn.showReport();
        return;
    }
    if (const JobOutcome job = printDirectly(); job.state == JobOutcome::State::Refused)
        throw ReportError(QStringLiteral("清单没有打印：%1。").arg(job.reason));
}

namespace {

// Why a row's job left its labels unprinted.
QString notPrintedReason(const JobOutcome &job)
{
    switch (job.state) {
    case JobOutcome::State::Refused: return job.reason;
    case JobOutcome::State::Cancelled: return LabelRun::cancelled();
    case JobOutcome::State::Queued:
    case JobOutcome::State::Empty: break;
    }
    return LabelRun::notSent();
}

// How many labels the row's 份数 asks for, or why it asks for none.
std::variant<int, QString> copiesOf(const QVariant &value)
{
    bool whole = false;
    const int copies = valueText(value).toInt(&whole);
    if (value.isNull() || valueText(value).trimmed().isEmpty())
        return QStringLiteral("份数为空，没有标签");
    if (!whole)
        return QStringLiteral("份数“%1”不是整数，没有标签").arg(valueText(value));
    if (copies <= 0)
        return QStringLiteral("份数为 %1，没有标签").arg(copies);
    return copies;
}

QString goodsText(const QString &code, const QString &name)
{
    return QStringLiteral("%1 %2").arg(code, name).trimmed();
}

QString goodsOf(const Query &row)
{
    return goodsText(row.text(QStringLiteral("药品编号")), row.text(QStringLiteral("药品全名")));
}

} // namespace

LabelRun LabelOutput::printSelectedLabels(const QString &templatePath, const std::function<bool()> &directPrint)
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
    // In the order of the run (the rows sent together are answered after the others).
    std::stable_sort(done.notPrinted.begin(), done.notPrinted.end(),
                     [](const LabelRun::NotPrinted &a, const LabelRun::NotPrinted &b) { return a.id > b.id; });
    // Only what was printed is done with: every other row stays ticked for the next run.
    // The labels now on the shelf carry these prices.
    try {
        LabelPrices::remember(m_cnn.database(), done.printed);
        m_printList.clearSelection(done.printed);
    } catch (const ProgramError &error) {
        if (done.printed.isEmpty())
            throw;
        throw ProgramError(printedButNotNoted(done.printed, error.text()));
    }
    m_printList.reloadPrintList();
    if (stop)
        std::rethrow_exception(stop);
    return done;
}

// The labels are on paper although the database (held by another program, say) did not
// take the run: the operator is told which, or the rows still ticked would print twice.
QString LabelOutput::printedButNotNoted(const QList<qint64> &printed, const QString &why)
{
    QStringList ids;
    for (const qint64 id : printed)
        ids << QString::number(id);
    m_sqry->close();
    m_sqry->setSql(QStringLiteral("SELECT * from %1 where %2 in (%3) order by %2 desc")
        .arg(Db::PrintList::table, Db::PrintList::id, ids.join(QLatin1Char(','))));
    m_sqry->open();
    QStringList goods;
    for (m_sqry->first(); !m_sqry->eof(); m_sqry->next())
        goods << goodsOf(*m_sqry);
    return QStringLiteral("%1 行的标签已经打印，但是没能在数据库里记下这次打印（%2）。\r"
                          "这些行仍然勾选着，不要再打印一次：\r%3")
        .arg(printed.size()).arg(why, goods.join(QLatin1Char('\r')));
}

void LabelOutput::noteBarcodesAsText(const PreparedReport &prepared, QHash<qint64, LabelRun::Note> &notes)
{
    for (const BarcodeAsText &barcode : barcodesPrintedAsText(prepared)) {
        const auto value = [&](const char *column) { return valueText(prepared.data.value(barcode.row, QString::fromUtf8(column))); };
        const qint64 id = value("id").toLongLong();
        notes.insert(id, LabelRun::Note{id, goodsText(value("药品编号"), value("药品全名")),
                                        QStringLiteral("条码“%1”印成了文字（%2）").arg(barcode.data, barcode.reason)});
    }
}

// A roll of labels: one run, one job, per row, with the row's copies. Rows go into previews
// one after the other until the 直接打印 tick says otherwise; the rows from there on go to
// the printer together.
void LabelOutput::printRowByRow(const std::function<bool()> &directPrint, LabelRun &done)
{
    const int rows = m_sqry->recordCount();
    int labelled = 0;   // rows with labels: the previews of the run
    for (int i = 0; i < rows; ++i, m_sqry->next())
        labelled += std::holds_alternative<int>(copiesOf(m_sqry->value(QStringLiteral("份数"))));
    m_sqry->first();

    QHash<qint64, LabelRun::Note> notes;
    QList<PreparedReport> jobs;
    QList<LabelRun::NotPrinted> sent;   // the rows of the jobs, until the queue took them
    bool direct = false, restCancelled = false;
    int previewed = 0;
    for (int i = 0; i < rows; ++i, m_sqry->next()) {
        const qint64 id = m_sqry->value(QStringLiteral("id")).toLongLong();
        m_dyqry.close();
        m_dyqry.setSql(QStringLiteral("SELECT * from %1 where %2=:sid ").arg(Db::PrintList::table, Db::PrintList::id));
        m_dyqry.setParameter(QStringLiteral("sid"), id);
        m_dyqry.open();
        const std::variant<int, QString> copies = copiesOf(m_dyqry.value(QStringLiteral("份数")));
        // The selection's row is the one printed: the engine closes dyqry after a run.
        if (const QString *reason = std::get_if<QString>(&copies)) {
            done.notPrinted << LabelRun::NotPrinted{id, *reason, goodsOf(*m_sqry)};
            continue;
        }
        if (restCancelled) {
            done.notPrinted << LabelRun::NotPrinted{id, LabelRun::cancelled(), goodsOf(*m_sqry)};
            continue;
        }
        m_bqprn.printOptions().copies = std::get<int>(copies);
        direct = direct || directPrint();
        if (direct) {
            m_bqprn.prepare();
            jobs << m_bqprn.prepared();
            sent << LabelRun::NotPrinted{id, {}, goodsOf(*m_sqry)};
            noteBarcodesAsText(jobs.last(), notes);
            continue;
        }
        const PreviewOutcome preview = m_bqprn.showReport(RunPlace{++previewed, labelled});
        noteBarcodesAsText(m_bqprn.prepared(), notes);
        if (preview.printed)
            done.printed << id;
        else
            done.notPrinted << LabelRun::NotPrinted{id, LabelRun::previewClosed(), goodsOf(*m_sqry)};
        restCancelled = preview.restCancelled;
    }
    if (!jobs.isEmpty()) {
        m_bqprn.printOptions().showDialog = false;
        m_bqprn.setShowProgress(false); // stays off for the rest of the run of the program
        const QList<JobOutcome> outcomes = m_bqprn.printJobs(jobs);
        for (int j = 0; j < sent.size(); ++j) {
            if (outcomes.at(j).queued()) {
                done.printed << sent.at(j).id;
            } else {
                sent[j].reason = notPrintedReason(outcomes.at(j));
                done.notPrinted << sent.at(j);
            }
        }
    }
    keepNotesOfPrinted(notes, done);
}

// One row per print job would feed a fresh sheet for every row. The rows go newest first,
// each as many labels as its copies, as one run; a row without copies to print has none.
// The labels begin where the last run on the template ended.
void LabelOutput::printOnSheets(bool directPrint, LabelRun &done)
{
    QList<int> copies;
    QList<LabelRun::NotPrinted> labelled;   // until they are printed
    for (int i = 0; i < m_sqry->recordCount(); ++i, m_sqry->next()) {
        const qint64 id = m_sqry->value(QStringLiteral("id")).toLongLong();
        const std::variant<int, QString> rowCopies = copiesOf(m_sqry->value(QStringLiteral("份数")));
        if (const QString *reason = std::get_if<QString>(&rowCopies)) {
            copies << 0;
            done.notPrinted << LabelRun::NotPrinted{id, *reason, goodsOf(*m_sqry)};
        } else {
            copies << std::get<int>(rowCopies);
            labelled << LabelRun::NotPrinted{id, {}, goodsOf(*m_sqry)};
        }
    }
    if (labelled.isEmpty())
        return;
    m_dyqry.close();
    m_dyqry.setSql(QStringLiteral("SELECT * from %1 where %2=true order by %3 desc")
        .arg(Db::PrintList::table, Db::PrintList::chosen, Db::PrintList::id));
    m_dyqry.open();
    m_bqprn.setRowRepeats(copies);
    m_bqprn.printOptions().copies = 1;
    m_bqprn.printOptions().firstPosition = m_bqprn.nextSheetPosition();
    QString reason;
    if (directPrint) {
        const JobOutcome job = printDirectly();
        reason = job.queued() ? QString() : notPrintedReason(job);
    } else {
        reason = m_bqprn.showReport().printed ? QString() : LabelRun::previewClosed();
    }
    QHash<qint64, LabelRun::Note> notes;
    noteBarcodesAsText(m_bqprn.prepared(), notes);
    for (LabelRun::NotPrinted row : std::as_const(labelled)) {
        if (reason.isEmpty()) {
            done.printed << row.id;
        } else {
            row.reason = reason;
            done.notPrinted << row;
        }
    }
    keepNotesOfPrinted(notes, done);
}

// Notes of the rows printed, in the order they printed.
void LabelOutput::keepNotesOfPrinted(const QHash<qint64, LabelRun::Note> &notes, LabelRun &done)
{
    for (const qint64 id : std::as_const(done.printed))
        if (const auto note = notes.constFind(id); note != notes.constEnd())
            done.notes << *note;
}

void LabelOutput::loadSampleRow()
{
    m_sqry->close();
    m_sqry->setSql(QStringLiteral("SELECT top 1 * from %1  order by %2 desc").arg(Db::PrintList::table, Db::PrintList::id));
    m_sqry->open();
    m_dyqry.close();
    m_dyqry.setSql(QStringLiteral("SELECT * from %1 where %2=:sid ").arg(Db::PrintList::table, Db::PrintList::id));
    m_dyqry.setParameter(QStringLiteral("sid"), m_sqry->value(QStringLiteral("id")));   // Null when the list is empty
    m_dyqry.open();
}

void LabelOutput::designTemplate(const QString &templatePath)
{
    m_bqprn.loadFromFile(templatePath);   // a missing file leaves an empty report without a name
    m_bqprn.design();
}
