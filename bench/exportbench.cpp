// export.catalogue.100k: the catalogue view of 100k goods, as its window holds it, into a
// finished .xlsx workbook handed to the spreadsheet program; beside LibreOffice turning the
// same rows, given as CSV, into an .xlsx.
#include "benchgroups.h"
#include "benchsupport.h"

#include "connection.h"
#include "engineerror.h"
#include "gridexport.h"
#include "query.h"
#include "spreadsheetprograms.h"
#include "valuetext.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

namespace {

// The program the workbook is handed to: nothing is started, the file is what counts.
class NoProgram : public SpreadsheetPrograms {
public:
    // The paths handed to open are kept here so that benchExport can delete the written workbooks
    // once the timing is taken.
    QStringList files;
    QString find(Kind) const override { return QStringLiteral("bench"); }
    void open(const QString &, const QStringList &handed) override { files << handed; }
};

// These nine columns drive both sides: the program's export and the CSV written for LibreOffice,
// which reads each cell by `column.field`.
const QList<ExportColumn> catalogueColumns = {
    {"药品编号", "药品编号"}, {"药品全名", "药品名称"}, {"供应商", "供应商"}, {"规格", "规格"}, {"生产厂家", "生产厂家"},
    {"条形码", "条形码"},     {"单位", "单位"},         {"售价", "售价"},     {"份数", "份数"},
};

// The CSV writing is not timed; only the soffice conversion is. Every cell is quoted and inner
// quotes are doubled, so 5"x3 is written as "5""x3". If the process cannot finish or exits with a
// non-zero code, the result is 0 ms rather than an exception.
double libreOfficeMs(Query &spqry, const QTemporaryDir &dir)
{
    const QString csvPath = dir.filePath(QStringLiteral("catalogue.csv"));
    QFile csv(csvPath);
    if (!csv.open(QIODevice::WriteOnly))
        throw EngineError(QStringLiteral("不能写入 %1").arg(csvPath));
    QTextStream out(&csv);
    // `first()` rewinds, so every row is written whatever position the query was left at by the
    // export.
    for (spqry.first(); !spqry.eof(); spqry.next()) {
        QStringList cells;
        for (const ExportColumn &column : catalogueColumns)
            cells << QLatin1Char('"') + valueText(spqry.value(column.field)).replace(QLatin1Char('"'), QLatin1String("\"\"")) + QLatin1Char('"');
        out << cells.join(QLatin1Char(',')) << '\n';
    }
    csv.close();
    QProcess office;
    QElapsedTimer timer;
    timer.start();
    // The user profile lives in the temporary folder, so each conversion starts from a fresh
    // profile that is deleted along with the folder.
    office.start(QStringLiteral("soffice"), {QStringLiteral("--headless"),
                                             QStringLiteral("-env:UserInstallation=file://") + dir.filePath(QStringLiteral("profile")),
                                             QStringLiteral("--convert-to"), QStringLiteral("xlsx"), QStringLiteral("--outdir"),
                                             dir.path(), csvPath});
    // `waitForFinished(-1)` waits with no time limit.
    if (!office.waitForFinished(-1) || office.exitCode() != 0)
        return 0;
    return Bench::msSince(timer);
}

} // namespace

void benchExport()
{
    auto cnn = Bench::connect(Bench::catalogueFor({QStringLiteral("100k"), 100000}));
    Query spqry(*cnn, Query::UpdateMode::HoldUntilCommit);
    spqry.setSql(QStringLiteral("select * from sp"));
    spqry.open();
    NoProgram program;
    const SpreadsheetPrograms::Replacing noSpreadsheetProgram(program);
    // The timer spans starting the connectors, filling the sheet and handing the workbook over, so
    // `ms` covers the whole export.
    QElapsedTimer timer;
    timer.start();
    ExcelConnectors excel;
    excel.start();
    // The progress callback is left empty, so no progress display is part of the time.
    exportCatalogue(excel.worksheet(), spqry, catalogueColumns, [](int, int) {});
    excel.application().handOver(QStringLiteral("商品资料"));
    const double ms = Bench::msSince(timer);
    // The handed files are removed only after `ms` is taken, so deleting them is not timed.
    for (const QString &file : std::as_const(program.files))
        QFile::remove(file);

    QTemporaryDir dir;
    // The same open query feeds LibreOffice, so both sides turn the same rows.
    const double office = libreOfficeMs(spqry, dir);
    Bench::report(QStringLiteral("export.catalogue.100k"), ms / 1000, office / 1000, QStringLiteral("s"));
}
