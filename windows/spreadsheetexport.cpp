/*
 * visibleColumns maps the grid's visual order back to model columns. exportToExcel starts Excel,
 * then passes its worksheet to exportWithProgress. That function runs the work with an
 * ExportStatus on the bar and hands the result over in every case, rethrowing any error
 * afterwards.
 */
#include "spreadsheetexport.h"

#include "prompts.h"

#include <QHeaderView>
#include <QStatusBar>
#include <QTableView>

QList<ExportColumn> visibleColumns(const QTableView *grid, const QList<GridColumn> &columns, int first)
{
    QList<ExportColumn> visible;
    const QHeaderView *header = grid->horizontalHeader();
    for (int position = 0; position < header->count(); ++position) {
        // Positions are visual order, so a column dragged from model index 3 to position 0 is
        // exported first, as the operator sees it.
        const int column = header->logicalIndex(position);
        if (column >= first && !grid->isColumnHidden(column))
            visible << ExportColumn{columns.at(column).field, columns.at(column).title};
    }
    return visible;
}

void exportToExcel(ExcelConnectors &excel, QStatusBar *bar, const QString &title,
                   const std::function<void(Worksheet &, const ExportProgress &)> &work)
{
    try {
        excel.start();
    } catch (const ProgramMissing &) {
        Prompts::current().message(QStringLiteral("Information"), QStringLiteral("没有安装Excel!\r请先安装!"),
                                   Prompts::Icon::Information);
        return;
    }
    exportWithProgress(excel.application(), bar, title, [&](const ExportProgress &progress) { work(excel.worksheet(), progress); });
}

void exportWithProgress(SpreadsheetApplication &program, QStatusBar *bar, const QString &title,
                        const std::function<void(const ExportProgress &)> &work)
{
    try {
        // Kept inside the try so that its destructor clears the bar before either handover.
        ExportStatus status(bar);
        work(status.progress());
    } catch (...) {
        // After a failure the workbook is handed over only while the program is still connected.
        // The same exception then propagates.
        if (program.isConnected())
            program.handOver(title);
        throw;
    }
    program.handOver(title);
}

ExportStatus::ExportStatus(QStatusBar *bar) : m_bar(bar)
{
    m_sincePaint.start();
}

ExportStatus::~ExportStatus()
{
    m_bar->clearMessage();
}

// The export runs on the window's thread: the bar is painted by hand a few times a second.
ExportProgress ExportStatus::progress()
{
    return [this](int done, int total) {
        // With a total of 500, a call at done 120 only 60 ms after the last paint is skipped. The
        // final call, done equal to total, always paints.
        if (done < total && m_sincePaint.elapsed() < 100)
            return;
        m_bar->showMessage(QStringLiteral("正在导出：%1 / %2 行").arg(done).arg(total));
        // The export holds the window's thread, so the bar is painted at once rather than queued.
        m_bar->repaint();
        m_sincePaint.restart();
    };
}
