/*
 * Defines the two import kinds and runs an import. The workbook is opened and its rows are read on
 * a worker thread while the calling thread polls a ReadingMeter for progress. The rows taken are
 * then written through a target, after updateKnown is asked at most once whether known keys should
 * be updated. The input connection is closed before reading starts and again when reading ends,
 * whether it succeeded or threw, so the file is not held while the rows are written.
 */
#include "workbookimport.h"

#include "connection.h"
#include "fileimport.h"
#include "importrows.h"
#include "importsheet.h"
#include "engineerror.h"
#include "queryengine.h"
#include "readingmeter.h"
#include "tablenames.h"
#include "workbookconnection.h"
#include "workbookerror.h"

#include <chrono>
#include <future>
#include <memory>

namespace {

using Rule = ImportField::Rule;

std::unique_ptr<ImportTarget> fileTarget(Connection &cnn, const WorkbookImportKind &kind)
{
    // A non-empty catalogue server info means the station's catalogue is a copy of a chain's, and
    // importing into it is refused with an EngineError.
    if (kind.table == Db::Catalogue::table && !cnn.catalogueServerInfo().isEmpty())
        throw EngineError(catalogueIsACopy());
    return std::make_unique<FileImportTarget>(cnn.database(), kind);
}

} // namespace

const WorkbookImportKind &goodsImport()
{
    using namespace Db::Goods;
    // The function-local static is built on the first call and shared by every later one; this is
    // the only kind here whose mayUpdate is true, keyed by code alone.
    static const WorkbookImportKind kind{
        Db::Catalogue::table.toString(),
        {code.toString()},
        {{code.toString(), Rule::Code}, {name.toString(), Rule::Text, {QStringLiteral("药品名称")}},
         {supplier.toString(), Rule::Text}, {spec.toString(), Rule::Text}, {maker.toString(), Rule::Text},
         {barcode.toString(), Rule::Code}, {unit.toString(), Rule::Text}, {price.toString(), Rule::Price},
         {copies.toString(), Rule::Copies}},
        true};
    return kind;
}

const WorkbookImportKind &printListImport()
{
    using namespace Db::Goods;
    // Keyed by barcode first, then code; the ticked field comes first and has no column, and known
    // rows are never updated.
    static const WorkbookImportKind kind{
        Db::PrintList::table.toString(),
        {barcode.toString(), code.toString()},
        {{Db::PrintList::chosen.toString(), Rule::Ticked}, {code.toString(), Rule::Code},
         {name.toString(), Rule::Text, {QStringLiteral("药品名称")}}, {copies.toString(), Rule::Copies},
         {unit.toString(), Rule::Text}, {supplier.toString(), Rule::Text}, {spec.toString(), Rule::Text},
         {maker.toString(), Rule::Text}, {barcode.toString(), Rule::Code}, {price.toString(), Rule::Price}},
        false};
    return kind;
}

QString sheetStatement(const QString &path)
{
    // For a file whose sheet name is 商品资料 this gives "select * from [商品资料$]".
    return QStringLiteral("select * from [%1$]").arg(workbookSheetName(path));
}

ImportOutcome importWorkbook(Connection &cnn, WorkbookConnection &incnn, const WorkbookImportKind &kind,
                             const QString &path, ImportProgress &progress,
                             const std::function<bool(int known)> &updateKnown, ImportTarget *target)
{
    // A connection left open would make open() do nothing, so it is closed first and the file is
    // read afresh.
    incnn.close();
    if (cnn.isDatabaseFile(path))
        throw WorkbookError(QStringLiteral("“%1”是本程序的数据库文件，不是工作簿").arg(path));
    // The file is read on a thread of its own, while this one shows how far it has come;
    // the database is written here, on the thread that owns the connection.
    ImportOutcome outcome;
    ImportRows rows;
    ReadingMeter meter;
    progress.reading(0);
    // The lambda captures locals by reference; they stay alive because this function waits below
    // until the future is ready, and a std::async future also blocks in its destructor.
    std::future<void> reading = std::async(std::launch::async, [&] {
        // The meter's range is split by beginPart: opening takes 0 to 100, finding the sheet 100
        // to 600, and reading its rows 600 to 1000, so the reported permille rises across all
        // three steps.
        meter.beginPart(0, 100);
        incnn.setConnectionString(workbookConnectionString(path));
        incnn.open();
        meter.beginPart(100, 600);
        const ImportSheet sheet(incnn, path, kind, &meter);
        meter.beginPart(600, 1000);
        rows = readImportRows(sheet, kind, &meter);
        // A sheet with a header but no rows, neither taken nor refused, is an error rather than an
        // empty import.
        if (rows.taken.isEmpty() && rows.refused.isEmpty())
            throw WorkbookError(QStringLiteral("工作表“%1”只有列名，没有一行数据。").arg(sheet.name()));
        outcome.absentFields = sheet.absentFields();
    });
    // Polling every 40 ms keeps every progress call on this thread, as ImportProgress requires.
    while (reading.wait_for(std::chrono::milliseconds(40)) != std::future_status::ready)
        progress.reading(meter.permille());
    try {
        // get() rethrows here, on the calling thread, any exception the reading thread threw.
        reading.get();
        incnn.close();
    } catch (...) {
        incnn.close();
        throw;
    }
    outcome.refused = rows.refused;

    std::unique_ptr<ImportTarget> ownTarget;
    if (!target) {
        ownTarget = fileTarget(cnn, kind);
        target = ownTarget.get();
    }
    // Short-circuits: countKnown runs only for a kind that may update, given a callback and at
    // least one row, and updateKnown is asked only when some keys are already known.
    const bool update = kind.mayUpdate && updateKnown && !rows.taken.isEmpty() && [&] {
        const int known = target->countKnown(rows.taken);
        return known > 0 && updateKnown(known);
    }();
    const int total = int(rows.taken.size());
    progress.writing(0, total);
    // Each step of the write reports the rows done against the total of taken rows.
    target->write(rows.taken, update, outcome, [&](int done) { progress.writing(done, total); });
    return outcome;
}
