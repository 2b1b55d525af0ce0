#include "workbookimport.h"

#include "connection.h"
#include "engineerror.h"
#include "importrows.h"
#include "searchindexbatch.h"
#include "serverimport.h"
#include "sqlite.h"
#include "tablenames.h"
#include "workbookconnection.h"
#include "workbookquery.h"

#include <memory>
#include <optional>

namespace {

using Source = ImportField::Source;

// Writes the new rows of one import into the station's own file, in one transaction: a
// commit per row would cost a disk flush per row, and the search index takes the new rows
// with one statement at the end. keepWritten() commits what the statements before a
// failure wrote; the failed statement itself left nothing.
class FileImportTarget : public ImportTarget {
public:
    FileImportTarget(SqliteDatabase &db, const WorkbookImportKind &kind)
        : m_db(db), m_kind(kind), m_rows(db, kind),
          m_keyTest(db, QStringLiteral("select 1 from %1 where %2 = ?1 limit 1").arg(kind.table, kind.keyColumn)),
          m_insert(db, importInsertStatement(kind))
    {
    }

    void take(const WorkbookQuery &sheet) override
    {
        if (!hasKey(sheet))
            append(sheet);
        ++m_taken;
    }

    int settledRows() const override { return m_taken; }

    void finish() override
    {
        m_keyTest.reset();
        m_insert.reset();
        if (m_transaction) {
            m_searchIndex->finish();
            m_transaction->commitMany();
            m_db.exec(QStringLiteral("PRAGMA cache_size=%1").arg(m_cacheSizeBefore));
        }
        m_searchIndex.reset();
        m_transaction.reset();
    }

    void keepWritten() noexcept override
    {
        try {
            if (m_db.inTransaction())
                finish();
        } catch (...) {
            // Whatever could not be committed is rolled back with the transaction.
        }
        m_searchIndex.reset();
        m_transaction.reset();
    }

private:
    bool hasKey(const WorkbookQuery &sheet)
    {
        const QString key = m_rows.key(sheet);
        begin();
        m_keyTest.reset();
        m_keyTest.bind(1, key);
        return m_keyTest.step();
    }

    void append(const WorkbookQuery &sheet)
    {
        const QVector<QVariant> values = m_rows.values(sheet);
        begin();
        m_insert.reset();
        for (int i = 0; i < values.size(); ++i)
            m_insert.bind(i + 1, values.at(i));
        m_insert.step();
    }

    // The import's new pages stay in memory until its commit: with the usual cache, pages
    // go out to the log while the rows are written, and again each time they change anew.
    void begin()
    {
        if (m_transaction)
            return;
        SqliteStatement cacheSize(m_db, QStringLiteral("PRAGMA cache_size"));
        cacheSize.step();
        m_cacheSizeBefore = cacheSize.column(0).toLongLong();
        m_db.exec(QStringLiteral("PRAGMA cache_size=-65536"));   // 64 MiB, some 150,000 rows of goods
        m_transaction.emplace(m_db);
        m_searchIndex.emplace(m_db, m_kind.table);
    }

    SqliteDatabase &m_db;
    const WorkbookImportKind &m_kind;
    ImportRowReader m_rows;
    SqliteStatement m_keyTest;
    SqliteStatement m_insert;
    std::optional<SqliteTransaction> m_transaction;
    std::optional<SearchIndexBatch> m_searchIndex;
    qint64 m_cacheSizeBefore = 0;
    int m_taken = 0;
};

// The goods catalogue goes where the station keeps it; every other table is the file's.
std::unique_ptr<ImportTarget> importTarget(Connection &cnn, const WorkbookImportKind &kind)
{
    if (kind.table == Db::Catalogue::table)
        if (PostgresDatabase *server = cnn.catalogueServer())
            return std::make_unique<ServerImportTarget>(*server, cnn.database(), kind);
    return std::make_unique<FileImportTarget>(cnn.database(), kind);
}

} // namespace

const WorkbookImportKind &goodsImport()
{
    using namespace Db::Goods;
    static const WorkbookImportKind kind{
        Db::Catalogue::table.toString(), code.toString(),
        {{code.toString(), Source::Text}, {name.toString(), Source::Text}, {supplier.toString(), Source::Text},
         {spec.toString(), Source::Text}, {maker.toString(), Source::Text}, {barcode.toString(), Source::Text},
         {unit.toString(), Source::Text}, {price.toString(), Source::Text}, {copies.toString(), Source::Text}}};
    return kind;
}

const WorkbookImportKind &printListImport()
{
    using namespace Db::Goods;
    static const WorkbookImportKind kind{
        Db::PrintList::table.toString(), barcode.toString(),
        {{Db::PrintList::chosen.toString(), Source::True}, {code.toString(), Source::Text}, {name.toString(), Source::Text},
         {copies.toString(), Source::Value}, {unit.toString(), Source::Text}, {supplier.toString(), Source::Text},
         {spec.toString(), Source::Text}, {maker.toString(), Source::Text}, {barcode.toString(), Source::Text},
         {price.toString(), Source::Value}}};
    return kind;
}

QString sheetStatement(const QString &path)
{
    return QStringLiteral("select * from [%1$]").arg(workbookSheetName(path));
}

void importWorkbook(Connection &cnn, WorkbookConnection &incnn, const WorkbookImportKind &kind,
                    const QString &path, ImportProgress &progress)
{
    incnn.close();
    if (cnn.isDatabaseFile(path))
        throw EngineError(QStringLiteral("“%1”是本程序的数据库文件，不是工作簿").arg(path));
    std::unique_ptr<ImportTarget> target;
    int advanced = 0;
    const auto showSettled = [&] {
        for (; advanced < target->settledRows(); ++advanced)
            progress.advance();
    };
    try {
        incnn.setConnectionString(workbookConnectionString(path));
        incnn.open();
        WorkbookQuery fileQry(incnn);
        fileQry.setSql(sheetStatement(path));
        fileQry.open();
        fileQry.first();
        progress.begin(fileQry.recordCount());
        target = importTarget(cnn, kind);
        for (; !fileQry.eof(); fileQry.next()) {
            target->take(fileQry);
            showSettled();
        }
        target->finish();
        showSettled();
        fileQry.close();
        incnn.close();
        progress.end();
    } catch (...) {
        if (target) {
            target->keepWritten();
            showSettled();
        }
        incnn.close();
        throw;
    }
}
