#include "workbookimport.h"

#include "connection.h"
#include "engineerror.h"
#include "searchindexbatch.h"
#include "sqlite.h"
#include "tablenames.h"
#include "workbookconnection.h"
#include "workbookquery.h"

#include <QSet>
#include <optional>

namespace {

using Source = ImportField::Source;

// Which of the fields are numeric in the table: empty text stands for no value there.
QVector<bool> numericFields(const SqliteDatabase &db, const WorkbookImportKind &kind)
{
    QSet<QString> numeric;
    SqliteStatement columns(db, QStringLiteral("select name, type from pragma_table_info(?1)"));
    columns.bind(1, kind.table);
    while (columns.step()) {
        const QString type = columns.column(1).toString().toUpper();
        if (type == QLatin1String("INTEGER") || type == QLatin1String("REAL"))
            numeric.insert(columns.column(0).toString());
    }
    QVector<bool> byField;
    for (const ImportField &field : kind.fields)
        byField << numeric.contains(field.name);
    return byField;
}

// Writes the new rows of one import in one transaction: a commit per row would cost a
// disk flush per row, and the search index takes the new rows with one statement at the
// end. keepWritten() commits what the statements before a failure wrote; the failed
// statement itself left nothing.
class RowWriter {
public:
    RowWriter(SqliteDatabase &db, const WorkbookImportKind &kind)
        : m_db(db), m_kind(kind), m_numeric(numericFields(db, kind)),
          m_keyTest(db, QStringLiteral("select 1 from %1 where %2 = ?1 limit 1").arg(kind.table, kind.keyColumn)),
          m_insert(db, insertStatement(kind))
    {
    }

    bool hasKey(const WorkbookQuery &sheet)
    {
        if (m_keyColumn < 0)
            m_keyColumn = sheet.requireColumn(m_kind.keyColumn);   // a sheet without it fails at its first row
        begin();
        m_keyTest.reset();
        m_keyTest.bind(1, cellText(sheet.value(m_keyColumn)));
        return m_keyTest.step();
    }

    void append(const WorkbookQuery &sheet)
    {
        // Any other missing column fails at the first row that is to be written.
        if (m_fieldColumns.isEmpty())
            for (const ImportField &field : m_kind.fields)
                m_fieldColumns << (field.source == Source::True ? -1 : sheet.requireColumn(field.name));
        begin();
        m_insert.reset();
        for (int i = 0; i < m_kind.fields.size(); ++i)
            m_insert.bind(i + 1, fieldValue(sheet, i));
        m_insert.step();
    }

    void commit()
    {
        m_keyTest.reset();
        m_insert.reset();
        if (m_transaction) {
            m_searchIndex->finish();
            m_transaction->commit();
            m_db.exec(QStringLiteral("PRAGMA cache_size=%1").arg(m_cacheSizeBefore));
        }
        m_searchIndex.reset();
        m_transaction.reset();
    }

    void keepWritten() noexcept
    {
        try {
            if (m_db.inTransaction())
                commit();
        } catch (...) {
            // Whatever could not be committed is rolled back with the transaction.
        }
        m_searchIndex.reset();
        m_transaction.reset();
    }

private:
    static QString insertStatement(const WorkbookImportKind &kind)
    {
        QStringList names, placeholders;
        for (int i = 0; i < kind.fields.size(); ++i) {
            names << kind.fields.at(i).name;
            placeholders << QStringLiteral("?%1").arg(i + 1);
        }
        return QStringLiteral("insert into %1 (%2) values (%3)").arg(kind.table, names.join(QLatin1String(", ")),
                                                                   placeholders.join(QLatin1String(", ")));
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

    QVariant fieldValue(const WorkbookQuery &sheet, int field) const
    {
        const int column = m_fieldColumns.at(field);
        switch (m_kind.fields.at(field).source) {
        case Source::True:
            return true;
        case Source::Value: {
            const QVariant value = sheet.value(column);
            return value.typeId() == QMetaType::Double || value.isNull() ? value : QVariant(cellText(value));
        }
        case Source::Text:
            break;
        }
        const QString text = cellText(sheet.value(column));
        if (m_numeric.at(field) && text.trimmed().isEmpty())
            return {};
        return text;
    }

    SqliteDatabase &m_db;
    const WorkbookImportKind &m_kind;
    const QVector<bool> m_numeric;   // by field
    SqliteStatement m_keyTest;
    SqliteStatement m_insert;
    std::optional<SqliteTransaction> m_transaction;
    std::optional<SearchIndexBatch> m_searchIndex;
    qint64 m_cacheSizeBefore = 0;
    int m_keyColumn = -1;
    QVector<int> m_fieldColumns;   // of each field in the sheet, found at the first row written
};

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
    std::optional<RowWriter> writer;
    try {
        incnn.setConnectionString(workbookConnectionString(path));
        incnn.open();
        WorkbookQuery fileQry(incnn);
        fileQry.setSql(sheetStatement(path));
        fileQry.open();
        fileQry.first();
        progress.begin(fileQry.recordCount());
        writer.emplace(cnn.database(), kind);
        for (; !fileQry.eof(); fileQry.next()) {
            if (!writer->hasKey(fileQry))
                writer->append(fileQry);
            progress.advance();
        }
        writer->commit();
        fileQry.close();
        incnn.close();
        progress.end();
    } catch (...) {
        if (writer)
            writer->keepWritten();
        incnn.close();
        throw;
    }
}
